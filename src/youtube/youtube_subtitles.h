// Subtitle tracks of a YouTube video, listed and fetched through the downloader.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lib/host.h"
#include "platform/child_process.h"

namespace mirolune {

// Runs the downloader to its end; fails with "yt-dlp failed: " and its last three error lines.
Result<void> run_ytdlp(SpawnOptions options);

// The first entry whose extension is exactly "vtt" (case-sensitive), in listing order.
std::optional<std::filesystem::path> find_vtt_file(const std::filesystem::path& folder);

// The text of "sub_list.txt": the uploaded-subtitles table, "|||", the automatic-captions table.
Result<std::string> youtube_list_subtitles(Host& host, const std::string& url);

// One track as WebVTT text; `automatic` picks the automatic captions over the uploaded subtitles.
Result<std::string> youtube_fetch_subtitle(Host& host, const std::string& url, const std::string& lang, bool automatic);

}  // namespace mirolune
