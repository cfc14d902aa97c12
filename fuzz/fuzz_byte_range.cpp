// The media server's reading of a Range header, which any program on this machine may send it: whatever the
// header, an answered range lies inside the file.
#include "fuzz_support.h"
#include "shell/support/byte_range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mirolune::fuzz::Reader reader(data, size);
  // Sizes up to 4 GiB and beyond: the high word is shifted up.
  std::uint64_t file_size = reader.u32() | (std::uint64_t(reader.u8()) << 32);
  auto header = mirolune::fuzz::as_text(reader.rest(), reader.rest_size());
  auto range = mirolune::shell::byte_range(header, file_size);
  if (range.kind == mirolune::shell::ByteRange::Kind::kPartial && (range.first > range.last || range.last >= file_size))
    __builtin_trap();
  return 0;
}
