// The encoder command lines of both export roads and the texts inside them.
#include <gtest/gtest.h>

#include "export/encoder_util.h"
#include "export/frame_export.h"
#include "export/user_media.h"
#include "sprite_export/sprite_worker.h"

namespace mirolune {
namespace {

using Args = std::vector<std::string>;

// The job the tests start from. Its length follows from frames and rate: 750 / 60 = 12.5 seconds,
// the number seen in -t and in the tpad filter.
BeginArgs hd_job() {
  BeginArgs a;
  a.width = 1920;
  a.height = 1080;
  a.fps = 60;
  a.totalFrames = 750;
  a.outputPath = "out.mp4";
  return a;
}

TEST(SpriteEncodeArgs, VideoBackgroundWithTrimAndAudio) {
  BeginArgs a = hd_job();
  a.bgVideoPath = "bg.bin";
  // With both backgrounds set the video wins, so this name must not appear in the command line.
  a.bgImagePath = "ignored.png";
  // The trim is written with three decimals, so 1.5 becomes "1.500". It stands before the
  // background's -i because ffmpeg applies an input option to the next input only; further on it
  // would cut the frames or the audio instead.
  a.bgTrimStartSec = 1.5;
  a.audioPath = "audio.wav";
  // Input order fixes the numbers in the filter and the maps: background 0, frames from the pipe
  // 1, audio 2, hence [1:v] and 2:a. The whitelists likewise stand before the background's -i,
  // which they limit. The background is scaled to cover the frame and then cropped, and tpad
  // repeats its last frame so that a short video still lasts to the end, where -t cuts the output.
  EXPECT_EQ(sprite_encode_args(a, video_encoder("libx264"), 7),
            (Args{"-hide_banner",
                  "-loglevel",
                  "error",
                  "-y",
                  "-ss",
                  "1.500",
                  "-protocol_whitelist",
                  "file",
                  "-format_whitelist",
                  std::string(kUserMediaFormats),
                  "-i",
                  "bg.bin",
                  "-f",
                  "rawvideo",
                  "-pix_fmt",
                  "rgba",
                  "-s",
                  "1920x1080",
                  "-r",
                  "60",
                  "-i",
                  "pipe:0",
                  "-i",
                  "audio.wav",
                  "-filter_complex_threads",
                  "7",
                  "-filter_complex",
                  "[0:v]scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,fps=60,tpad=stop_mode="
                  "clone:stop_duration=12.5[bg];[bg][1:v]overlay=format=auto,format=yuv420p[v]",
                  "-map",
                  "[v]",
                  "-map",
                  "2:a",
                  "-c:a",
                  "aac",
                  "-b:a",
                  "192k",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "fast",
                  "-crf",
                  "18",
                  "-threads",
                  "7",
                  "-t",
                  "12.5",
                  "-movflags",
                  "+faststart",
                  "out.mp4"}));
}

TEST(SpriteEncodeArgs, BrightnessTrimAndImageBackground) {
  struct Case {
    const char* name;
    float brightness;
    double trim;
    bool image;
    const char* filter;  // the -filter_complex value
    bool has_ss;
  };
  // A brightness of 0.999 already counts as full and adds no colour filter. A zero or negative
  // trim gives no -ss. An image takes neither setting: the row with brightness 0.5 and trim 3
  // yields only the frame rate filter.
  const Case cases[] = {
      {"brightness 0.5", 0.5f, 0, false,
       "[0:v]scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,fps=60,tpad=stop_mode=clone:stop_"
       "duration=10,colorchannelmixer=rr=0.5:gg=0.5:bb=0.5[bg];[bg][1:v]overlay=format=auto,format=yuv420p[v]",
       false},
      {"brightness 0.8, negative trim", 0.8f, -2, false,
       "[0:v]scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,fps=60,tpad=stop_mode=clone:stop_"
       "duration=10,colorchannelmixer=rr=0.8:gg=0.8:bb=0.8[bg];[bg][1:v]overlay=format=auto,format=yuv420p[v]",
       false},
      {"brightness 0.999", 0.999f, 0, false,
       "[0:v]scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,fps=60,tpad=stop_mode=clone:stop_"
       "duration=10[bg];[bg][1:v]overlay=format=auto,format=yuv420p[v]",
       false},
      {"image ignores brightness", 0.5f, 3, true, "[0:v]fps=60[bg];[bg][1:v]overlay=format=auto,format=yuv420p[v]",
       false},
  };
  for (const auto& c : cases) {
    BeginArgs a = hd_job();
    // 600 frames at 60 per second last 10 seconds, written as "10" without a decimal point.
    a.totalFrames = 600;
    a.bgBrightness = c.brightness;
    a.bgTrimStartSec = c.trim;
    if (c.image)
      a.bgImagePath = "bg.png";
    else
      a.bgVideoPath = "bg.bin";
    Args args = sprite_encode_args(a, video_encoder("libx264"), 3);
    auto at = std::find(args.begin(), args.end(), "-filter_complex");
    ASSERT_NE(at, args.end()) << c.name;
    // ffmpeg takes an option's value from the next argument, so the filter text is the one right
    // after its name.
    EXPECT_EQ(*(at + 1), c.filter) << c.name;
    EXPECT_EQ(std::find(args.begin(), args.end(), "-ss") != args.end(), c.has_ss) << c.name;
    if (c.image) {
      // The first four arguments are the general options, so the first input starts at index 4.
      // "-loop 1" repeats the still picture, which would otherwise supply a single frame.
      EXPECT_EQ(Args(args.begin() + 4, args.begin() + 8), (Args{"-loop", "1", "-i", "bg.png"}));
    }
    EXPECT_EQ(Args(args.end() - 4, args.end()), (Args{"10", "-movflags", "+faststart", "out.mp4"})) << c.name;
  }
}

TEST(SpriteEncodeArgs, TransparentOutput) {
  BeginArgs a = hd_job();
  a.alpha = true;
  a.bgVideoPath = "bg.bin";  // a transparent export has no background input at all
  a.audioPath = "audio.wav";
  a.outputPath = "out.mov";
  a.totalFrames = 90;
  auto qtrle = alpha_encoder(std::string("qtrle"));
  ASSERT_TRUE(qtrle.ok());
  // Without a background the pipe becomes input 0 and the audio input 1, so the maps change to 0:v
  // and 1:a. There is no filter that would flatten the picture, and the output pixel format has an
  // alpha channel. 90 frames at 60 per second give 1.5 seconds.
  EXPECT_EQ(sprite_encode_args(a, *qtrle, 7),
            (Args{"-hide_banner", "-loglevel", "error",    "-y",   "-f",   "rawvideo", "-pix_fmt", "rgba",
                  "-s",           "1920x1080", "-r",       "60",   "-i",   "pipe:0",   "-i",       "audio.wav",
                  "-map",         "0:v",       "-map",     "1:a",  "-c:a", "aac",      "-b:a",     "192k",
                  "-c:v",         "qtrle",     "-pix_fmt", "argb", "-t",   "1.5",      "out.mov"}));
  a.audioPath.reset();
  // No codec named means ProRes. With the audio gone, its input, its map and its codec options all
  // have to disappear together, or ffmpeg would be told to map an input that it does not have.
  auto prores = alpha_encoder(std::nullopt);
  ASSERT_TRUE(prores.ok());
  EXPECT_EQ(sprite_encode_args(a, *prores, 7),
            (Args{"-hide_banner", "-loglevel", "error",     "-y",        "-f",         "rawvideo", "-pix_fmt",
                  "rgba",         "-s",        "1920x1080", "-r",        "60",         "-i",       "pipe:0",
                  "-map",         "0:v",       "-c:v",      "prores_ks", "-profile:v", "4",        "-pix_fmt",
                  "yuva444p10le", "-t",        "1.5",       "out.mov"}));
  // The short name "prores" selects the encoder "prores_ks". Names are matched by exact case, so
  // "QTRLE" is refused.
  EXPECT_EQ(alpha_encoder(std::string("prores"))->name, "prores_ks");
  EXPECT_EQ(alpha_encoder(std::string("QTRLE")).error(), "unknown alpha codec: QTRLE");
  // The probe encodes one generated 64x64 frame and throws the result away, so it can try an
  // encoder without any input or output file.
  EXPECT_EQ(alpha_probe_args("qtrle", "argb"),
            (Args{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=black:s=64x64:d=0.1", "-frames:v",
                  "1", "-c:v", "qtrle", "-pix_fmt", "argb", "-f", "null", "-"}));
}

TEST(SpriteEncodeArgs, HardwareEncoderOptions) {
  BeginArgs a = hd_job();
  a.bgImagePath = "bg.png";
  // Each expected list ends with "-t", the option that follows the encoder's own. An extra option
  // slipped in between would shift it and fail the comparison.
  const std::pair<const char*, Args> cases[] = {
      {"h264_nvenc", {"-c:v", "h264_nvenc", "-preset", "p5", "-cq", "19", "-b:v", "0", "-t"}},
      {"h264_qsv", {"-c:v", "h264_qsv", "-global_quality", "20", "-t"}},
      {"h264_amf", {"-c:v", "h264_amf", "-quality", "balanced", "-t"}},
  };
  for (const auto& [name, expected] : cases) {
    Args args = sprite_encode_args(a, video_encoder(name), 7);
    auto at = std::find(args.begin(), args.end(), "-c:v");
    ASSERT_NE(at, args.end());
    EXPECT_EQ(Args(at, at + expected.size()), expected) << name;  // no "-threads" for a hardware encoder
  }
}

TEST(EncoderTexts, NumbersAndStatuses) {
  EXPECT_EQ(format_duration(750.0 / 60.0), "12.5");
  EXPECT_EQ(format_duration(600.0 / 60.0), "10");
  // Durations use the shortest digits that read back as the same double, and 1e21 is written out
  // in full instead of with an exponent.
  EXPECT_EQ(format_duration(1.0 / 3.0), "0.3333333333333333");
  EXPECT_EQ(format_duration(1e21), "1000000000000000000000");
  // The value is formatted as a float. Widened to double first, 0.8f would print as
  // 0.800000011920929.
  EXPECT_EQ(format_float(0.8f), "0.8");
  EXPECT_EQ(format_trim(1.5), "1.500");
  // Rounding is to the nearest thousandth, so half a millisecond becomes 0.001 and not 0.000.
  EXPECT_EQ(format_trim(0.0005), "0.001");

  // The fields are whether the process exited by itself, its exit code and its signal. The second
  // status is negative as an int; it is shown as 0xc0000005, while a small code such as 1 stays
  // decimal.
  ExitStatus one{true, 1, 0}, high{true, static_cast<int>(0xC0000005u), 0}, killed{false, -1, 9};
  EXPECT_EQ(format_exit_status(one), "exit code: 1");
  EXPECT_EQ(format_exit_status(high), "exit code: 0xc0000005");
  EXPECT_EQ(format_exit_status(killed), "signal: 9");
  EXPECT_EQ(format_ffmpeg_wait_error("No child processes (os error 10)"),
            "ffmpeg wait failed: No child processes (os error 10)");

  // The valid pair C3 A9 is kept. The stray FF and the C3 that lacks its second byte each turn
  // into one replacement character, written here as EF BF BD.
  EXPECT_EQ(utf8_lossy("ok \xC3\xA9 \xFF\xC3 end"), "ok \xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_EQ(trim_white_space("  boom\r\n\t"), "boom");
}

TEST(FrameExportArgs, WithAndWithoutAudio) {
  // This road is given no frame count, so there is no -t: without audio the output ends when the
  // pipe is closed.
  EXPECT_EQ(frame_export_args(1280, 720, 30, std::nullopt, "o.mp4"),
            (Args{"-hide_banner", "-loglevel", "error",      "-y",   "-f",   "rawvideo", "-pix_fmt",
                  "rgba",         "-s",        "1280x720",   "-r",   "30",   "-i",       "pipe:0",
                  "-c:v",         "libx264",   "-preset",    "fast", "-crf", "18",       "-pix_fmt",
                  "yuv420p",      "-movflags", "+faststart", "o.mp4"}));
  // Audio adds a second input, the aac options and -shortest, which ends the file with the shorter
  // of the two streams, so a long song does not run on past the last frame.
  EXPECT_EQ(frame_export_args(1280, 720, 30, std::string("a.wav"), "o.mp4"),
            (Args{"-hide_banner", "-loglevel", "error",   "-y",   "-f",        "rawvideo",  "-pix_fmt",   "rgba",
                  "-s",           "1280x720",  "-r",      "30",   "-i",        "pipe:0",    "-i",         "a.wav",
                  "-c:v",         "libx264",   "-preset", "fast", "-crf",      "18",        "-pix_fmt",   "yuv420p",
                  "-c:a",         "aac",       "-b:a",    "192k", "-shortest", "-movflags", "+faststart", "o.mp4"}));
}

}  // namespace
}  // namespace mirolune
