#include "youtube/import_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/host.h"
#include "lib/os_files.h"

namespace mirolune {

namespace fs = std::filesystem;

namespace {

bool owned_real_folder(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid(); }

Result<fs::path> check_private(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return fail(os_error_text(errno));
  if (!owned_real_folder(st) || (st.st_mode & 077) != 0)
    return fail("refusing to use " + folder.string() + ": it is not a private folder of this user");
  return folder;
}

}  // namespace

fs::path import_dir(const fs::path& temp) { return temp / "mirolune_yt"; }

Result<fs::path> private_import_dir(const fs::path& temp) {
  fs::path folder = import_dir(temp);
  if (auto parent = ensure_folder(temp); !parent) return std::move(parent).take_error();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  return check_private(folder);
}

Result<fs::path> existing_import_dir(const fs::path& temp) { return check_private(import_dir(temp)); }

Result<fs::path> prepared_import_dir(Host& host) {
  host.wait_for_cleanup();
  return private_import_dir(host.folders().temp);
}

void clear_import_dir(const fs::path& temp) {
  fs::path folder = import_dir(temp);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !owned_real_folder(st)) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace mirolune
