// The YouTube temporary folder "mirolune_yt" under the system temporary folder.
#pragma once

#include <filesystem>

#include "lib/result.h"

namespace mirolune {

class Host;

std::filesystem::path import_dir(const std::filesystem::path& temp);

// The import folder, created when missing, after the start-up clean-up (which would otherwise delete it)
// has ended. Fails with the system's description of the cause.
Result<std::filesystem::path> prepared_import_dir(Host& host);

// Removes the folder and everything in it, ignoring every error.
void clear_import_dir(const std::filesystem::path& temp);

}  // namespace mirolune
