/*
 * Starts the ffmpeg child, keeps and searches its error output, and does the small file work
 * around an encode. A caller gets the program from ffmpeg_path, passes it to spawn_encoder and
 * then has to start a StderrTail on the child's error pipe, because spawn_encoder itself reads
 * nothing from it. Once the child has ended, StderrTail::finish gives the text that
 * output_write_failure searches line by line. Most failures come back as a Result that carries a
 * readable cause.
 */
#include "export/encoder_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/host.h"
#include "lib/os_files.h"
#include "lib/threads.h"
#include "platform/child_process.h"
#include "platform/platform.h"

namespace mirolune {

namespace {
constexpr int kEncoderPipeBytes = 1 << 20;
}  // namespace

Result<std::filesystem::path> ffmpeg_path(const Host& host) {
  auto dir = host.folders().executable_folder();
  if (!dir) return std::move(dir).take_error();
  return *dir / ("ffmpeg" + std::string(platform::kExeSuffix));
}

std::string format_ffmpeg_wait_error(std::string_view cause) { return "ffmpeg wait failed: " + std::string(cause); }

std::string format_exit_status(const ExitStatus& status) {
  if (!status.exited) return "signal: " + std::to_string(status.signal);
  // The cast keeps the bits of a negative code: -1 has its top bit set and gives "exit code:
  // 0xffffffff", while 1 gives "exit code: 1".
  const auto code = static_cast<std::uint32_t>(status.code);
  if (code & 0x80000000u) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", code);
    return std::string("exit code: 0x") + hex;
  }
  return "exit code: " + std::to_string(code);
}

std::optional<std::string> output_write_failure(std::string_view errors) {
  // The last line may lack a newline: find then gives npos, substr takes all that is left, and the
  // loop ends after testing it.
  while (!errors.empty()) {
    auto end = errors.find('\n');
    std::string_view line = errors.substr(0, end);
    if (line.starts_with("Error writing trailer") || line.starts_with("Error closing file") ||
        line.find("av_interleaved_write_frame(): ") != std::string_view::npos)
      return std::string(line);
    if (end == std::string_view::npos) break;
    errors.remove_prefix(end + 1);
  }
  return std::nullopt;
}

Result<std::shared_ptr<ChildProcess>> spawn_encoder(const std::filesystem::path& program,
                                                    std::vector<std::string> args) {
  platform::ignore_sigpipe();
  SpawnOptions spawn;
  spawn.program = program;
  spawn.args = std::move(args);
  spawn.in = Stdio::pipe;
  spawn.out = Stdio::null;
  spawn.err = Stdio::pipe;
  spawn.env = platform::frame_encoder_environment();
  auto child = ChildProcess::spawn(spawn);
  if (!child) return fail("failed to start ffmpeg: " + cause_after_colon(child.error()));
  // A frame is megabytes: a larger pipe moves it in fewer, larger steps with fewer wake-ups on both sides.
  // The system's limit for an ordinary user is 1 MiB; a refusal keeps the default size.
  (void)::fcntl((*child)->stdin_fd(), F_SETPIPE_SZ, kEncoderPipeBytes);
  return child;
}

StderrTail::~StderrTail() {
  // Destroying a joinable std::thread terminates the program, so the reader is joined first. This
  // blocks until the reader has stopped reading the error pipe.
  if (reader_.joinable()) reader_.join();
}

Result<void> StderrTail::start(int fd) {
  if (fd < 0) return {};
  auto reader = start_thread([this, fd] {
    while (append_some(fd, tail_, 16384)) {
      // Trimming waits until the tail passes 131072 bytes and then cuts it to 65536, so more than
      // 64 KiB must arrive between two erases. No lock guards tail_: finish reads it only after
      // the join.
      if (tail_.size() > 2 * kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
    }
  });
  if (!reader) return std::move(reader).take_error();
  reader_ = std::move(*reader);
  return {};
}

std::string StderrTail::finish() {
  if (reader_.joinable()) reader_.join();
  std::string_view text = tail_;
  // The reader can leave up to 131072 bytes here. A tail of 100000 bytes first loses its oldest
  // 34464, then whatever remains of the line the cut fell in.
  if (text.size() > kTailBytes) {
    text.remove_prefix(text.size() - kTailBytes);
    // Start at a line boundary rather than inside a line (or a character).
    auto nl = text.find('\n');
    if (nl != std::string_view::npos) text.remove_prefix(nl + 1);
  }
  return std::string(trim_white_space(utf8_lossy(text)));
}

Result<int> create_private_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error_text(errno));
  // A file that was already there keeps its old mode through O_CREAT; tighten it.
  if (::fchmod(fd, 0600) != 0) {
    // close may overwrite errno, so the cause is saved before it.
    int err = errno;
    ::close(fd);
    return fail(os_error_text(err));
  }
  return fd;
}

Result<void> write_all(int fd, const std::uint8_t* data, std::size_t size) {
  if (int err = write_all_bytes(fd, std::span(data, size))) return fail(os_error_text(err));
  return {};
}

Result<void> create_output_folder(const std::string& output_path) {
  std::filesystem::path parent = std::filesystem::path(output_path).parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  // An existing folder sets no error, so ec is tested and the return value, false in that case, is
  // not.
  if (ec) return fail("failed to create output directory: " + os_error_text(ec.value()));
  return {};
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace mirolune
