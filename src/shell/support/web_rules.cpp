/*
 * Judges addresses by their text alone, without resolving them, and undoes percent escapes byte by
 * byte.
 */
#include "shell/support/web_rules.h"

#include <cctype>

namespace mirolune::shell {

bool is_own_page(std::string_view address) {
  if (!address.starts_with(kOrigin)) return false;
  std::string_view rest = address.substr(kOrigin.size());
  // The host has to end where the origin does; a longer host name shares the prefix but is a
  // different host.
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

bool is_openable_address(std::string_view address) {
  auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (char c : address.substr(0, colon))
    scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::string_view rest = address.substr(colon + 1);
  // A space or control character anywhere refuses the whole address, before its scheme is
  // considered.
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7f || c == ' ') return false;
  if (scheme == "http" || scheme == "https") return rest.starts_with("//") && rest.size() > 2;
  if (scheme == "mailto" || scheme == "tel") return !rest.empty();
  return false;
}

std::optional<std::string> percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must be present: "%4" at the end is refused, while "%41" gives 4 * 16 + 1 = 65,
    // the letter A.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

}  // namespace mirolune::shell
