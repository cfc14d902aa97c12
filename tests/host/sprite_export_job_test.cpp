// The sprite export job commands and the worker, with fake encoders and with the real one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "export_fixtures.h"
#include "lib/host.h"
#include "platform/platform.h"
#include "sprite_export/compositor.h"
#include "sprite_export/sprite_job.h"
#include "sprite_export/sprite_worker.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::TempDir;

using TestHost = testing::ExportTestHost;

// A 4 x 2 job of `frames` frames with one sprite that has an idle image only, or no sprites.
Json job_args(const fs::path& output, std::uint32_t frames, std::size_t sprites, std::uint32_t idle_len = 0) {
  Json list = Json::array();
  for (std::size_t i = 0; i < sprites; ++i)
    list.push_back(Json{{"x", 0},
                        {"bmpWidth", 1},
                        {"bmpHeight", 1},
                        {"padPx", 0},
                        {"idleLen", idle_len},
                        {"baseLen", 0},
                        {"activeLen", 0}});
  return Json{{"width", 4},
              {"height", 2},
              {"fps", 10},
              {"totalFrames", frames},
              {"sprites", list},
              {"bgImagePath", "/nonexistent/bg.png"},
              {"outputPath", output.string()}};
}

Bytes blank_upload(std::uint32_t frames) { return Bytes(10 * std::size_t(frames), 0); }

Result<Answer> begin(Host& host, const Json& args) { return call(host, "sprite_export_begin", Json{{"args", args}}); }

TEST(SpriteExportJob, CollectingLifecycle) {
  TestHost t;
  auto out = t.dir / "out" / "video.mp4";
  EXPECT_EQ(call(t.host, "sprite_export_upload", blank_upload(1)).error(), "sprite export not begun");
  EXPECT_EQ(call(t.host, "sprite_export_run", Json::object()).error(), "sprite export not begun");
  EXPECT_TRUE(call(t.host, "sprite_export_cancel", Json::object()).ok());

  ASSERT_TRUE(begin(t.host, job_args(out, 1, 2)).ok());
  EXPECT_TRUE(fs::is_directory(t.dir / "out"));
  EXPECT_EQ(call(t.host, "sprite_export_upload", Json::object()).error(), "expected raw sprite bytes");
  EXPECT_EQ(call(t.host, "sprite_export_upload", Bytes(3)).error(), "sprite 0: expected 10 bytes, got 3");
  ASSERT_TRUE(call(t.host, "sprite_export_upload", blank_upload(1)).ok());  // the refused upload consumed nothing
  EXPECT_EQ(call(t.host, "sprite_export_run", Json::object()).error(), "not all sprites uploaded");

  // A second begin discards the first job: the next upload is sprite 0 of the new one.
  ASSERT_TRUE(begin(t.host, job_args(out, 2, 1)).ok());
  EXPECT_EQ(call(t.host, "sprite_export_upload", blank_upload(1)).error(), "sprite 0: expected 20 bytes, got 10");
  ASSERT_TRUE(call(t.host, "sprite_export_upload", blank_upload(2)).ok());
  EXPECT_EQ(call(t.host, "sprite_export_upload", blank_upload(2)).error(), "more sprites than declared");

  // A begin whose folder cannot be made leaves the collecting job as it was.
  testing::write_file(t.dir / "plain", "");
  EXPECT_EQ(begin(t.host, job_args(t.dir / "plain" / "v.mp4", 1, 0)).error(),
            "failed to create output directory: Not a directory (os error 20)");
  EXPECT_EQ(call(t.host, "sprite_export_upload", blank_upload(2)).error(), "more sprites than declared");

  EXPECT_TRUE(call(t.host, "sprite_export_cancel", Json::object()).ok());
  EXPECT_FALSE(t.has_sprite_job());
  EXPECT_EQ(call(t.host, "sprite_export_run", Json::object()).error(), "sprite export not begun");
}

TEST(SpriteExportJob, BeginChecksTheFrameFormat) {
  TestHost t;
  Json args = job_args(t.dir / "v.mp4", 1, 0);
  args["width"] = 0;
  EXPECT_EQ(begin(t.host, args).error(), "invalid frame size: 0x2");
  args["width"] = 4;
  args["fps"] = 0;
  EXPECT_EQ(begin(t.host, args).error(), "invalid frame rate: 0");
  args.erase("outputPath");
  EXPECT_EQ(begin(t.host, args).error(),
            "invalid args `args` for command `sprite_export_begin`: missing field `outputPath`");
  EXPECT_FALSE(t.has_sprite_job());
}

TEST(SpriteExportJob, RunningJobRefusesAndCancelEndsIt) {
  testing::FakeEncoderHost t("ffmpeg_hang.sh");
  auto out = t.dir / "video.mp4";
  // 5000 frames of 32 bytes overfill the pipe: the worker is blocked writing when the cancel comes.
  ASSERT_TRUE(begin(t.host, job_args(out, 5000, 0)).ok());
  ASSERT_TRUE(call(t.host, "sprite_export_run", Json::object()).ok());

  EXPECT_EQ(begin(t.host, job_args(out, 1, 0)).error(), "an export is already running");
  EXPECT_EQ(call(t.host, "sprite_export_run", Json::object()).error(), "an export is already running");
  EXPECT_EQ(call(t.host, "sprite_export_upload", blank_upload(1)).error(), "more sprites than declared");

  // Wait until the hanging encoder has made its output, then cancel.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(out));
  EXPECT_TRUE(call(t.host, "sprite_export_cancel", Json::object()).ok());
  auto last = t.final_event();
  EXPECT_EQ(last.name, "export://cancelled");
  EXPECT_FALSE(last.payload);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(t.has_sprite_job());
  EXPECT_TRUE(begin(t.host, job_args(out, 1, 0)).ok());
}

TEST(SpriteExportJob, ClosingTheWindowStopsTheEncoderAndDeletesThePartialOutput) {
  testing::FakeEncoderHost t("ffmpeg_hang.sh");
  auto out = t.dir / "video.mp4";
  ASSERT_TRUE(begin(t.host, job_args(out, 1000, 0)).ok());
  ASSERT_TRUE(call(t.host, "sprite_export_run", Json::object()).ok());
  // 1000 frames fit in the pipe: the worker is waiting for the encoder to end when the window closes.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  t.host.shutdown();
  EXPECT_FALSE(t.has_sprite_job());  // the hook waited for the worker
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(t.final_event().name, "export://cancelled");
}

struct WorkerCase {
  const char* name;
  const char* fake;  // nullptr: an empty executable folder
  Json changes;      // applied to a two-frame job with a background image
  const char* event;
  const char* payload;
  bool output_left;  // the output path holds a file after the job (one was there before it)
};

TEST(SpriteExportWorker, Outcomes) {
  const WorkerCase cases[] = {
      {"encoder fails", "ffmpeg_fail.sh", Json::object(), "export://error",
       "ffmpeg exited with exit code: 1: boom: encoder exploded", false},
      {"encoder floods its error output", "ffmpeg_flood.sh", {{"totalFrames", 400}}, "export://done", nullptr, true},
      // 40000 frames of 32 bytes cannot sit in the pipe of an encoder that quits silently: the write failure wins
      // over the exit status, followed by the (empty) error output.
      {"encoder quits without reading",
       "ffmpeg_quit.sh",
       {{"totalFrames", 40000}},
       "export://error",
       "frame pipe write failed: Broken pipe (os error 32): ",
       false},
      {"no encoder", nullptr, Json::object(), "export://error",
       "failed to start ffmpeg: No such file or directory (os error 2)", true},
      {"no background", "ffmpeg_log.sh", {{"bgImagePath", nullptr}}, "export://error", "no background input", true},
      {"unknown alpha codec",
       "ffmpeg_log.sh",
       {{"alpha", true}, {"alphaCodec", "vp9"}},
       "export://error",
       "unknown alpha codec: vp9",
       true},
      {"alpha encoder missing",
       "ffmpeg_log.sh",
       {{"alpha", true}, {"alphaCodec", "qtrle"}},
       "export://error",
       "alpha encoder 'qtrle' is not available in the bundled ffmpeg",
       true},
  };
  for (const auto& c : cases) {
    TempDir bin;
    if (c.fake) testing::install_fake_ffmpeg(bin.path(), c.fake);
    TestHost t(bin.path());
    auto out = t.dir / "video.mp4";
    testing::write_file(out, "the user's earlier file");
    Json args = job_args(out, 2, 0);
    args.update(c.changes);
    ASSERT_TRUE(begin(t.host, args).ok()) << c.name;
    ASSERT_TRUE(call(t.host, "sprite_export_run", Json::object()).ok()) << c.name;
    auto last = t.final_event();
    EXPECT_EQ(last.name, c.event) << c.name;
    if (c.payload) {
      EXPECT_EQ(last.payload, Json(c.payload)) << c.name;
    }
    EXPECT_EQ(fs::exists(out), c.output_left) << c.name;
    EXPECT_FALSE(t.has_sprite_job()) << c.name;
  }
}

TEST(SpriteExportWorker, ProbesHardwareEncodersInOrderThenFallsBackToLibx264) {
  testing::FakeEncoderHost t("ffmpeg_log.sh");
  auto out = t.dir / "video.mp4";
  ASSERT_TRUE(begin(t.host, job_args(out, 3, 0)).ok());
  ASSERT_TRUE(call(t.host, "sprite_export_run", Json::object()).ok());
  EXPECT_EQ(t.final_event().name, "export://done");
  EXPECT_EQ(t.progress(), (std::vector<int>{0}));
  EXPECT_EQ(testing::read_file(out).size(), 3u * 4 * 2 * 4);  // the raw frames the fake copied

  std::string log = testing::read_file(t.bin / "calls.log");
  // T as the host reads it: the CPUs this process may run on, not the machine's.
  const std::string t_text = std::to_string(thread_count(platform::available_parallelism()));
  const std::string probe = "-hide_banner -loglevel error -f lavfi -i color=black:s=256x256:d=0.2 -frames:v 3 -c:v ";
  EXPECT_EQ(log, probe + "h264_nvenc -f null -\n" + probe + "h264_qsv -f null -\n" + probe +
                     "h264_amf -f null -\n"
                     "-hide_banner -loglevel error -y -loop 1 -i /nonexistent/bg.png -f rawvideo -pix_fmt rgba -s 4x2 "
                     "-r 10 -i pipe:0 -filter_complex_threads " +
                     t_text +
                     " -filter_complex [0:v]fps=10[bg];[bg][1:v]overlay=format=auto,format=yuv420p[v] -map [v] "
                     "-c:v libx264 -preset fast -crf 18 -threads " +
                     t_text + " -t 0.3 -movflags +faststart " + out.string() + "\n");
}

TEST(SpriteExportWorker, HardwareEncoderThatProbesWellIsTakenWithoutThreads) {
  testing::FakeEncoderHost t("ffmpeg_log.sh");
  testing::write_file(t.bin / "probe_ok", "");
  ASSERT_TRUE(begin(t.host, job_args(t.dir / "v.mp4", 1, 0)).ok());
  ASSERT_TRUE(call(t.host, "sprite_export_run", Json::object()).ok());
  EXPECT_EQ(t.final_event().name, "export://done");
  std::string log = testing::read_file(t.bin / "calls.log");
  EXPECT_NE(log.find("-c:v h264_nvenc -preset p5 -cq 19 -b:v 0 -t 0.1 -movflags"), std::string::npos) << log;
  EXPECT_EQ(log.find("h264_qsv"), std::string::npos);
}

TEST(SpriteExportWorker, ProbeThatHangsCountsAsFailed) {
  TempDir bin;
  testing::write_file(bin / "ffmpeg", "#!/bin/sh\nexec sleep 600\n");
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(run_probe(bin / "ffmpeg", hardware_probe_args("h264_nvenc"), std::chrono::milliseconds(200)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace mirolune
