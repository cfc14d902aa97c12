/*
 * Turns the downloader's raw output into values the import and subtitle commands can use. Pipe
 * bytes are cut into lines by YtdlpLineReader; callers then parse them as progress or keep them in
 * a YtdlpErrorTail for a failure message. Files it wrote are read whole, and the marker text is
 * split into title and path.
 */
#include "youtube/ytdlp_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include "lib/os_files.h"
#include "lib/text.h"
#include "platform/child_process.h"

namespace mirolune {

namespace {

std::optional<float> parse_decimal(std::string_view text) {
  // from_chars accepts no leading plus sign, so a single one is removed here.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The whole text must be a finite number: "42.7x" stops early and is refused, and "inf" or "nan"
  // would parse but is refused too.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> parse_download_progress(std::string_view line) {
  if (line.size() <= 9 || !line.starts_with("[download]")) return std::nullopt;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size()) {
      std::size_t n = white_space_at(line, pos);
      if (n == 0) break;
      pos += n;
    }
    std::size_t start = pos;
    while (pos < line.size() && white_space_at(line, pos) == 0) ++pos;
    std::string_view piece = line.substr(start, pos - start);
    // The first piece ending in "%" decides. "[download] 42.7% of 10MiB" skips "[download]" and
    // gives 42.7, while "N/A%" gives nullopt without trying later pieces.
    if (piece.ends_with('%')) return parse_decimal(piece.substr(0, piece.size() - 1));
  }
  return std::nullopt;
}

std::string join_last_lines(const std::vector<std::string>& lines, std::size_t count) {
  std::string out;
  std::size_t taken = 0;
  for (auto it = lines.rbegin(); it != lines.rend() && taken < count; ++it, ++taken) {
    if (taken > 0) out += " | ";
    out += *it;
  }
  return out;
}

std::optional<std::string> YtdlpLineReader::next() {
  constexpr std::size_t kMaxPieceBytes = 64 * 1024;
  while (true) {
    // The search resumes at scanned_, so bytes already known to hold no newline are not searched
    // again as a long line grows.
    std::size_t end = buffer_.find('\n', scanned_);
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      scanned_ = 0;
      return line;
    }
    scanned_ = buffer_.size();
    // Reached only when the buffer holds no newline. At the end of the stream the remainder is
    // handed out once as a last line, and the next call finds the buffer empty and returns
    // nullopt.
    if (eof_ || buffer_.size() >= kMaxPieceBytes) {
      if (buffer_.empty()) return std::nullopt;
      std::string line;
      line.swap(buffer_);
      scanned_ = 0;
      return line;
    }
    if (!append_some(fd_, buffer_, 8192)) eof_ = true;
  }
}

void YtdlpErrorTail::add(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  lines_.push_back(utf8_lossy(line));
  // Each call adds one line, so dropping the single oldest one is enough to keep the limit.
  if (lines_.size() > max_lines_) lines_.erase(lines_.begin());
}

std::string YtdlpErrorTail::text() const { return join_last_lines(lines_, max_lines_); }

std::optional<ImportMarker> parse_import_marker(std::string_view text) {
  text = trim_white_space(text);
  // For "A|||B|||/x.mp4" the last separator gives the title "A|||B" and the path "/x.mp4".
  auto sep = text.rfind("|||");
  if (sep == std::string_view::npos) return std::nullopt;
  return ImportMarker{std::string(text.substr(0, sep)), std::string(text.substr(sep + 3))};
}

Result<void> validate_subtitle_lang(std::string_view lang) {
  bool ok = !lang.empty() && !lang.starts_with('-');
  for (char c : lang) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) ok = false;
  }
  if (!ok) return fail("invalid subtitle language");
  return {};
}

Result<std::string> read_downloader_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  std::string text = read_all(fd);
  ::close(fd);
  return utf8_lossy(text);
}

}  // namespace mirolune
