// Moving the programs this process started to the background's priority, found by name in /proc.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;

int niceness_of(pid_t thread) {
  errno = 0;
  int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  EXPECT_EQ(errno, 0) << "thread " << thread;
  return nice;
}

std::map<pid_t, int> threads_niceness(pid_t pid) {
  std::map<pid_t, int> found;
  for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task")) {
    auto thread = static_cast<pid_t>(std::stol(entry.path().filename().string()));
    found[thread] = niceness_of(thread);
  }
  return found;
}

// A process of this one named `name` with `threads` threads besides its first, each waiting to be stopped; with
// `nicest_thread`, its last thread made as nice as can be before anything else.
pid_t start_waiting_process(const char* name, int threads, bool nicest_thread = false) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_NAME, name);
    for (int i = 0; i < threads; ++i) {
      pthread_t thread;
      bool last = i == threads - 1;
      ::pthread_create(
          &thread, nullptr,
          last && nicest_thread
              ? +[](void*) -> void* {
                  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), platform::kNicest);
                  for (;;) ::pause();
                }
              : +[](void*) -> void* {
                  for (;;) ::pause();
                },
          nullptr);
    }
    for (;;) ::pause();
  }
  return pid;
}

void stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Waits until `pid` runs `count` threads, the last of them settled (at its own niceness when it sets one).
void await_threads(pid_t pid, std::size_t count, int last_niceness = -100) {
  for (;;) {
    auto threads = threads_niceness(pid);
    if (threads.size() == count && (last_niceness == -100 || threads.rbegin()->second == last_niceness)) return;
    std::this_thread::yield();
  }
}

TEST(BackgroundPrograms, EveryThreadOfTheNamedProgramsThisProcessStartedMovesAndNothingElse) {
  errno = 0;
  const int host = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  ASSERT_LT(host, platform::kNicest) << "the tests must run below the nicest priority";
  const int background = std::min(host + platform::kBackgroundNiceSteps, platform::kNicest);

  pid_t named = start_waiting_process("mlune-bg-test", 3);
  pid_t nicest = start_waiting_process("mlune-bg-test", 2, /*nicest_thread=*/true);
  pid_t other = start_waiting_process("mlune-bg-other", 1);
  // A long name is compared as the system keeps it, cut to 15 bytes.
  pid_t long_named = start_waiting_process("mlune-bg-longer", 0);
  await_threads(named, 4);
  await_threads(nicest, 3, platform::kNicest);
  await_threads(other, 2);
  await_threads(long_named, 1);

  EXPECT_EQ(platform::move_started_programs_to_background("mlune-bg-test"), 4U + 2U);
  for (const auto& [thread, nice] : threads_niceness(named)) EXPECT_EQ(nice, background) << "thread " << thread;
  auto kept = threads_niceness(nicest);
  EXPECT_EQ(kept.rbegin()->second, platform::kNicest) << "a thread already nicer keeps its own";
  for (const auto& [thread, nice] : kept) EXPECT_GE(nice, background) << "thread " << thread;
  for (const auto& [thread, nice] : threads_niceness(other)) EXPECT_EQ(nice, host) << "another program's thread";
  EXPECT_EQ(platform::move_started_programs_to_background("mlune-bg-longer-than-the-system-keeps"), 1U);
  EXPECT_EQ(platform::move_started_programs_to_background("mlune-bg-test"), 0U) << "moved already";

  for (pid_t pid : {named, nicest, other, long_named}) stop(pid);
}

TEST(BackgroundPrograms, AProgramThisProcessDidNotStartStaysWhereItRuns) {
  // A process started by a child that then ended belongs to the system's reaper, not to this process.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  pid_t middle = ::fork();
  if (middle == 0) {
    pid_t orphan = start_waiting_process("mlune-bg-orphan", 0);
    (void)!::write(pipe_ends[1], &orphan, sizeof orphan);
    ::_exit(0);
  }
  pid_t orphan = 0;
  ASSERT_EQ(::read(pipe_ends[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
  ::waitpid(middle, nullptr, 0);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  // The orphan shows under its own name once it has taken it.
  for (;;) {
    std::string comm;
    std::ifstream(fs::path("/proc") / std::to_string(orphan) / "comm") >> comm;
    if (comm == "mlune-bg-orphan") break;
    std::this_thread::yield();
  }

  EXPECT_EQ(platform::move_started_programs_to_background("mlune-bg-orphan"), 0U);
  EXPECT_EQ(niceness_of(orphan), ::getpriority(PRIO_PROCESS, 0));
  ::kill(orphan, SIGKILL);
}

}  // namespace
}  // namespace mirolune
