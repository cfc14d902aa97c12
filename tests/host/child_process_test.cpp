/*
 * Starts real programs, mostly short shell scripts, through ChildProcess::spawn and checks what
 * comes back on their pipes and in their exit status. The usual order is to write and close the
 * input, read the output to its end, then wait, because a child blocked on a full pipe could not
 * end. The tests share this process's environment and signal settings: variables they set are
 * removed again, while SIGPIPE stays ignored once a test has ignored it.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "export/encoder_util.h"

namespace mirolune {
namespace {

// Program and arguments in `options` are overwritten, its other settings kept. A failed spawn is
// recorded as a test failure and answers null.
std::shared_ptr<ChildProcess> sh(const std::string& script, SpawnOptions options = {}) {
  options.program = "/bin/sh";
  options.args = {"-c", script};
  auto child = ChildProcess::spawn(options);
  EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error());
  return child.ok() ? *child : nullptr;
}

TEST(ChildProcess, ArgumentsArriveWhole) {
  SpawnOptions options;
  options.program = "/usr/bin/printf";
  // printf repeats its format for each remaining argument, so four arguments give four bracketed
  // lines. No shell stands between, so `$HOME;ls` is neither expanded nor run.
  options.args = {"[%s]\\n", "a b", "it's \"q\"", "back\\slash", "$HOME;ls"};
  auto child = ChildProcess::spawn(options);
  ASSERT_TRUE(child.ok());
  std::string out = read_all((*child)->stdout_fd());
  EXPECT_EQ(out, "[a b]\n[it's \"q\"]\n[back\\slash]\n[$HOME;ls]\n");
  EXPECT_TRUE((*child)->wait().success());
}

TEST(ChildProcess, EnvironmentVariablesAreAddedOrReplacedAndTheRestInherited) {
  ::setenv("MIROLUNE_TEST_KEPT", "kept", 1);
  ::setenv("MIROLUNE_TEST_SWAPPED", "old", 1);
  ::setenv("MIROLUNE_TEST_SWAPPED_LONGER", "untouched", 1);
  SpawnOptions options;
  // The value holds an equals sign of its own, and SWAPPED is a prefix of SWAPPED_LONGER: a
  // replacement must match the whole name up to the first equals sign.
  options.env = {{"MIROLUNE_TEST_SWAPPED", "new=value"}, {"MIROLUNE_TEST_ADDED", "a b"}};
  auto child = sh("env | grep '^MIROLUNE_TEST_' | sort", options);
  EXPECT_EQ(read_all(child->stdout_fd()),
            "MIROLUNE_TEST_ADDED=a b\nMIROLUNE_TEST_KEPT=kept\nMIROLUNE_TEST_SWAPPED=new=value\n"
            "MIROLUNE_TEST_SWAPPED_LONGER=untouched\n");
  EXPECT_TRUE(child->wait().success());
  for (const char* name : {"MIROLUNE_TEST_KEPT", "MIROLUNE_TEST_SWAPPED", "MIROLUNE_TEST_SWAPPED_LONGER"})
    ::unsetenv(name);
}

TEST(ChildProcess, TheEncoderKeepsItsFrameMemoryAndTheUsersOwnTunablesWin) {
  for (const char* own : {"", "glibc.malloc.hugetlb=0"}) {
    if (*own != '\0') ::setenv("GLIBC_TUNABLES", own, 1);
    auto child = spawn_encoder("/bin/sh", {"-c", "printf %s \"$GLIBC_TUNABLES\" >&2"});
    ASSERT_TRUE(child.ok()) << child.error();
    std::string tunables = read_all((*child)->stderr_fd());
    EXPECT_TRUE(tunables.starts_with("glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:")) << tunables;
    // The user's setting has to follow the built-in ones, since the later of two values for one
    // tunable wins. The comparison covers both rounds: present when set, absent when not.
    EXPECT_EQ(tunables.ends_with(":glibc.malloc.hugetlb=0"), *own != '\0') << tunables;
    EXPECT_TRUE((*child)->wait().success());
  }
  ::unsetenv("GLIBC_TUNABLES");
}

TEST(ChildProcess, LinesSplitOnNewlineAndCarriageReturn) {
  // Both characters end a line, and empty pieces are dropped: the one inside `\r\n` and the one
  // between two newlines. The space before "two" is kept, and "last" counts without a line end.
  auto child = sh("printf 'one\\r two\\r\\nthree\\n\\nlast'");
  LineReader reader(child->stdout_fd());
  std::vector<std::string> lines;
  while (auto line = reader.next()) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", " two", "three", "last"}));
}

TEST(ChildProcess, ExitStatusAndStderrTail) {
  auto child = sh("for i in 1 2 3 4 5; do echo err$i >&2; done; exit 3");
  auto tail = read_tail_lines(child->stderr_fd(), 2);
  EXPECT_EQ(tail, (std::vector<std::string>{"err4", "err5"}));
  auto status = child->wait();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 3);
  EXPECT_EQ(status.describe(), "exit code 3");
}

TEST(ChildProcess, StdinPipeAndClose) {
  SpawnOptions options;
  options.in = Stdio::pipe;
  auto child = sh("cat", options);
  std::string text = "hello\n";
  ASSERT_TRUE(child->write_stdin(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).ok());
  // cat ends only at the end of its input, so without this close the read below would never
  // return.
  child->close_stdin();
  EXPECT_EQ(read_all(child->stdout_fd()), "hello\n");
  EXPECT_TRUE(child->wait().success());
}

TEST(ChildProcess, LargeWritesArriveAsTheyWereWhenTheCallReturned) {
  // A slow reader: what went into the pipe by reference must still be read as it was written, although the
  // buffer is changed as soon as each call returns.
  SpawnOptions options;
  options.in = Stdio::pipe;
  // od prints each byte as a number and awk counts the bytes of each value, so one byte
  // overwritten too early shifts a count. Without -v, od would fold repeated rows into a star and
  // the counts would be lost.
  auto child =
      sh("sleep 0.3; od -An -v -tu1 | awk '{for (i = 1; i <= NF; i++) n[$i]++} END {for (v in n) print v \":\" n[v]}' "
         "| sort",
         options);
  std::vector<std::uint8_t> buffer(3 * 1024 * 1024 + 123);
  for (std::uint8_t value : {1, 2, 3}) {
    std::fill(buffer.begin(), buffer.end(), value);
    auto r = child->write_stdin_large(buffer.data(), buffer.size());
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Catches bytes of the last write still waiting in the pipe: they would show up as a line for 9.
  std::fill(buffer.begin(), buffer.end(), 9);
  child->close_stdin();
  const std::string count = std::to_string(buffer.size());
  EXPECT_EQ(read_all(child->stdout_fd()), "1:" + count + "\n2:" + count + "\n3:" + count + "\n");
  EXPECT_TRUE(child->wait().success());
}

TEST(ChildProcess, WriteAfterChildEndedFailsInsteadOfKillingHost) {
  ::signal(SIGPIPE, SIG_IGN);
  SpawnOptions options;
  options.in = Stdio::pipe;
  auto child = sh("exit 0", options);
  // Once the child is reaped nobody reads the pipe, so the write must fail; before that, its first
  // bytes could still fit into the pipe.
  child->wait();
  std::vector<std::uint8_t> big(1 << 20, 'x');
  auto r = child->write_stdin(big.data(), big.size());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("Broken pipe"), std::string::npos) << r.error();
}

TEST(ChildProcess, ChildrenGetTheDefaultSigpipeBack) {
  ::signal(SIGPIPE, SIG_IGN);  // as the host does
  // An ignored signal stays ignored across exec, so the child has it back only if the spawn resets
  // it. The mask is hexadecimal with signal n at bit n-1: SIGPIPE, 13, is 0x1000.
  auto child = sh("sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status");
  std::string mask = read_all(child->stdout_fd());
  child->wait();
  ASSERT_FALSE(mask.empty());
  EXPECT_EQ(std::stoull(mask, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << mask;
}

TEST(ChildProcess, TerminateStopsTheWholeGroup) {
  SpawnOptions options;
  options.new_process_group = true;
  // The grandchild keeps stdout open; only killing the group ends the read.
  auto child = sh("sleep 30 & echo started; wait", options);
  LineReader reader(child->stdout_fd());
  // The shell prints this after starting the sleep, so the grandchild exists before the group is
  // killed.
  EXPECT_EQ(reader.next(), "started");
  child->terminate();
  EXPECT_EQ(reader.next(), std::nullopt);
  auto status = child->wait();
  EXPECT_FALSE(status.exited);
  EXPECT_EQ(status.signal, SIGKILL);
  child->terminate();  // after the end: harmless
}

TEST(ChildProcess, TerminateWhileAnotherThreadWaits) {
  auto child = sh("sleep 30");
  std::thread waiter([&] { EXPECT_EQ(child->wait().signal, SIGKILL); });
  // Gives the other thread time to enter its wait; ending the child first would pass without
  // testing the two together.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  child->terminate();  // must not block on the waiting thread
  waiter.join();
}

TEST(ChildProcess, AReapedChildAnswersItsOwnStatusAgainWithoutAskingTheSystem) {
  auto child = sh("exit 7");
  EXPECT_EQ(child->wait().code, 7);
  // Its pid is free for the system to give to another process now: every later question answers the cache.
  EXPECT_EQ(child->wait().code, 7);
  EXPECT_EQ(child->try_wait()->code, 7);
  EXPECT_EQ(child->wait_for(std::chrono::milliseconds(0))->code, 7);
  child->terminate();  // signals nobody
  EXPECT_EQ(child->wait().code, 7);
}

TEST(ChildProcess, WaitForTimesOut) {
  auto child = sh("sleep 5");
  // Running out of time leaves the child running and unreaped, so it can still be terminated and
  // waited for.
  EXPECT_EQ(child->wait_for(std::chrono::milliseconds(50)), std::nullopt);
  child->terminate();
  EXPECT_TRUE(child->wait_for(std::chrono::seconds(5)).has_value());
}

TEST(ChildProcess, MissingProgramIsAnError) {
  SpawnOptions options;
  options.program = "/nonexistent/ffmpeg";
  auto child = ChildProcess::spawn(options);
  ASSERT_FALSE(child.ok());
  // A failed exec is reported by the spawn itself, with the program's base name and the system's
  // error, not as an exit status of the child.
  EXPECT_EQ(child.error(), "failed to start ffmpeg: No such file or directory (os error 2)");
}

TEST(ChildProcess, PipesAreNotInheritedByOtherChildren) {
  SpawnOptions options;
  options.in = Stdio::pipe;
  auto first = sh("cat >/dev/null", options);
  // A second child must not hold the first one's input pipe: it would keep that pipe open forever.
  int fd = first->stdin_fd();
  // The first child must still be running here, with its pipe open in the host, or the number
  // would prove nothing.
  auto second = sh("test -e /proc/$$/fd/" + std::to_string(fd) + " && echo inherited || echo clean");
  EXPECT_EQ(read_all(second->stdout_fd()), "clean\n");
  first->close_stdin();
  first->wait();

  // Nor any descriptor the host opened without close-on-exec.
  int plain = ::open("/dev/null", O_RDONLY);
  // Descriptors 0 to 2 are open in the child as its own standard streams, so a lower number would
  // look inherited.
  ASSERT_GE(plain, 3);
  auto third = sh("test -e /proc/$$/fd/" + std::to_string(plain) + " && echo inherited || echo clean");
  EXPECT_EQ(read_all(third->stdout_fd()), "clean\n");
  third->wait();
  ::close(plain);
}

// A background child and the processes it starts run nicer than the host; other children as the host does.
TEST(ChildProcess, BackgroundChildRunsNicer) {
  // -1 is a valid niceness, so only errno tells a failure.
  errno = 0;
  int host = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  // The niceness of the shell and of a process it starts (field 19 of their stat lines), read once the spawn has
  // returned (the line on standard input).
  const std::string script = "read go; cut -d' ' -f19 /proc/$$/stat; sh -c 'cut -d\" \" -f19 /proc/$$/stat'";
  auto niceness = [&](bool background) {
    SpawnOptions options;
    options.in = Stdio::pipe;
    options.background = background;
    auto child = sh(script, options);
    const std::uint8_t go[] = {'\n'};
    EXPECT_TRUE(child->write_stdin(go, sizeof go).ok());
    child->close_stdin();
    return read_all(child->stdout_fd());
  };
  // Niceness stops at 19: a host at 0 gives 10, one at 12 gives 19. The value is expected twice,
  // once for the shell and once for the process it starts.
  const std::string nicer = std::to_string(std::min(host + 10, 19)) + "\n";
  EXPECT_EQ(niceness(true), nicer + nicer);
  EXPECT_EQ(niceness(false), std::to_string(host) + "\n" + std::to_string(host) + "\n");
}

}  // namespace
}  // namespace mirolune
