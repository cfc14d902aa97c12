#include "lib/text.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace mirolune {

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Length of the Unicode white-space character at `pos` (0 when there is none). Besides ASCII white space the
// programs' output may carry no-break and other wide spaces, all of which separate words.
std::size_t white_space_at(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  unsigned b0 = byte(pos);
  if (b0 < 0x80) return is_ascii_space(static_cast<char>(b0)) ? 1 : 0;
  if (b0 == 0xC2 && (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (b0 == 0xE1 && byte(pos + 1) == 0x9A && byte(pos + 2) == 0x80) return 3;    // U+1680
  if (b0 == 0xE3 && byte(pos + 1) == 0x80 && byte(pos + 2) == 0x80) return 3;    // U+3000
  if (b0 == 0xE2) {
    unsigned b1 = byte(pos + 1), b2 = byte(pos + 2);
    if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
    if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  }
  return 0;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  int32_t i = 0, n = static_cast<int32_t>(bytes.size());
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t first = 0;
  while (std::size_t n = white_space_at(text, first)) first += n;
  // White space begins only at lead bytes, so stepping byte by byte through other characters is safe.
  std::size_t last = first;
  for (std::size_t pos = first; pos < text.size();) {
    if (std::size_t n = white_space_at(text, pos)) {
      pos += n;
    } else {
      last = ++pos;
    }
  }
  return text.substr(first, last - first);
}

std::string cause_after_colon(std::string_view text) {
  auto pos = text.find(": ");
  return std::string(pos == std::string_view::npos ? text : text.substr(pos + 2));
}

}  // namespace mirolune
