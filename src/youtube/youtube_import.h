// The YouTube import: the downloader run in the background, its progress and outcome sent as events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/host.h"

namespace mirolune {

// The most bytes one youtube_read_chunk answers, whatever length the page asks for.
inline constexpr std::uint32_t kMaxChunkBytes = 64u << 20;

// The downloader's arguments for one import, in their fixed order.
std::vector<std::string> import_arguments(const std::filesystem::path& import_folder,
                                          const std::optional<std::filesystem::path>& ffmpeg, bool audio_only,
                                          const std::string& url);

// Starts the download and answers at once; the outcome arrives as "youtube://progress" events and exactly
// one of "youtube://done", "youtube://error" and "youtube://cancelled", all for `page`, the page that asked.
Result<void> youtube_import_start(Host& host, const std::string& url, bool audio_only, PageId page);

// Stops the running downloader and everything it started; the import then ends as cancelled.
void youtube_import_cancel(Host& host);

// The file at `path`, its links resolved, when it lies inside the import folder; else the reason it is refused.
Result<std::filesystem::path> imported_file(const Host& host, const std::string& path);

// Up to `len` bytes (at most kMaxChunkBytes) of a file inside the import folder, from byte `offset`.
Result<Bytes> youtube_read_chunk(const Host& host, const std::string& path, std::uint64_t offset, std::uint32_t len);

}  // namespace mirolune
