// The custom font store's name rules: the id check that guards every path, the file-name cleaning of a
// display name and the ordering of display names.
#include <string>

#include "fuzz_support.h"
#include "lib/fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = mirolune::fuzz::as_text(data, size);
  if (mirolune::validate_font_id(text)) {
    // An accepted id names a file inside the fonts folder, never a way out of it.
    if (text.find('/') != std::string_view::npos || text.find('\0') != std::string_view::npos || text == "." ||
        text == "..")
      __builtin_trap();
  }
  std::string cleaned = mirolune::sanitize_font_name(text);
  if (cleaned.find('/') != std::string::npos) __builtin_trap();
  auto half = text.size() / 2;
  auto a = text.substr(0, half), b = text.substr(half);
  if (mirolune::compare_display_names(a, b) && mirolune::compare_display_names(b, a)) __builtin_trap();
  (void)mirolune::font_hash_hex(mirolune::font_hash({data, size}));
  return 0;
}
