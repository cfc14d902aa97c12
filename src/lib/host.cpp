/*
 * Gathers the folders the program works in and runs its background work. from_system() carries on
 * past a folder it cannot resolve, so the failure shows only when that folder is asked for.
 * run_async() counts its jobs in jobs_, while setup() runs its clean-up outside that count, behind
 * cleanup_. cancel_jobs() and shutdown() both call the registered hooks, and cancel_mutex_ guards
 * just the list of them.
 */
#include "lib/host.h"

#include <thread>

#include "config/app_config.h"
#include "lib/os_files.h"
#include "lib/threads.h"
#include "platform/platform.h"
#include "youtube/import_dir.h"

namespace mirolune {

HostFolders HostFolders::from_system() {
  const std::string identifier(config::kIdentifier);
  auto roaming = platform::roaming_app_data_dir();
  std::optional<std::filesystem::path> app_data;
  if (roaming) app_data = *roaming / identifier;
  // Not a fixed name in the shared temporary folder: another local account could make that name first.
  auto cache = platform::user_cache_dir();
  std::filesystem::path temp = cache ? *cache / identifier / "tmp" : std::filesystem::path();
  std::error_code ec;
  auto exe_dir = platform::executable_dir(ec);
  return HostFolders{app_data, std::move(temp), exe_dir.value_or(std::filesystem::path()),
                     exe_dir ? std::string() : os_error_text(ec)};
}

Result<std::filesystem::path> HostFolders::executable_folder() const {
  if (!exe_dir_error.empty()) return fail(exe_dir_error);
  if (exe_dir.empty()) return fail("executable has no parent directory");
  return exe_dir;
}

Host::Host(HostFolders folders, EventSink& events) : folders_(std::move(folders)), events_(events) {}

Host::~Host() = default;

Result<std::filesystem::path> Host::app_data_dir() const {
  if (!folders_.app_data) return fail("unknown path");
  return *folders_.app_data;
}

Result<std::filesystem::path> Host::temp_dir() const { return private_temp_dir(folders_.temp); }

Result<void> Host::run_async(std::function<void()> fn) {
  // The job is counted before its thread starts, so wait_idle() cannot see zero in between. Ticket
  // is move-only and std::function needs a copyable callable, hence the shared_ptr.
  auto ticket = std::make_shared<JobTracker::Ticket>(jobs_.begin());
  auto started = start_thread([ticket, fn = std::move(fn)] {
    fn();
    ticket->release();
  });
  if (!started) {
    ticket->release();
    return std::move(started).take_error();
  }
  started->detach();
  return {};
}

void Host::setup() {
  // The task holds its own copy of the path, and a packaged_task's future does not block on
  // destruction, so the detached thread needs nothing from Host.
  std::packaged_task<void()> task([temp = folders_.temp] { clear_import_dir(temp); });
  cleanup_ = task.get_future().share();
  std::thread(std::move(task)).detach();
}

void Host::wait_for_cleanup() {
  if (cleanup_.valid()) cleanup_.wait();
}

void Host::on_cancel_jobs(std::function<void()> fn) {
  std::lock_guard lock(cancel_mutex_);
  cancel_hooks_.push_back(std::move(fn));
}

void Host::cancel_jobs() {
  std::vector<std::function<void()>> hooks;
  {
    // Run outside the lock: a hook waits for a worker, and a command may register a hook meanwhile.
    std::lock_guard lock(cancel_mutex_);
    hooks = cancel_hooks_;
  }
  for (auto& hook : hooks) hook();
}

void Host::shutdown() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(cancel_mutex_);
    // Swapping empties the list, so a second call finds no hooks; cancel_jobs() copies it instead
    // and can run again.
    hooks.swap(cancel_hooks_);
  }
  for (auto& hook : hooks) hook();
}

}  // namespace mirolune
