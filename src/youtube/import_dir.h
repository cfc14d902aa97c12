// The YouTube temporary folder "mirolune_yt" under the system temporary folder.
#pragma once

#include <filesystem>

#include "lib/result.h"

namespace mirolune {

class Host;

std::filesystem::path import_dir(const std::filesystem::path& temp);

// The folder is shared with no one: it lies in the system temporary folder, where any local account could
// make that name first (or a link by that name) and read or swap the downloads. It is created with mode
// 0700; an existing one is used only when it is a real folder (not a link) owned by this user that no one
// else may enter. Fails with the system's description of the cause, or with the refusal below.
Result<std::filesystem::path> private_import_dir(const std::filesystem::path& temp);

// The import folder as private_import_dir() gives it, after the start-up clean-up (which would otherwise
// delete it) has ended.
Result<std::filesystem::path> prepared_import_dir(Host& host);

// An existing import folder that passes the test of private_import_dir(), without creating it.
Result<std::filesystem::path> existing_import_dir(const std::filesystem::path& temp);

// Removes the folder and everything in it when it is this user's own real folder (a link, or another
// account's folder, is left alone); every error is ignored.
void clear_import_dir(const std::filesystem::path& temp);

}  // namespace mirolune
