// The sprite export worker: encoder choice, the encoder's command line, the batch loop and the final event.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sprite_export/sprite_job.h"
#include "sprite_export/sprite_records.h"

namespace mirolune {

class Host;

struct EncoderChoice {
  std::string name;
  std::vector<std::string> options;
  std::optional<std::string> pix_fmt;  // transparent output only
};

struct SpriteWorkerInput {
  BeginArgs args;
  std::vector<UploadedSprite> sprites;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<EncoderSlot> child;
  PageId page = 0;  // the page that ran the job, which its events are for
};

// Texts of the command line: `totalFrames` / `fps` as the shortest decimal without exponent ("12.5", "10"),
// a single-precision value the same way ("0.5"), and a trim offset with three decimals ("1.500").
std::string format_duration(double seconds);
std::string format_float(float value);
std::string format_trim(double seconds);

// The probe command lines.
std::vector<std::string> hardware_probe_args(const std::string& encoder);
std::vector<std::string> alpha_probe_args(const std::string& encoder, const std::string& pix_fmt);
// The alpha encoder of `alphaCodec`, or "unknown alpha codec: " + value.
Result<EncoderChoice> alpha_encoder(const std::optional<std::string>& codec);
// The options of a non-transparent encoder ("libx264", "h264_nvenc", ...).
EncoderChoice video_encoder(const std::string& name);

// The encoding process's arguments for `threads` threads. The background video, the user's own file, is opened
// only as one of the containers the program reads (export/user_media.h).
std::vector<std::string> sprite_encode_args(const BeginArgs& args, const EncoderChoice& encoder, unsigned threads);

// Runs a probe with no standard streams and a time limit; true when it exits with code 0 in time.
bool run_probe(const std::filesystem::path& ffmpeg, const std::vector<std::string>& args,
               std::chrono::milliseconds limit);
inline constexpr std::chrono::seconds kProbeTimeLimit{10};

// Starts the detached worker thread, which ends the job itself with exactly one final event. When the thread
// cannot be started the job is ended at once with "export://error".
void start_sprite_worker(Host& host, SpriteWorkerInput input);

}  // namespace mirolune
