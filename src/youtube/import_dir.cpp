#include "youtube/import_dir.h"

namespace mirolune {

std::filesystem::path import_dir(const std::filesystem::path& temp) { return temp / "mirolune_yt"; }

void clear_import_dir(const std::filesystem::path& temp) {
  std::error_code ec;
  std::filesystem::remove_all(import_dir(temp), ec);
}

}  // namespace mirolune
