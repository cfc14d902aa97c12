/*
 * Appends the first offered extension to a chosen path whose name ends in none of those offered,
 * then reports whether the resulting path is already taken.
 */
#include "shell/support/save_path.h"

#include <filesystem>
#include <system_error>

namespace mirolune::shell {

namespace {

bool ends_with_extension(const std::string& base, const std::string& extension) {
  if (extension.empty() || base.size() <= extension.size() + 1) return false;  // ".mp4" alone is a name, not a type
  std::size_t dot = base.size() - extension.size() - 1;
  if (base[dot] != '.') return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : char(c); };
    if (lower(static_cast<unsigned char>(base[dot + 1 + i])) != lower(static_cast<unsigned char>(extension[i])))
      return false;
  }
  return true;
}

}  // namespace

SavePath complete_save_path(const std::string& chosen, const std::vector<std::string>& extensions) {
  SavePath out{chosen, false};
  std::string base = chosen.substr(chosen.rfind('/') + 1);
  // An empty list counts as typed, which keeps front() below from being called on it.
  bool typed = extensions.empty() || extensions.front().empty();
  for (const auto& ext : extensions) typed = typed || ends_with_extension(base, ext);
  // With "mp4" and "webm" offered, "a.webm" stays and "a.txt" becomes "a.txt.mp4".
  if (!base.empty() && !typed) out.path += "." + extensions.front();
  std::error_code ec;
  // Checked after the extension is added; links are not followed, so a dangling one counts as
  // existing.
  out.replaces = !chosen.empty() && std::filesystem::exists(std::filesystem::symlink_status(out.path, ec));
  return out;
}

}  // namespace mirolune::shell
