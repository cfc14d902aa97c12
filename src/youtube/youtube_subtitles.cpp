/*
 * Runs the downloader in the foreground to list a video's subtitle tables or fetch one track,
 * passing the results through files in the import folder. Both commands check their input first,
 * clear old results, build the command, wait in run_ytdlp and then read what was written. The
 * clearing has to come before the run, because the result is afterwards recognised only by its
 * file name or extension.
 */
#include "youtube/youtube_subtitles.h"

#include "lib/os_files.h"
#include "youtube/import_dir.h"
#include "youtube/youtube_url.h"
#include "youtube/ytdlp_location.h"
#include "youtube/ytdlp_output.h"

namespace mirolune {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kErrorTailLines = 3;

}  // namespace

// Takes the options by value, so the redirections set here stay out of the caller's copy. Standard
// output is discarded because results arrive in files; standard error is piped to supply the
// failure text.
Result<void> run_ytdlp(SpawnOptions options) {
  options.out = Stdio::null;
  options.err = Stdio::pipe;
  auto child = ChildProcess::spawn(options);
  if (!child) return fail("failed to run yt-dlp: " + cause_after_colon(child.error()));
  YtdlpErrorTail tail(kErrorTailLines);
  // The pipe is drained to its end before wait(): waiting first could hang, with the downloader
  // blocked on a full pipe and never exiting.
  YtdlpLineReader reader((*child)->stderr_fd());
  while (auto line = reader.next()) tail.add(*line);
  if ((*child)->wait().success()) return {};
  return fail("yt-dlp failed: " + tail.text());
}

// A folder that cannot be listed also gives nullopt, so a caller that needs the reason has to open
// the folder itself.
std::optional<fs::path> find_vtt_file(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".vtt") return it->path();
  return std::nullopt;
}

Result<std::string> youtube_list_subtitles(Host& host, const std::string& url) {
  if (auto valid = validate_youtube_url(url); !valid) return std::move(valid).take_error();
  auto folder = prepared_import_dir(host);
  if (!folder) return std::move(folder).take_error();
  fs::path list_file = *folder / "sub_list.txt";
  std::error_code ec;
  // With the old list gone, a run that writes nothing makes the read below fail instead of
  // answering with an earlier video's tables.
  fs::remove(list_file, ec);
  auto command = ytdlp_command(host);
  if (!command) return std::move(command).take_error();
  command->args = {"--no-playlist",
                   "--no-warnings",
                   "--skip-download",
                   "--print-to-file",
                   "%(subtitles)j|||%(automatic_captions)j",
                   list_file.string(),
                   url};
  if (auto ran = run_ytdlp(*command); !ran) return std::move(ran).take_error();
  auto text = read_downloader_file(list_file);
  if (!text) return fail("yt-dlp reported no subtitle information");
  return text;
}

Result<std::string> youtube_fetch_subtitle(Host& host, const std::string& url, const std::string& lang,
                                           bool automatic) {
  if (auto valid = validate_youtube_url(url); !valid) return std::move(valid).take_error();
  if (auto valid = validate_subtitle_lang(lang); !valid) return std::move(valid).take_error();
  auto folder = prepared_import_dir(host);
  if (!folder) return std::move(folder).take_error();
  // Earlier fetches may have left tracks behind; only the one fetched now may be found afterwards.
  std::error_code ec;
  // The tracks are collected first and removed afterwards, since removing entries during the walk
  // leaves it unspecified whether the iterator still reports them.
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".vtt") stale.push_back(it->path());
  for (const auto& track : stale) fs::remove(track, ec);  // one that cannot go does not keep the others
  auto command = ytdlp_command(host);
  if (!command) return std::move(command).take_error();
  command->args = {"--no-playlist",
                   "--no-warnings",
                   "--skip-download",
                   automatic ? "--write-auto-subs" : "--write-subs",
                   "--sub-langs",
                   lang,
                   "--sub-format",
                   "vtt",
                   "--convert-subs",
                   "vtt",
                   "-o",
                   (*folder / "imported_sub.%(ext)s").string()};
  // Without an encoder path the option is left out and the downloader looks for one itself.
  if (auto ffmpeg = bundled_ffmpeg_path(host))
    command->args.insert(command->args.end(), {"--ffmpeg-location", ffmpeg->string()});
  command->args.push_back(url);
  if (auto ran = run_ytdlp(*command); !ran) return std::move(ran).take_error();

  // Opened only for its error: find_vtt_file would turn an unreadable folder into "no subtitle
  // file was produced".
  fs::directory_iterator listing(*folder, ec);
  if (ec) return fail(os_error_text(ec));
  // Found by extension because the downloader puts the language into the name: "en" gives
  // "imported_sub.en.vtt".
  auto track = find_vtt_file(*folder);
  if (!track) return fail("no subtitle file was produced");
  return read_downloader_file(*track);
}

}  // namespace mirolune
