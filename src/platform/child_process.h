// Child processes: an argument list (never a shell), no console window, each standard stream inherited,
// discarded or piped; line reading, terminate, wait.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace mirolune {

enum class Stdio { inherit, null, pipe };

struct SpawnOptions {
  std::filesystem::path program;
  std::vector<std::string> args;  // without the program itself
  Stdio in = Stdio::null;
  Stdio out = Stdio::pipe;
  Stdio err = Stdio::pipe;
  // Start the child as the leader of a new process group, so terminate() also stops what it started.
  bool new_process_group = false;
  std::optional<std::filesystem::path> cwd;
  // Run below the host's own priority (10 steps nicer), so that work in the background never takes the CPU
  // from the window. The child's own threads inherit it.
  bool background = false;
  // Variables set in the child's environment on top of (or in place of) the host's own.
  std::vector<std::pair<std::string, std::string>> env;
};

struct ExitStatus {
  bool exited = false;  // ended by exit(); otherwise by a signal
  int code = -1;        // exit code when exited
  int signal = 0;       // signal number otherwise
  bool success() const { return exited && code == 0; }
  // "exit code 1" or "signal 9".
  std::string describe() const;
};

class ChildProcess {
 public:
  // Starts the program. Pipes are close-on-exec in the parent; the child gets only its three streams.
  // Fails with the system's description of the cause.
  static Result<std::shared_ptr<ChildProcess>> spawn(const SpawnOptions& options);

  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The parent's ends of the pipes; -1 when that stream is not piped (or was closed).
  int stdin_fd() const { return in_fd_; }
  int stdout_fd() const { return out_fd_; }
  int stderr_fd() const { return err_fd_; }

  // Writes every byte to the child's standard input; fails when the pipe is closed (EPIPE) or not piped.
  Result<void> write_stdin(const std::uint8_t* data, std::size_t size);
  // The same for large buffers: the pages are handed to the pipe by reference (no copy into the pipe) except
  // the last pipe-full, which is copied; when the call returns, the child has read everything that went by
  // reference, so the caller may change the buffer again.
  Result<void> write_stdin_large(const std::uint8_t* data, std::size_t size);
  void close_stdin();

  // Stops the child at once (SIGKILL; to its whole group when it leads one). Safe to call repeatedly and
  // after the child has ended.
  void terminate();

  // Waits for the child to end and reaps it; later calls return the same status.
  ExitStatus wait();
  // The status when the child has ended, without blocking.
  std::optional<ExitStatus> try_wait();
  // Waits at most `timeout`; nullopt when the child still runs.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);

 private:
  ChildProcess() = default;
  pid_t pid_ = -1;
  bool group_ = false;
  int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::mutex wait_mutex_;
  std::optional<ExitStatus> status_;
};

// Reads a pipe line by line. Lines end at "\n" or "\r" (progress output rewrites its line with "\r");
// the ending is not part of the line, and empty lines are skipped. Not thread-safe: one reader per pipe.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line, or nullopt at end of input (a last line without an ending is still returned).
  std::optional<std::string> next();

 private:
  int fd_;
  std::string buffer_;
  bool eof_ = false;
};

// Appends what one read of the pipe gives (at most `max` bytes) to `buffer`, reading again when a signal
// interrupts it; false at end of input or on a read error.
bool append_some(int fd, std::string& buffer, std::size_t max);

// Reads everything left on a pipe.
std::string read_all(int fd);

// Keeps the last `max_lines` lines read from a pipe (for error texts), reading until end of input.
std::vector<std::string> read_tail_lines(int fd, std::size_t max_lines);

}  // namespace mirolune
