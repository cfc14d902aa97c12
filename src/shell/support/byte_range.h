// The byte range an HTTP request asks of a file of known size (one range; the media engine asks no more).
#pragma once

#include <cstdint>
#include <string_view>

namespace mirolune::shell {

struct ByteRange {
  enum class Kind {
    kWhole,          // no Range header, or one this server does not read: 200 with the whole file
    kPartial,        // 206 with [first, last]
    kUnsatisfiable,  // 416
  };
  Kind kind = Kind::kWhole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// Reads a "Range" header value ("bytes=0-", "bytes=100-199", "bytes=-500") against a file of `size` bytes.
// A header that is absent (empty), of another unit or malformed asks for the whole file, as HTTP says;
// several ranges are answered with the whole file too. A last byte past the end is cut to the end.
ByteRange byte_range(std::string_view header, std::uint64_t size);

}  // namespace mirolune::shell
