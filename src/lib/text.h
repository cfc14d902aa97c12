// Text helpers for what child processes print: lossy UTF-8 and Unicode white space.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirolune {

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Length of the Unicode white-space character at `pos` (0 when there is none).
std::size_t white_space_at(std::string_view s, std::size_t pos);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// The cause part of an error text: what follows its first ": " ("failed to start ffmpeg: <cause>" gives
// <cause>), or the whole text without one.
std::string cause_after_colon(std::string_view text);

}  // namespace mirolune
