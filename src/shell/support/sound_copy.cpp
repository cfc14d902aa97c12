/*
 * Runs the encoder as a child process and copies its standard output to the caller's descriptor
 * one buffer at a time, while its error text is collected on the side. A child that was started is
 * waited for before the function returns. The outcome is then picked in a fixed order: a failed
 * write first, then a successful exit, then what the error text says.
 */
#include "shell/support/sound_copy.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "export/encoder_util.h"
#include "export/user_media.h"
#include "lib/text.h"
#include "platform/child_process.h"

namespace mirolune::shell {

namespace {

// The encoder's words when the file has no stream of the kind asked for.
constexpr std::string_view kNoStream = "matches no streams";

std::string last_line(std::string_view text) {
  auto nl = text.find_last_of('\n');
  return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

}  // namespace

Result<SoundOutcome> decode_sound(const std::filesystem::path& ffmpeg, const std::filesystem::path& input, int out_fd) {
  SpawnOptions options;
  options.program = ffmpeg;
  // The page waits for nothing else meanwhile: the user types and plays while the song is decoded.
  options.background = true;
  options.args = {"-nostdin", "-hide_banner", "-loglevel", "error"};
  // These go in before "-i" because ffmpeg applies an option to the next file named on its command
  // line; after the input they would be taken as output options.
  auto limits = user_media_input_options();
  options.args.insert(options.args.end(), limits.begin(), limits.end());
  options.args.insert(options.args.end(), {"-i", input.string(), "-map", "0:a:0", "-vn", "-ar",
                                           std::to_string(kSoundRate), "-c:a", "pcm_f32le",
                                           // no encoder tag: the samples then start on a four-byte boundary, as
                                           // the page reads them best
                                           "-fflags", "+bitexact", "-f", "wav", "pipe:1"});
  auto child = ChildProcess::spawn(options);
  if (!child) return fail("failed to start ffmpeg: " + cause_after_colon(child.error()));
  auto& process = **child;
  // Collection starts before the samples are read: a child stuck on a full error pipe would stop
  // writing samples too, and the loop below would wait on it.
  StderrTail errors;
  if (auto started = errors.start(process.stderr_fd()); !started) {
    process.terminate();
    process.wait();
    return std::move(started).take_error();
  }

  std::vector<std::uint8_t> buffer(1 << 20);
  std::string write_error;
  for (;;) {
    ssize_t n = ::read(process.stdout_fd(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (auto written = write_all(out_fd, buffer.data(), static_cast<std::size_t>(n)); !written) {
      write_error = written.error();
      // Nobody reads the pipe after this, so the child is stopped first; it could otherwise block
      // on a full pipe and the wait would not return.
      process.terminate();
      break;
    }
  }
  ExitStatus status = process.wait();
  std::string tail = errors.finish();
  if (!write_error.empty()) return fail("could not write the decoded sound: " + write_error);
  if (status.success()) return SoundOutcome::decoded;
  if (auto format = refused_format(tail))
    return fail(format->empty() ? std::string("the file's format is not one this program reads")
                                : "the file's format (" + *format + ") is not one this program reads");
  if (tail.find(kNoStream) != std::string::npos) return SoundOutcome::no_sound;
  return fail("could not decode the sound: " + (tail.empty() ? format_exit_status(status) : last_line(tail)));
}

}  // namespace mirolune::shell
