/*
 * Works out which bytes of a file of known size a Range header asks for. Text it cannot parse
 * falls back to the whole file, while a well-formed range that covers no byte is unsatisfiable.
 * Blanks are stripped first, then the single range is split at its first dash and read either as a
 * suffix length or as a first position with an optional end.
 */
#include "shell/support/byte_range.h"

#include <charconv>
#include <optional>

namespace mirolune::shell {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Digits only: no sign, no space, no overflow.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // Parsing stops at the first character that is no digit, so `12x` yields 12 and it is the end
  // check that turns it down.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ByteRange byte_range(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  const ByteRange whole{};
  header = trimmed(header);
  if (!header.starts_with(kUnit)) return whole;
  std::string_view spec = trimmed(header.substr(kUnit.size()));
  if (spec.find(',') != std::string_view::npos) return whole;
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view from = trimmed(spec.substr(0, dash));
  std::string_view to = trimmed(spec.substr(dash + 1));
  const ByteRange unsatisfiable{ByteRange::Kind::kUnsatisfiable, 0, 0};

  if (from.empty()) {  // the last N bytes
    auto count = number(to);
    if (!count) return whole;
    if (*count == 0 || size == 0) return unsatisfiable;
    // A suffix longer than the file means all of it: `-500` gives 500 to 999 for 1000 bytes, and 0
    // to 199 for 200 bytes.
    std::uint64_t n = *count < size ? *count : size;
    return {ByteRange::Kind::kPartial, size - n, size - 1};
  }
  auto first = number(from);
  if (!first) return whole;
  // With size 0 the subtraction would wrap; the 0 put here is not returned, as the check below
  // then refuses every first position.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    auto asked = number(to);
    if (!asked || *asked < *first) return whole;
    if (*asked < last) last = *asked;
  }
  if (*first >= size) return unsatisfiable;
  return {ByteRange::Kind::kPartial, *first, last};
}

}  // namespace mirolune::shell
