// Where the downloader and the encoder it uses are found.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lib/host.h"
#include "platform/child_process.h"

namespace mirolune {

// "yt-dlp" with the platform's executable suffix.
std::string ytdlp_program_name();

// The application data folder's "ytdlp", where self-updates install the downloader; created when missing.
Result<std::filesystem::path> ytdlp_dir(const Host& host);

// The updated copy in ytdlp_dir() when it exists, else the copy beside the executable (not tested for).
Result<std::filesystem::path> ytdlp_path(const Host& host);

// A process description for the downloader: its path, standard input null.
Result<SpawnOptions> ytdlp_command(const Host& host);

// The encoder beside the executable, handed to the downloader for merging and conversion.
std::optional<std::filesystem::path> bundled_ffmpeg_path(const Host& host);

}  // namespace mirolune
