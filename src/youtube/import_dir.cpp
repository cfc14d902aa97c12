#include "youtube/import_dir.h"

#include "lib/host.h"
#include "lib/os_files.h"

namespace mirolune {

std::filesystem::path import_dir(const std::filesystem::path& temp) { return temp / "mirolune_yt"; }

Result<std::filesystem::path> prepared_import_dir(Host& host) {
  host.wait_for_cleanup();
  return ensure_folder(import_dir(host.folders().temp));
}

void clear_import_dir(const std::filesystem::path& temp) {
  std::error_code ec;
  std::filesystem::remove_all(import_dir(temp), ec);
}

}  // namespace mirolune
