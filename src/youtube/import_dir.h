// The program's temporary folder and the YouTube download folder "mirolune_yt" inside it.
#pragma once

#include <filesystem>

#include "lib/result.h"

namespace mirolune {

class Host;

std::filesystem::path import_dir(const std::filesystem::path& temp);

// The program's temporary folder `temp` (see HostFolders::temp), created with its parents when missing, the
// folder itself with mode 0700. An existing one is used only when it is a real folder (not a link) owned by
// this user that no one else may write into, so no other account can swap what lies in it. Fails with
// "unknown path" when `temp` is empty, with the system's description of the cause, or with the refusal below.
Result<std::filesystem::path> private_temp_dir(const std::filesystem::path& temp);

// The download folder inside private_temp_dir(), created with mode 0700; an existing one is used only when it
// is a real folder owned by this user that no one else may enter. Downloads never leave this folder.
Result<std::filesystem::path> private_import_dir(const std::filesystem::path& temp);

// The import folder as private_import_dir() gives it, after the start-up clean-up (which would otherwise
// delete it) has ended.
Result<std::filesystem::path> prepared_import_dir(Host& host);

// An existing import folder that passes the tests of private_import_dir(), without creating anything.
Result<std::filesystem::path> existing_import_dir(const std::filesystem::path& temp);

// Removes the download folder and everything in it when it and the temporary folder pass those tests (a link,
// or another account's folder, is left alone); every error is ignored.
void clear_import_dir(const std::filesystem::path& temp);

}  // namespace mirolune
