/*
 * Gives the host tests throwaway folders, recorded events, synchronous requests and captured
 * program output. call() turns the handler's callback into a return value by waiting on a
 * condition variable, while run_hostctl builds on run_program and parses its output line by line.
 * The helpers for running without root share ordinary_uid(), so a folder handed over by one
 * belongs to the account that the other runs as. Recorded events sit behind a mutex, so sender and
 * test may be on different threads.
 */
#include "test_support.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/child_process.h"

namespace mirolune::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("mirolune_test_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken its own access to the folder away; without this, remove_all could not
  // list it. The error code keeps the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

uid_t ordinary_uid() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }

void hand_to_ordinary_user(const fs::path& path) {
  if (::geteuid() != 0) return;
  // lchown changes a link itself, not what it points to.
  if (::lchown(path.c_str(), ordinary_uid(), ordinary_uid()) != 0) ADD_FAILURE() << "chown " << path;
  std::error_code ec;
  // symlink_status does not follow links, so the target of a link to a folder is not walked.
  if (!fs::is_directory(fs::symlink_status(path, ec))) return;
  for (const auto& entry : fs::recursive_directory_iterator(path))
    if (::lchown(entry.path().c_str(), ordinary_uid(), ordinary_uid()) != 0) ADD_FAILURE() << "chown " << entry.path();
}

std::string as_ordinary_user(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    // The user id goes last: once root is given up, changing the groups would be refused.
    std::string problems =
        ::setgroups(0, nullptr) == 0 && ::setgid(ordinary_uid()) == 0 && ::setuid(ordinary_uid()) == 0
            ? body()
            : std::string("cannot become the ordinary user");
    (void)!::write(fds[1], problems.data(), problems.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string problems;
  // Read to the end before waiting: a child with more text than the pipe holds would block in
  // write and not exit.
  while (append_some(fds[0], problems, 4096)) {
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) problems += " (the ordinary user's run ended abnormally)";
  return problems;
}

void RecordingEvents::emit(PageId page, const std::string& name, std::optional<Json> payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({name, std::move(payload), page});
}

std::vector<RecordedEvent> RecordingEvents::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

Result<Answer> call(Host& host, const std::string& name, RequestBody body, PageId page) {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Result<Answer>> out;
  bool handled = invoke_handler(host, Request{name, std::move(body), page}, [&](Result<Answer> r) {
    std::lock_guard lock(m);
    out.emplace(std::move(r));
    // Notifying under the lock keeps call() from returning, and destroying cv, before notify_all
    // is done.
    cv.notify_all();
  });
  if (!handled) return fail(not_found_text(name));
  std::unique_lock lock(m);
  cv.wait_for(lock, std::chrono::seconds(60), [&] { return out.has_value(); });
  if (!out) return fail("test: no answer within 60 s");
  return std::move(*out);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

ProgramRun run_program(const fs::path& program, const std::vector<std::string>& args, const std::string& input) {
  SpawnOptions spawn;
  spawn.program = program;
  spawn.args = args;
  spawn.in = input.empty() ? Stdio::null : Stdio::pipe;
  spawn.err = Stdio::inherit;
  auto child = ChildProcess::spawn(spawn);
  EXPECT_TRUE(child.ok()) << program;
  if (!child.ok()) return {};
  // Writing on a second thread avoids a deadlock with a program that fills its output pipe before
  // it has read its input.
  std::thread writer([&] {
    if (input.empty()) return;
    (void)(*child)->write_stdin(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    (*child)->close_stdin();
  });
  ProgramRun run;
  run.out = read_all((*child)->stdout_fd());
  writer.join();
  run.status = (*child)->wait();
  return run;
}

std::vector<Json> run_hostctl(const std::vector<Json>& input, const std::vector<std::string>& options) {
  std::string text;
  for (const auto& line : input) text += line.dump() + "\n";
  // Whole output, split at "\n" only: a raw answer can make one line far longer than a pipe reader's cap.
  std::string all = run_program(MIROLUNE_HOSTCTL, options, text).out;
  std::vector<Json> out;
  for (std::size_t start = 0, end; start < all.size(); start = end + 1) {
    end = all.find('\n', start);
    // A last line without "\n" still counts; start then passes the size and the loop ends.
    if (end == std::string::npos) end = all.size();
    if (end > start) out.push_back(Json::parse(all.substr(start, end - start)));
  }
  return out;
}

}  // namespace mirolune::testing
