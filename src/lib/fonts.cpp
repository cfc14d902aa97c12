/*
 * Keeps the user's imported fonts in one folder and lists, reads and deletes them by id. An import
 * copies the font under a name built from its cleaned display name and a content hash, and that
 * file name is the id. A side file next to it holds the display name, which the cleaned name
 * cannot give back. There is no index: listing scans the folder and rebuilds each entry from the
 * two files, so the name formats used by import and listing must stay in step.
 */
#include "lib/fonts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "lib/os_files.h"

namespace mirolune {

namespace fs = std::filesystem;

namespace {

// Lower case and without the dot, as callers compare an already lowered extension.
constexpr std::array<std::string_view, 4> kFontExtensions = {"ttf", "otf", "woff", "woff2"};
constexpr std::string_view kFamilyPrefix = "MiroLuneCustom-";
// Added after the full font name, as in `a.ttf.name`. The last extension is then `name`, so a
// listing does not take side files for fonts.
constexpr std::string_view kSideSuffix = ".name";

bool is_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // U8_NEXT gives a negative code point for an ill-formed sequence. Empty text passes.
    if (c < 0) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A file name split at its last dot; no extension when the name has no dot other than a leading one.
struct NameParts {
  // Both views point into the name given to split_name(), which must outlive them.
  std::string_view stem;
  std::optional<std::string_view> extension;
};

// `a.b.ttf` gives `a.b` and `ttf`; `.ttf` has no extension; `a.` has an empty one, which is not
// the same as none.
NameParts split_name(std::string_view name) {
  auto dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool is_font_extension(std::string_view lowered) {
  return std::find(kFontExtensions.begin(), kFontExtensions.end(), lowered) != kFontExtensions.end();
}

// Reads a whole file; with a limit, a larger file is refused before it is read.
Result<Bytes> read_whole_file(const fs::path& path, std::optional<std::uint64_t> limit = std::nullopt) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because close() may overwrite it.
    int err = errno;
    ::close(fd);
    return fail(os_error_text(err));
  }
  // The size is only meaningful for a regular file; others are held to the limit while reading.
  if (limit && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > *limit) {
    ::close(fd);
    return fail("font file is larger than 64 MiB");
  }
  Bytes out;
  if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[65536];
  while (true) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal interrupted the read before any data came, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail(os_error_text(err));
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
    if (limit && out.size() > *limit) {  // the file grew while it was read, or is not a regular file
      ::close(fd);
      return fail("font file is larger than 64 MiB");
    }
  }
  ::close(fd);
  return out;
}

// Writes the bytes under a temporary name in `dir` and renames it to `name`, so a failed write never
// damages a good copy already stored under that name.
Result<void> write_replacing(const fs::path& dir, const std::string& name, std::span<const std::uint8_t> data) {
  // The temporary name does not grow with `name`: any name the folder accepts can be stored.
  std::string tmp = (dir / ".importing-XXXXXX").string();
  // mkostemp() replaces the X's in `tmp` with the name it chose. The file sits in the target
  // folder because rename() cannot cross file systems.
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  if (int err = write_all_bytes(fd, data); err != 0) return abandon_temporary(fd, tmp.c_str(), err);
  // mkostemp() creates the file for its owner only, so the mode is widened here. Syncing before
  // the rename keeps the final name from pointing at data not yet stored.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return abandon_temporary(fd, tmp.c_str(), errno);
  // After close() the descriptor must not be used again, even on failure, hence -1.
  if (::close(fd) != 0) return abandon_temporary(-1, tmp.c_str(), errno);
  if (::rename(tmp.c_str(), (dir / name).c_str()) != 0) return abandon_temporary(-1, tmp.c_str(), errno);
  return {};
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The root locale makes the result independent of the user's language; Turkish rules, for example,
// would lower `I` to a dotless i.
std::string unicode_lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// The stored file that an id names, refused when it resolves (through links) outside the fonts folder.
Result<fs::path> font_file(const Host& host, const std::string& id) {
  if (auto valid = validate_font_id(id); !valid) return std::move(valid).take_error();
  auto dir = fonts_dir(host);
  if (!dir) return std::move(dir).take_error();
  std::error_code ec;
  // The folder itself may be reached through a link, so it is resolved too; otherwise the parent
  // comparison below would fail for every font.
  fs::path root = fs::canonical(*dir, ec);
  if (ec) return fail(os_error_text(ec));
  // The weak form accepts a file that does not exist, leaving that error to the later open or
  // unlink.
  fs::path resolved = fs::weakly_canonical(root / id, ec);
  if (ec) return fail(os_error_text(ec));
  if (resolved.parent_path() != root) return fail("invalid font id");
  // Returns the unresolved path, so that deleting a link removes the link and not the file it
  // leads to.
  return root / id;
}

}  // namespace

// Unsigned arithmetic wraps at 32 bits by intent. The value becomes part of stored ids, so a
// changed formula would make a repeated import of the same file create a second copy.
std::uint32_t font_hash(std::span<const std::uint8_t> bytes) {
  std::uint32_t h = 0x84222325u;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x1B3u;
  return h;
}

std::string font_hash_hex(std::uint32_t hash) {
  char buf[9];
  // Zero padding keeps the width at eight digits, 0x1f giving `0000001f`; the ninth byte is for
  // the terminator.
  std::snprintf(buf, sizeof buf, "%08x", hash);
  return buf;
}

// Each code point, or ill-formed sequence, becomes one character: `Été 2` gives `_t__2`. Dots and
// slashes are replaced as well, so the result can stand in an id that validate_font_id() accepts.
std::string sanitize_font_name(std::string_view display_name) {
  std::string out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(display_name.data());
  int32_t i = 0, n = static_cast<int32_t>(display_name.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out += keep ? static_cast<char>(c) : '_';
  }
  return out;
}

// True only when `a` sorts strictly before `b`; `Arial` and `arial` count as equal.
bool compare_display_names(std::string_view a, std::string_view b) {
  // std::string compares as unsigned bytes, the order the names sort in.
  return unicode_lower(a) < unicode_lower(b);
}

Result<void> validate_font_id(std::string_view id) {
  // The explicit length 4 keeps the NUL in the set; without it the literal would end before that
  // character. Two dots in a row are refused anywhere, even in `a..b`.
  bool bad = id.empty() || id == "." || id.find("..") != std::string_view::npos ||
             id.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos;
  if (bad) return fail("invalid font id");
  return {};
}

Result<fs::path> fonts_dir(const Host& host) {
  auto app_data = host.app_data_dir();
  if (!app_data) return std::move(app_data).take_error();
  return ensure_folder(*app_data / "fonts");
}

// The name is checked before the file is read. With hash 1a2b3c4d, `My Font.TTF` gets the id
// `My_Font-1a2b3c4d.ttf`, the family `MiroLuneCustom-My_Font-1a2b3c4d` and the display name `My
// Font`. Importing the same file again replaces the same two files.
Result<CustomFont> import_custom_font(const Host& host, const std::string& source_path) {
  std::string file_name = fs::path(source_path).filename().string();
  NameParts parts = split_name(file_name);
  if (!parts.extension || !is_utf8(*parts.extension)) return fail("font file has no extension");
  std::string extension = ascii_lower(*parts.extension);
  if (!is_font_extension(extension)) return fail("unsupported font file type: ." + extension);
  std::string display_name = is_utf8(parts.stem) ? std::string(parts.stem) : "font";

  auto bytes = read_whole_file(source_path, kMaxFontFileBytes);
  if (!bytes) return std::move(bytes).take_error();
  std::string safe = sanitize_font_name(display_name);
  if (safe.empty()) safe = "font";
  std::string stem = safe + "-" + font_hash_hex(font_hash(*bytes));
  CustomFont font{stem + "." + extension, std::string(kFamilyPrefix) + stem, display_name};

  auto dir = fonts_dir(host);
  if (!dir) return std::move(dir).take_error();
  // The font is stored before its side file; if the second write fails, the font is still listed,
  // under its stem.
  if (auto r = write_replacing(*dir, font.id, *bytes); !r) return std::move(r).take_error();
  if (auto r = write_replacing(*dir, font.id + std::string(kSideSuffix), as_bytes(display_name)); !r)
    return std::move(r).take_error();
  return font;
}

Result<std::vector<CustomFont>> list_custom_fonts(const Host& host) {
  auto dir = fonts_dir(host);
  if (!dir) return std::move(dir).take_error();
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec) return fail(os_error_text(ec));

  std::vector<CustomFont> fonts;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    // A name that is not UTF-8 cannot travel as an id that names the file again: skip it, not the listing.
    if (!is_utf8(name)) continue;
    NameParts parts = split_name(name);
    // Also passes over side files and leftover `.importing-` files, whose only dot is the leading
    // one.
    if (!parts.extension || !is_font_extension(ascii_lower(*parts.extension))) continue;
    std::string stem(parts.stem);
    std::string display_name = stem;
    // A missing or unreadable side file is not an error; the stem serves as the display name.
    if (auto side = read_whole_file(*dir / (name + std::string(kSideSuffix)))) {
      std::string text(side->begin(), side->end());
      if (is_utf8(text)) display_name = std::move(text);
    }
    fonts.push_back({name, std::string(kFamilyPrefix) + stem, std::move(display_name)});
  }
  // A failed increment turns the iterator into the end one, which stops the loop like a normal
  // finish. Without this check a partial list would be returned as complete.
  if (ec) return fail(os_error_text(ec));

  // Lowered names are computed once per font instead of at every comparison. Each key carries its
  // font's index, and the stable sort keeps equal names in folder order.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(fonts.size());
  for (std::size_t i = 0; i < fonts.size(); ++i) keys.emplace_back(unicode_lower(fonts[i].display_name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CustomFont> sorted;
  sorted.reserve(fonts.size());
  for (const auto& [key, index] : keys) sorted.push_back(std::move(fonts[index]));
  return sorted;
}

Result<Bytes> read_font_bytes(const Host& host, const std::string& id) {
  auto path = font_file(host, id);
  if (!path) return std::move(path).take_error();
  // No size limit is given here, unlike at import.
  return read_whole_file(*path);
}

Result<void> remove_custom_font(const Host& host, const std::string& id) {
  auto path = font_file(host, id);
  if (!path) return std::move(path).take_error();
  // The font goes first: when it cannot be deleted, its side file keeps the display name it lists under.
  if (::unlink(path->c_str()) != 0) return fail(os_error_text(errno));
  ::unlink((path->string() + std::string(kSideSuffix)).c_str());
  return {};
}

Json serialize_custom_font(const CustomFont& font) {
  return Json{{"id", font.id}, {"family", font.family}, {"displayName", font.display_name}};
}

Json serialize_custom_font_list(const std::vector<CustomFont>& fonts) {
  // Starting from an explicit array makes an empty list serialize as `[]` and not as null.
  Json list = Json::array();
  for (const auto& font : fonts) list.push_back(serialize_custom_font(font));
  return list;
}

}  // namespace mirolune
