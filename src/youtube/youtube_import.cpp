#include "youtube/youtube_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>
#include <thread>

#include "lib/os_files.h"
#include "lib/threads.h"
#include "platform/child_process.h"
#include "youtube/import_dir.h"
#include "youtube/youtube_subtitles.h"
#include "youtube/youtube_url.h"
#include "youtube/ytdlp_location.h"
#include "youtube/ytdlp_output.h"

namespace mirolune {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarkerFile = "last_import.txt";
constexpr std::size_t kErrorTailLines = 4;

// Sends the percentage as the single-precision number the downloader printed: 42.7, not 42.70000076.
void emit_progress(const JobEvents& events, float percent) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, percent);
  double value = percent;
  if (ec == std::errc()) std::from_chars(buf, end, value);
  events.emit("youtube://progress", Json(value));
}

// Stops the downloader held in the slot, with its process group; the process stays for the worker to reap.
void terminate_slot(ChildSlot& slot) {
  std::lock_guard lock(slot.mutex);
  if (slot.child) slot.child->terminate();
}

void mark_ended(ImportWorkerEnd& end) {
  {
    std::lock_guard lock(end.mutex);
    end.active = false;
  }
  end.ended.notify_all();
}

// The names in the import folder, to tell an import's own files from what was there before it.
std::set<fs::path> folder_names(const fs::path& folder) {
  std::set<fs::path> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename());
  return names;
}

// Removes what an import that did not finish left in the folder (partial files, fragments), keeping what
// was there before it and the subtitle commands' files.
void remove_leftovers(const fs::path& folder, const std::set<fs::path>& before) {
  for (const auto& name : folder_names(folder)) {
    if (before.count(name) || name == "sub_list.txt" || name.extension() == ".vtt") continue;
    std::error_code ec;
    fs::remove_all(folder / name, ec);
  }
}

struct Worker {
  JobEvents events;
  std::shared_ptr<std::atomic<bool>> cancelled;
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<ChildSlot> slot;
  std::shared_ptr<ChildProcess> child;
  fs::path marker;
  JobTracker::Ticket ticket;
  std::set<fs::path> names_before;
  std::shared_ptr<ImportWorkerEnd> end;

  void run() {
    YtdlpErrorTail error_tail(kErrorTailLines);
    std::thread error_reader;
    auto started = start_thread([&] {
      YtdlpLineReader reader(child->stderr_fd());
      while (auto line = reader.next()) {
        if (auto percent = parse_download_progress(*line))
          emit_progress(events, *percent);
        else
          error_tail.add(*line);
      }
    });
    if (started) {
      error_reader = std::move(*started);
    } else {
      // Without a reader the downloader could block on a full error pipe: stop it instead.
      terminate_slot(*slot);
      error_tail.add(started.error());
    }
    // A program the downloader started may hold its output open after the downloader has died; the output
    // would then end only with that program. The watcher stops the group once the downloader is gone.
    std::atomic<bool> output_ended{false};
    std::thread watcher;
    if (auto w = start_thread([&] { stop_group_after_exit(output_ended); })) watcher = std::move(*w);
    YtdlpLineReader reader(child->stdout_fd());
    while (auto line = reader.next())
      if (auto percent = parse_download_progress(*line)) emit_progress(events, *percent);
    output_ended.store(true);
    if (watcher.joinable()) watcher.join();

    // The wait polls without holding the slot, so a cancel (or the window closing) can still reach the
    // process when its output has ended but it has not.
    bool in_slot = false;
    {
      std::lock_guard lock(slot->mutex);
      in_slot = slot->child == child;
    }
    bool succeeded = false;
    if (in_slot) {
      std::optional<ExitStatus> status;
      while (!(status = child->wait_for(std::chrono::milliseconds(200)))) {
      }
      succeeded = status->success();
      std::lock_guard lock(slot->mutex);
      if (slot->child == child) slot->child.reset();
    }
    if (error_reader.joinable()) error_reader.join();
    if (cancelled->load() || !succeeded) remove_leftovers(marker.parent_path(), names_before);
    running->store(false);

    if (cancelled->load()) {
      events.emit("youtube://cancelled", std::nullopt);
    } else if (succeeded) {
      finish_success();
    } else {
      events.emit("youtube://error", Json("yt-dlp failed: " + error_tail.text()));
    }
    mark_ended(*end);
    ticket.release();
  }

  void stop_group_after_exit(const std::atomic<bool>& output_ended) {
    while (!output_ended.load()) {
      // WNOWAIT leaves the ended downloader unreaped, so its group id stays its own for terminate().
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(child->pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == child->pid()) {
        terminate_slot(*slot);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  void finish_success() {
    auto text = read_downloader_file(marker);  // a marker that cannot be read reports no file
    auto reported = parse_import_marker(text ? *text : std::string());
    if (!reported) {
      events.emit("youtube://error", Json("yt-dlp did not report an output file"));
      return;
    }
    struct stat info {};
    int missing = ::stat(reported->path.c_str(), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (missing == 0 && !S_ISREG(info.st_mode)) missing = EINVAL;
    if (missing != 0) {
      events.emit("youtube://error", Json("downloaded file missing: " + os_error_text(missing)));
      return;
    }
    // Its modification time in whole seconds, as the window's engine gives a chosen file's: the page's file of
    // it carries that time, by which the shell knows it when asked to copy it.
    events.emit("youtube://done", Json{{"path", reported->path},
                                       {"title", reported->title},
                                       {"size", static_cast<std::uint64_t>(info.st_size)},
                                       {"modified", modified_ms(info)}});
  }
};

// The canonical path, or the system's description of why it cannot be resolved.
Result<fs::path> canonical_path(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  if (ec) return fail(os_error_text(ec));
  return out;
}

bool lies_within(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_it] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end();
}

}  // namespace

std::vector<std::string> import_arguments(const fs::path& import_folder, const std::optional<fs::path>& ffmpeg,
                                          bool audio_only, const std::string& url) {
  std::vector<std::string> args = {"--no-playlist",
                                   "--newline",
                                   "--no-warnings",
                                   "--force-overwrites",
                                   "--no-simulate",
                                   "--print-to-file",
                                   "after_move:%(title)s|||%(filepath)s",
                                   (import_folder / kMarkerFile).string(),
                                   "--progress",
                                   "--progress-template",
                                   "download:[download] %(progress._percent_str)s",
                                   "-o",
                                   (import_folder / "%(id)s.%(ext)s").string()};
  if (ffmpeg) args.insert(args.end(), {"--ffmpeg-location", ffmpeg->string()});
  if (audio_only)
    args.insert(args.end(), {"-f", "ba[ext=m4a]/ba/b", "-x", "--audio-format", "m4a"});
  else
    args.insert(args.end(),
                {"-f", "bv*[ext=mp4][height<=1080]+ba[ext=m4a]/b[ext=mp4]/b", "--merge-output-format", "mp4"});
  args.push_back(url);
  return args;
}

Result<void> youtube_import_start(Host& host, const std::string& url, bool audio_only, PageId page) {
  if (auto valid = validate_youtube_url(url); !valid) return valid;
  YoutubeSession& session = host.youtube;
  if (session.running->exchange(true)) return fail("a YouTube import is already running");
  auto refuse = [&](std::string text) -> Result<void> {
    session.running->store(false);
    return fail(std::move(text));
  };
  if (session.updating.load()) return refuse("the downloader is being updated; try again in a moment");
  session.cancelled->store(false);

  auto prepared = prepared_import_dir(host);
  if (!prepared) return refuse("failed to create download dir: " + prepared.error());
  const fs::path& folder = *prepared;
  std::error_code ec;
  fs::remove(folder / kMarkerFile, ec);
  std::set<fs::path> names_before = folder_names(folder);

  auto program = ytdlp_path(host);
  if (!program) return refuse(program.error());
  SpawnOptions options;
  options.program = *program;
  options.args = import_arguments(folder, bundled_ffmpeg_path(host), audio_only, url);
  options.in = Stdio::null;
  options.out = Stdio::pipe;
  options.err = Stdio::pipe;
  options.new_process_group = true;  // a cancel stops the downloader and the encoders it started
  auto child = ChildProcess::spawn(options);
  if (!child) return refuse("failed to start yt-dlp: " + cause_after_colon(child.error()));
  if ((*child)->stdout_fd() < 0 || (*child)->stderr_fd() < 0) {
    (*child)->terminate();
    return refuse("yt-dlp pipes unavailable");
  }

  // Cancelling every job (the page is gone, the window closed) stops the downloader and waits a moment for the
  // worker to remove the partial download and send its final event.
  std::call_once(session.cancel_hook, [&host] {
    host.on_cancel_jobs([cancelled = host.youtube.cancelled, slot = host.youtube.child, end = host.youtube.worker_end] {
      std::unique_lock lock(end->mutex);
      if (!end->active) return;
      cancelled->store(true);
      terminate_slot(*slot);
      end->ended.wait_for(lock, std::chrono::seconds(5), [&] { return !end->active; });
    });
  });
  {
    std::lock_guard lock(session.child->mutex);
    session.child->child = *child;
  }
  {
    std::lock_guard lock(session.worker_end->mutex);
    session.worker_end->active = true;
  }
  auto worker = std::make_shared<Worker>(Worker{JobEvents(host.events(), page), session.cancelled, session.running,
                                                session.child, *child, folder / kMarkerFile, host.jobs().begin(),
                                                std::move(names_before), session.worker_end});
  auto started = start_thread([worker] { worker->run(); });
  if (!started) {
    {
      std::lock_guard lock(session.child->mutex);
      session.child->child.reset();
    }
    (*child)->terminate();
    mark_ended(*session.worker_end);
    worker->ticket.release();
    return refuse(started.error());
  }
  started->detach();
  return {};
}

void youtube_import_cancel(Host& host) {
  host.youtube.cancelled->store(true);
  terminate_slot(*host.youtube.child);
}

Result<fs::path> imported_file(const Host& host, const std::string& path) {
  auto file = canonical_path(path);
  if (!file) return std::move(file).take_error();
  auto private_folder = existing_import_dir(host.folders().temp);
  if (!private_folder) return std::move(private_folder).take_error();
  auto folder = canonical_path(*private_folder);
  if (!folder) return std::move(folder).take_error();
  if (!lies_within(*file, *folder)) return fail("path outside the import directory");
  return file;
}

Result<Bytes> youtube_read_chunk(const Host& host, const std::string& path, std::uint64_t offset, std::uint32_t len) {
  auto file = imported_file(host, path);
  if (!file) return std::move(file).take_error();

  int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(os_error_text(errno));
  auto close_with = [&](int err) -> Result<Bytes> {
    ::close(fd);
    return fail(os_error_text(err));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return close_with(errno);
  if (S_ISDIR(st.st_mode)) return close_with(EISDIR);
  if (offset > static_cast<std::uint64_t>(INT64_MAX) || ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return close_with(offset > static_cast<std::uint64_t>(INT64_MAX) ? EINVAL : errno);
  // Never more than is left of the file or than the cap: a huge len must not reserve gigabytes.
  std::uint64_t left = S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > offset
                           ? static_cast<std::uint64_t>(st.st_size) - offset
                           : 0;
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({len, kMaxChunkBytes, left}));
  Bytes out(want);
  std::size_t filled = 0;
  while (filled < want) {
    ssize_t n = ::read(fd, out.data() + filled, want - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return close_with(errno);
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(filled);
  return out;
}

}  // namespace mirolune
