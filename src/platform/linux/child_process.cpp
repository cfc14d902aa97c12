#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace mirolune {

namespace {

std::string errno_text(const std::string& what, int err) {
  return what + ": " + std::strerror(err) + " (os error " + std::to_string(err) + ")";
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

constexpr std::size_t kMaxLineBytes = 64 * 1024;

ExitStatus decode_status(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.exited = true;
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
  }
  return s;
}

}  // namespace

std::string ExitStatus::describe() const {
  return exited ? "exit code " + std::to_string(code) : "signal " + std::to_string(signal);
}

Result<std::shared_ptr<ChildProcess>> ChildProcess::spawn(const SpawnOptions& options) {
  // Parent ends are close-on-exec so no other child inherits them; the child's ends are dup2'ed by the
  // file actions (dup2 clears close-on-exec on the copy).
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto cleanup = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  auto make_pipe = [](int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; };
  if ((options.in == Stdio::pipe && !make_pipe(in_pipe)) || (options.out == Stdio::pipe && !make_pipe(out_pipe)) ||
      (options.err == Stdio::pipe && !make_pipe(err_pipe))) {
    int err = errno;
    cleanup();
    return fail(errno_text("failed to create pipe", err));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  auto wire = [&](Stdio mode, int child_end, int target, int flags) {
    if (mode == Stdio::pipe) {
      posix_spawn_file_actions_adddup2(&actions, child_end, target);
    } else if (mode == Stdio::null) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", flags, 0);
    }
  };
  wire(options.in, in_pipe[0], STDIN_FILENO, O_RDONLY);
  wire(options.out, out_pipe[1], STDOUT_FILENO, O_WRONLY);
  wire(options.err, err_pipe[1], STDERR_FILENO, O_WRONLY);
  // Descriptors that a library opened without close-on-exec stay out of the child as well.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (options.new_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // the host ignores SIGPIPE; children get the default back
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attr, &empty);

  std::string program = options.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> args = options.args;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The host's environment with the options' variables in place of any of the same name.
  std::vector<std::string> added;
  std::vector<char*> envp;
  for (const auto& [name, value] : options.env) added.push_back(name + "=" + value);
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : options.env)
      replaced = replaced || (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=');
    if (!replaced) envp.push_back(*e);
  }
  for (auto& a : added) envp.push_back(a.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    cleanup();
    return fail(errno_text("failed to start " + options.program.filename().string(), rc));
  }

  // The spawn returns once the child runs the program, before the program starts threads of its own, which
  // then inherit the priority. A failure leaves the child at the host's priority, which is no harm.
  if (options.background) {
    errno = 0;
    int host = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid),
                    std::min(host + platform::kBackgroundNiceSteps, platform::kNicest));
  }

  std::shared_ptr<ChildProcess> child(new ChildProcess());
  child->pid_ = pid;
  child->group_ = options.new_process_group;
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  child->in_fd_ = in_pipe[1];
  child->out_fd_ = out_pipe[0];
  child->err_fd_ = err_pipe[0];
  return child;
}

ChildProcess::~ChildProcess() {
  close_fd(in_fd_);
  close_fd(out_fd_);
  close_fd(err_fd_);
  // Never leave a zombie: a child that still runs is stopped and reaped.
  if (!try_wait()) {
    terminate();
    wait();
  }
}

Result<void> ChildProcess::write_stdin(const std::uint8_t* data, std::size_t size) {
  if (in_fd_ < 0) return fail(errno_text("failed to write to child", EPIPE));
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(in_fd_, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text("failed to write to child", errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> ChildProcess::write_stdin_large(const std::uint8_t* data, std::size_t size) {
  const int pipe_bytes = in_fd_ >= 0 ? ::fcntl(in_fd_, F_GETPIPE_SZ) : -1;
  if (pipe_bytes <= 0 || size <= static_cast<std::size_t>(pipe_bytes)) return write_stdin(data, size);
  // The copied tail can enter the pipe only once every page before it has been read out of it.
  const std::size_t by_reference = size - static_cast<std::size_t>(pipe_bytes);
  std::size_t done = 0;
  while (done < by_reference) {
    iovec part{const_cast<std::uint8_t*>(data + done), by_reference - done};
    ssize_t n = ::vmsplice(in_fd_, &part, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) break;  // not a pipe after all: copy the rest
    if (n < 0) return fail(errno_text("failed to write to child", errno));
    done += static_cast<std::size_t>(n);
  }
  return write_stdin(data + done, size - done);
}

void ChildProcess::close_stdin() { close_fd(in_fd_); }

void ChildProcess::terminate() {
  std::lock_guard lock(wait_mutex_);
  if (status_ || pid_ <= 0) return;  // already reaped: the pid may belong to someone else now
  if (group_) ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

ExitStatus ChildProcess::wait() {
  // A child already reaped has its status cached; its pid may belong to another process by now, so the
  // system is not asked again.
  {
    std::lock_guard lock(wait_mutex_);
    if (status_) return *status_;
  }
  // Block until the child has ended without reaping it (WNOWAIT), so terminate() can take the lock
  // meanwhile; the zombie keeps the pid from being reused until it is reaped under the lock below.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  std::lock_guard lock(wait_mutex_);
  if (status_) return *status_;
  int raw = 0;
  pid_t r;
  while ((r = ::waitpid(pid_, &raw, 0)) < 0 && errno == EINTR) {
  }
  status_ = r == pid_ ? decode_status(raw) : ExitStatus{};
  return *status_;
}

std::optional<ExitStatus> ChildProcess::try_wait() {
  std::lock_guard lock(wait_mutex_);
  if (status_) return status_;
  int raw = 0;
  pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  if (r == pid_)
    status_ = decode_status(raw);
  else if (r < 0 && errno == ECHILD)
    status_ = ExitStatus{};
  return status_;
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto step = std::chrono::milliseconds(1);
  while (true) {
    if (auto s = try_wait()) return s;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(step);
    step = std::min(step * 2, std::chrono::milliseconds(20));
  }
}

std::optional<std::string> LineReader::next() {
  while (true) {
    std::size_t pos = buffer_.find_first_of("\r\n");
    while (pos == 0) {  // skip empty lines and the "\n" of "\r\n"
      buffer_.erase(0, 1);
      pos = buffer_.find_first_of("\r\n");
    }
    if (pos != std::string::npos) {
      std::string line = buffer_.substr(0, pos);
      buffer_.erase(0, pos + 1);
      return line;
    }
    if (eof_ || buffer_.size() >= kMaxLineBytes) {  // a huge unterminated line comes out in pieces
      if (buffer_.empty()) return std::nullopt;
      std::string line;
      line.swap(buffer_);
      return line;
    }
    if (!append_some(fd_, buffer_, 4096)) eof_ = true;
  }
}

bool append_some(int fd, std::string& buffer, std::size_t max) {
  const std::size_t had = buffer.size();
  buffer.resize(had + max);
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer.data() + had, max);
  } while (n < 0 && errno == EINTR);
  buffer.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
  return n > 0;
}

std::string read_all(int fd) {
  std::string out;
  while (append_some(fd, out, 65536)) {
  }
  return out;
}

std::vector<std::string> read_tail_lines(int fd, std::size_t max_lines) {
  std::deque<std::string> tail;
  LineReader reader(fd);
  while (auto line = reader.next()) {
    tail.push_back(std::move(*line));
    if (tail.size() > max_lines) tail.pop_front();
  }
  return {tail.begin(), tail.end()};
}

}  // namespace mirolune
