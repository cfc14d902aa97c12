#include "youtube/import_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/host.h"
#include "lib/os_files.h"

namespace mirolune {

namespace fs = std::filesystem;

namespace {

// Which permission bits of others a folder may not have: the temporary folder may be entered (nothing in it
// can be swapped), the download folder not at all.
constexpr mode_t kOthersMayWrite = S_IWGRP | S_IWOTH;
constexpr mode_t kOthersMayEnter = S_IRWXG | S_IRWXO;

bool owned_real_folder(const struct stat& st, mode_t forbidden) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & forbidden) == 0;
}

Result<fs::path> check_private(const fs::path& folder, mode_t forbidden) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return fail(os_error_text(errno));
  if (!owned_real_folder(st, forbidden))
    return fail("refusing to use " + folder.string() + ": it is not a private folder of this user");
  return folder;
}

Result<fs::path> make_private(const fs::path& folder, mode_t forbidden) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  return check_private(folder, forbidden);
}

Result<fs::path> existing_temp_dir(const fs::path& temp) {
  if (temp.empty()) return fail("unknown path");
  return check_private(temp, kOthersMayWrite);
}

}  // namespace

fs::path import_dir(const fs::path& temp) { return temp / "mirolune_yt"; }

Result<fs::path> private_temp_dir(const fs::path& temp) {
  if (temp.empty()) return fail("unknown path");
  if (temp.has_parent_path())
    if (auto parent = ensure_folder(temp.parent_path()); !parent) return std::move(parent).take_error();
  return make_private(temp, kOthersMayWrite);
}

Result<fs::path> private_import_dir(const fs::path& temp) {
  auto parent = private_temp_dir(temp);
  if (!parent) return std::move(parent).take_error();
  return make_private(import_dir(*parent), kOthersMayEnter);
}

Result<fs::path> existing_import_dir(const fs::path& temp) {
  auto parent = existing_temp_dir(temp);
  if (!parent) return std::move(parent).take_error();
  return check_private(import_dir(*parent), kOthersMayEnter);
}

Result<fs::path> prepared_import_dir(Host& host) {
  host.wait_for_cleanup();
  return private_import_dir(host.folders().temp);
}

void clear_import_dir(const fs::path& temp) {
  if (!existing_temp_dir(temp)) return;
  fs::path folder = import_dir(temp);
  struct stat st {};
  // The download folder's own mode does not matter here: the user's own folder is removed whatever it allows.
  if (::lstat(folder.c_str(), &st) != 0 || !owned_real_folder(st, 0)) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace mirolune
