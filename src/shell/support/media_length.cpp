#include "shell/support/media_length.h"

#include <cctype>
#include <charconv>
#include <deque>
#include <string>
#include <vector>

#include "export/encoder_util.h"
#include "export/user_media.h"
#include "lib/text.h"
#include "platform/child_process.h"

namespace mirolune::shell {

namespace {

// The encoder's header of the file it opened, and its length line below it. Only the encoder's own lines start
// so: the file's tags are listed further in ("    title           : …"), a tag's every line too.
constexpr std::string_view kInput = "Input #0, ";
constexpr std::string_view kDuration = "  Duration: ";
// A stream of the input, and one of a program of it (a broadcast's file lists its streams by program).
constexpr std::string_view kStream = "  Stream #";
constexpr std::string_view kProgram = "  Program ";
constexpr std::string_view kProgramStream = "    Stream #";

// Lines kept from the end of the report: the refusal or the failure to open the file is among its last few.
constexpr std::size_t kTailLines = 16;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  return lines;
}

// "H:MM:SS.cc" (hours of any number of digits) as seconds; nothing for "N/A" or any other text.
std::optional<double> clock_seconds(std::string_view text) {
  auto whole = [&text](char end) -> std::optional<long> {
    long value = 0;
    auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || stop == text.data() || stop == text.data() + text.size() || *stop != end || value < 0)
      return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
    return value;
  };
  auto hours = whole(':');
  auto minutes = hours ? whole(':') : std::nullopt;
  if (!minutes || *minutes >= 60 || text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  double seconds = 0;
  auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
  if (ec != std::errc() || stop != text.data() + text.size() || seconds >= 60) return std::nullopt;
  return static_cast<double>(*hours) * 3600 + static_cast<double>(*minutes) * 60 + seconds;
}

}  // namespace

Result<std::optional<double>> length_from_report(std::string_view report) {
  if (auto format = refused_format(report))
    return fail(format->empty() ? std::string("the file's format is not one this program reads")
                                : "the file's format (" + *format + ") is not one this program reads");
  auto lines = lines_of(report);
  bool opened = false;
  for (std::string_view line : lines) {
    opened = opened || line.starts_with(kInput);
    if (!opened || !line.starts_with(kDuration)) continue;
    line.remove_prefix(kDuration.size());
    return clock_seconds(line.substr(0, line.find(',')));
  }
  if (opened) return std::optional<double>();
  std::string_view last = lines.empty() ? std::string_view() : trim_white_space(lines.back());
  return fail("could not read the file's length: " +
              (last.empty() ? std::string("the encoder gave no reason") : std::string(last)));
}

std::vector<MediaStream> streams_from_report(std::string_view report) {
  std::vector<MediaStream> streams;
  bool opened = false;
  bool in_program = false;
  for (std::string_view line : lines_of(report)) {
    if (line.starts_with(kInput)) {
      opened = true;
      continue;
    }
    if (!opened) continue;
    bool stream = line.starts_with(kStream) || (in_program && line.starts_with(kProgramStream));
    // A line of the input's own level other than a stream's ("  Metadata:", "  Duration: …") ends a program.
    if (!stream && line.size() > 2 && line.starts_with("  ") && line[2] != ' ') in_program = line.starts_with(kProgram);
    if (!stream) continue;
    // "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, …": no ": " before the kind.
    auto kind_at = line.find(": ");
    if (kind_at == std::string_view::npos) continue;
    std::string_view rest = line.substr(kind_at + 2);
    auto codec_at = rest.find(": ");
    if (codec_at == std::string_view::npos) continue;
    std::string_view kind = rest.substr(0, codec_at);
    std::string_view codec = rest.substr(codec_at + 2);
    codec = codec.substr(0, codec.find_first_of(" ,"));
    if (kind.empty() || codec.empty()) continue;
    std::string small(kind);
    for (char& c : small) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    streams.push_back({std::string(codec), std::move(small)});
  }
  return streams;
}

Result<MediaProbe> probe_media(const std::filesystem::path& ffmpeg, const std::filesystem::path& input) {
  SpawnOptions options;
  options.program = ffmpeg;
  options.out = Stdio::null;
  // Given no output file, the encoder lists the file it opened and ends, with a complaint that is expected here.
  options.args = {"-nostdin", "-hide_banner"};
  auto limits = user_media_input_options();
  options.args.insert(options.args.end(), limits.begin(), limits.end());
  options.args.insert(options.args.end(), {"-i", input.string()});
  auto child = ChildProcess::spawn(options);
  if (!child) return fail("failed to start ffmpeg: " + cause_after_colon(child.error()));
  auto& process = **child;
  // A file's tags, chapters or the decoder's warnings can make the report long: only the header lines, those of
  // the streams and the last few are kept.
  std::string header;
  std::deque<std::string> tail;
  LineReader reader(process.stderr_fd());
  while (auto line = reader.next()) {
    if (line->starts_with(kInput) || line->starts_with(kDuration) || line->starts_with(kStream) ||
        line->starts_with(kProgram) || line->starts_with(kProgramStream))
      header += *line + "\n";
    tail.push_back(std::move(*line));
    if (tail.size() > kTailLines) tail.pop_front();
  }
  process.wait();
  std::string report = header;
  for (const auto& line : tail) report += line + "\n";
  auto seconds = length_from_report(utf8_lossy(report));
  if (!seconds) return std::move(seconds).take_error();
  // From the header alone: the last few lines may be the same lines again.
  return MediaProbe{*seconds, streams_from_report(utf8_lossy(header))};
}

}  // namespace mirolune::shell
