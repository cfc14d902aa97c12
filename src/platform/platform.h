// What the host needs from the operating system, one small function each.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace mirolune::platform {

// The executable suffix of the bundled programs ("ffmpeg" + suffix): ".exe" on Windows, empty here.
#ifdef _WIN32
inline constexpr std::string_view kExeSuffix = ".exe";
#else
inline constexpr std::string_view kExeSuffix = "";
#endif

// Windows' CREATE_NO_WINDOW creation flag for child processes; spawning ignores it on Linux.
inline constexpr unsigned kCreateNoWindow = 0x08000000;

// The user's roaming application data folder: $XDG_DATA_HOME, else ~/.local/share. nullopt when neither resolves.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The system temporary folder.
std::filesystem::path system_temp_dir();

// The folder of the running executable; nullopt with the cause in `error` when its path cannot be read.
std::optional<std::filesystem::path> executable_dir(std::error_code& error);

// The machine's available parallelism; 0 when it cannot be read.
unsigned available_parallelism();

// Ignore SIGPIPE so a child that closes its input turns writes into errors instead of killing the host.
void ignore_sigpipe();

}  // namespace mirolune::platform
