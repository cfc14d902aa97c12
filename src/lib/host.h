// The host core: folders, managed states, events and background work, with no GUI.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "export/export_session.h"
#include "lib/ipc.h"
#include "lib/jobs.h"
#include "sprite_export/sprite_export_state.h"
#include "youtube/youtube_session.h"

namespace mirolune {

struct HostFolders {
  // The application data folder (the roaming folder joined with the identifier); nullopt when unresolved.
  std::optional<std::filesystem::path> app_data;
  // The program's temporary folder, which belongs to this user alone: the user's cache folder joined with the
  // identifier and "tmp". Empty when the cache folder is unresolved.
  std::filesystem::path temp;
  std::filesystem::path exe_dir;  // where "ffmpeg" and "yt-dlp" are looked for
  // The system's description of why the executable's path could not be read; empty when exe_dir holds it.
  std::string exe_dir_error;

  // The folder of the executable, or the reason it is unknown: never the current folder instead.
  Result<std::filesystem::path> executable_folder() const;
  // The folders of the running process.
  static HostFolders from_system();
};

class Host {
 public:
  Host(HostFolders folders, EventSink& events);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The managed states, in their registration order. Each is empty until its commands fill it.
  ExportSession export_session;
  SpriteExportState sprite_export;
  TempFileState temp_file;
  YoutubeSession youtube;

  const HostFolders& folders() const { return folders_; }
  // The program's temporary folder, created (mode 0700) when missing; refused when it is a link, another
  // account's, or open to others' writes; fails with "unknown path" when unresolved.
  Result<std::filesystem::path> temp_dir() const;
  // The application data folder; fails with "unknown path". Start-up never creates it.
  Result<std::filesystem::path> app_data_dir() const;
  EventSink& events() { return events_; }
  JobTracker& jobs() { return jobs_; }

  // Runs fn on the asynchronous runtime; counted as a job until it returns. Fails when no thread can be
  // started for it (fn does not run).
  Result<void> run_async(std::function<void()> fn);

  // The setup step: starts the detached clean-up of the YouTube temporary folder and returns at once.
  void setup();
  // Blocks until the clean-up started by setup() has finished (returns at once when setup never ran).
  void wait_for_cleanup();

  // Registers how to stop one kind of job: end its child processes, delete its partial output, and wait
  // (bounded) until its worker has sent its final event. Run by cancel_jobs() and shutdown().
  void on_cancel_jobs(std::function<void()> fn);
  // Cancels every job of the page, as its commands' cancel would: for when the page that started them is gone
  // (its web process ended, or a new document replaced it). Returns once the workers have ended, so their last
  // events are sent before a new page listens and a new job is not refused as already running.
  void cancel_jobs();
  // The window closed: cancels every job one last time and forgets how, so later calls do nothing.
  void shutdown();

 private:
  HostFolders folders_;
  EventSink& events_;
  JobTracker jobs_;
  std::shared_future<void> cleanup_;
  std::mutex cancel_mutex_;
  std::vector<std::function<void()>> cancel_hooks_;
};

}  // namespace mirolune
