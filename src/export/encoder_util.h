// What both export roads share: where the encoder lives, how its end is told, its error output, and
// private files in the temporary folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/result.h"
#include "lib/text.h"
#include "platform/child_process.h"

namespace mirolune {

class Host;

// The encoder beside the executables: exe_dir / ("ffmpeg" + the executable suffix). Existence is not tested.
Result<std::filesystem::path> ffmpeg_path(const Host& host);

// "ffmpeg wait failed: " + cause
std::string format_ffmpeg_wait_error(std::string_view cause);

// "exit code: 1"; a code with its top bit set as "exit code: 0x" + eight hex digits; "signal: 9" for a child
// ended by a signal.
std::string format_exit_status(const ExitStatus& status);

// The encoder's own report that it could not write the output file (a full disk, a file-size limit): the first
// such line of its error output. It still exits with status 0 when writing its trailer or closing the file
// fails, so a successful exit alone does not mean a whole file.
std::optional<std::string> output_write_failure(std::string_view errors);

// Starts the encoder with its input on a pipe for the frames, its output discarded and its error output on
// a pipe. SIGPIPE is ignored first: a dead encoder must turn writes into errors, not end the host.
// Fails with "failed to start ffmpeg: " + cause.
Result<std::shared_ptr<ChildProcess>> spawn_encoder(const std::filesystem::path& program,
                                                    std::vector<std::string> args);

// Reads a child's error output on its own thread, keeping only its last `kTailBytes`, so that a talkative
// encoder never fills the pipe and stalls whoever writes its input.
class StderrTail {
 public:
  static constexpr std::size_t kTailBytes = 64 * 1024;
  StderrTail() = default;
  ~StderrTail();
  StderrTail(const StderrTail&) = delete;
  StderrTail& operator=(const StderrTail&) = delete;

  // Starts reading `fd` (the child keeps owning it); a negative fd reads nothing. Fails when the reader
  // thread cannot be started (the caller then stops the child, whose error output nobody would drain).
  Result<void> start(int fd);
  // Waits for the end of the output and gives it decoded as UTF-8 and trimmed. Call once the child has ended.
  std::string finish();

 private:
  std::thread reader_;
  std::string tail_;
};

// Creates (or truncates) a file readable and writable by the user only, without following a link at its
// name. Fails with the system's description of the cause.
Result<int> create_private_file(const std::filesystem::path& path);
// Writes every byte to `fd`; fails with the system's description of the cause.
Result<void> write_all(int fd, const std::uint8_t* data, std::size_t size);

// Creates the folder of `output_path` with its missing ancestors (none for a bare file name); fails with
// "failed to create output directory: " + cause.
Result<void> create_output_folder(const std::string& output_path);

// Deletes a file, ignoring every failure.
void remove_quietly(const std::filesystem::path& path);

}  // namespace mirolune
