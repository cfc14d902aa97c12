// The store of the user's custom fonts: files in the application data folder's "fonts".
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/host.h"
#include "lib/json.h"
#include "lib/result.h"

namespace mirolune {

struct CustomFont {
  std::string id;      // the stored file's name, extension included
  std::string family;  // "MiroLuneCustom-" + the stored file's name without its extension
  std::string display_name;
};

// The largest font file an import accepts.
inline constexpr std::uint64_t kMaxFontFileBytes = 64ull << 20;

// The low 32 bits of the 64-bit FNV-1a hash of the bytes.
std::uint32_t font_hash(std::span<const std::uint8_t> bytes);
// The hash as 8 lower-case hexadecimal digits.
std::string font_hash_hex(std::uint32_t hash);

// Every code point that is not an ASCII letter, digit or "-" becomes one "_" (the result may be empty).
std::string sanitize_font_name(std::string_view display_name);

// Orders display names by their full Unicode lower-casing, compared as UTF-8 bytes.
bool compare_display_names(std::string_view a, std::string_view b);

// An id must be a plain file name of the store: not empty, no "/", "\", ":" or NUL, no "..", not ".".
Result<void> validate_font_id(std::string_view id);

// The fonts folder, created with its parents when missing.
Result<std::filesystem::path> fonts_dir(const Host& host);

Result<CustomFont> import_custom_font(const Host& host, const std::string& source_path);
Result<std::vector<CustomFont>> list_custom_fonts(const Host& host);
Result<Bytes> read_font_bytes(const Host& host, const std::string& id);
Result<void> remove_custom_font(const Host& host, const std::string& id);

Json serialize_custom_font(const CustomFont& font);
Json serialize_custom_font_list(const std::vector<CustomFont>& fonts);

}  // namespace mirolune
