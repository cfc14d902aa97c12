/*
 * Chooses which copy of the downloader to run and prepares the common part of its command line. An
 * updated copy in the application data folder wins over the one beside the executable, and callers
 * add their own arguments to the result.
 */
#include "youtube/ytdlp_location.h"

#include "export/encoder_util.h"
#include "lib/os_files.h"
#include "platform/platform.h"

namespace mirolune {

namespace fs = std::filesystem;

std::string ytdlp_program_name() { return "yt-dlp" + std::string(platform::kExeSuffix); }

Result<fs::path> ytdlp_dir(const Host& host) {
  auto app_data = host.app_data_dir();
  if (!app_data) return std::move(app_data).take_error();
  return ensure_folder(*app_data / "ytdlp");
}

Result<fs::path> ytdlp_path(const Host& host) {
  // A failure to get the update folder is not returned; the lookup falls through to the copy
  // beside the executable.
  if (auto dir = ytdlp_dir(host)) {
    fs::path updated = *dir / ytdlp_program_name();
    std::error_code ec;
    (void)fs::status(updated, ec);
    if (!ec && fs::exists(updated, ec)) return updated;
  }
  auto exe_dir = host.folders().executable_folder();
  if (!exe_dir) return std::move(exe_dir).take_error();
  return *exe_dir / ytdlp_program_name();
}

Result<SpawnOptions> ytdlp_command(const Host& host) {
  auto path = ytdlp_path(host);
  if (!path) return std::move(path).take_error();
  SpawnOptions options;
  options.program = *path;
  options.in = Stdio::null;
  return options;
}

// Drops the error on purpose: a missing encoder path only shortens the argument list.
std::optional<fs::path> bundled_ffmpeg_path(const Host& host) {
  auto path = ffmpeg_path(host);
  if (!path) return std::nullopt;
  return *path;
}

}  // namespace mirolune
