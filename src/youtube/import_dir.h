// The YouTube temporary folder "mirolune_yt" under the system temporary folder.
#pragma once

#include <filesystem>

namespace mirolune {

std::filesystem::path import_dir(const std::filesystem::path& temp);

// Removes the folder and everything in it, ignoring every error.
void clear_import_dir(const std::filesystem::path& temp);

}  // namespace mirolune
