// Reading what the downloader prints and writes: progress lines, error tails, the import marker.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "lib/text.h"

namespace mirolune {

// The percentage of a "[download] 42.7%" line; nullopt for any other line.
std::optional<float> parse_download_progress(std::string_view line);

// The last `count` lines, newest first, joined by " | " (fewer when there are fewer lines).
std::string join_last_lines(const std::vector<std::string>& lines, std::size_t count);

// Reads one of the downloader's pipes line by line: pieces end at "\n" only (a "\r" before it stays part of
// the piece), empty lines are lines too, and a last piece without "\n" is still a line. Stops at the end of
// the stream or at the first read error. A huge piece without "\n" comes out in parts.
class YtdlpLineReader {
 public:
  explicit YtdlpLineReader(int fd) : fd_(fd) {}
  std::optional<std::string> next();

 private:
  int fd_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  bool eof_ = false;
};

// The last lines of the downloader's error output for a failure text: each decoded as UTF-8 (invalid
// sequences replaced) without the "\r" of a "\r\n" ending; an empty line counts as a line.
class YtdlpErrorTail {
 public:
  explicit YtdlpErrorTail(std::size_t max_lines) : max_lines_(max_lines) {}
  void add(std::string_view line);
  // Newest first, joined by " | "; empty when no line was added.
  std::string text() const;

 private:
  std::size_t max_lines_;
  std::vector<std::string> lines_;
};

// The whole of a file the downloader wrote, decoded as UTF-8 (invalid sequences replaced); fails with the
// system's description of why it cannot be opened.
Result<std::string> read_downloader_file(const std::filesystem::path& path);

// The title and path that the downloader wrote into the marker file after moving the finished file.
struct ImportMarker {
  std::string title;
  std::string path;
};

// Trims the text and splits it at its last "|||" (a title may itself hold "|||"; a path never does);
// nullopt without the separator.
std::optional<ImportMarker> parse_import_marker(std::string_view text);

// A subtitle language code: letters, digits, "-" and "_", not empty and not starting with "-" (it is passed
// to the downloader as an argument of its own, so it must never read as an option).
Result<void> validate_subtitle_lang(std::string_view lang);

}  // namespace mirolune
