// The frame-streaming export and the temporary upload files.
#include "export/frame_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "export/temp_files.h"
#include "export_fixtures.h"
#include "lib/host.h"
#include "lib/threads.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::TempDir;

using TestHost = testing::ExportTestHost;

// The default size gives frames of 4 * 2 * 4 = 32 bytes, which is why tests using it push
// Bytes(32). Tests of negative or fractional sizes build their JSON by hand, as these parameters
// cannot hold such values.
Json start_args(const fs::path& output, std::uint32_t w = 4, std::uint32_t h = 2) {
  return Json{{"width", w}, {"height", h}, {"fps", 10}, {"outputPath", output.string()}};
}

// Pushes a frame, retrying while the queue is full, as the page does.
Result<Answer> push_until_queued(Host& host, const Bytes& frame) {
  // Gives up after about 20 seconds (2000 waits of 10 ms), so a stuck writer fails the test
  // instead of hanging it.
  for (int i = 0; i < 2000; ++i) {
    auto r = call(host, "export_push_frame", frame);
    // Only the answer false is retried. An error ends the loop at once and goes to the caller.
    if (!r.ok() || r->json == Json(true)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fail("test: the frame was never queued");
}

// The struct starts zeroed, so a failed stat yields mode 0, which cannot pass for the expected
// 0600.
int mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(FrameExport, RealEncoderWritesTheFrames) {
  TestHost t(testing::build_dir());
  auto out = t.dir / "made" / "video.mp4";
  // The folder "made" does not exist yet: export_start has to create it before the encoder can
  // open its output there.
  ASSERT_TRUE(call(t.host, "export_start", start_args(out, 16, 16)).ok());
  EXPECT_EQ(call(t.host, "export_start", start_args(out, 16, 16)).error(), "an export is already running");
  for (std::uint8_t i = 0; i < 5; ++i) {
    // A frame is four bytes per pixel, 16 * 16 * 4 = 1024 here. The fill runs from 0 to 160 in
    // steps of 40.
    auto r = push_until_queued(t.host, Bytes(16 * 16 * 4, static_cast<std::uint8_t>(40 * i)));
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // A frame of the wrong size is refused without ending the export: the finish below still
  // succeeds and the count stays at five.
  auto wrong = call(t.host, "export_push_frame", Bytes(100));
  EXPECT_EQ(wrong.error(), "frame: expected 1024 bytes, got 100");
  ASSERT_TRUE(call(t.host, "export_finish", Json::object()).ok());
  EXPECT_FALSE(t.has_export_session());
  // ffprobe decodes the stream and counts, so this shows that finish waited for every queued frame
  // and for a complete file.
  EXPECT_EQ(testing::run_tool(testing::ffprobe_path(), {"-v", "error", "-count_frames", "-show_entries",
                                                        "stream=nb_read_frames", "-of", "csv=p=0", out.string()}),
            "5\n");
}

TEST(FrameExport, ThreadStartFailuresBecomeTheStartsRejection) {
  // The encoder's error reader is the first thread export_start starts, the frame writer the second.
  TestHost t(testing::build_dir());
  auto out = t.dir / "video.mp4";
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    // Arms a failure for the nth thread start from here on. With 2, the encoder and its error
    // reader are already running when the writer fails to start, so export_start has to take both
    // down again.
    fail_thread_start(nth);
    EXPECT_EQ(call(t.host, "export_start", start_args(out, 16, 16)).error(),
              "failed to start a thread: Resource temporarily unavailable (os error 11)");
    EXPECT_FALSE(t.has_export_session());
    EXPECT_FALSE(fs::exists(out));
  }
  // Nothing is left over: the next export runs.
  ASSERT_TRUE(call(t.host, "export_start", start_args(out, 16, 16)).ok());
  ASSERT_TRUE(push_until_queued(t.host, Bytes(16 * 16 * 4, 7)).ok());
  ASSERT_TRUE(call(t.host, "export_finish", Json::object()).ok());
  EXPECT_TRUE(fs::exists(out));
}
TEST(FrameExport, CommandsWithoutASession) {
  TestHost t(testing::build_dir());
  EXPECT_EQ(call(t.host, "export_push_frame", Bytes(32)).error(), "no export in progress");
  // The kind of body is checked before the session, so this answer differs from the one above
  // although no export is running.
  EXPECT_EQ(call(t.host, "export_push_frame", Json::object()).error(), "expected raw frame bytes");
  EXPECT_EQ(call(t.host, "export_finish", Json::object()).error(), "no export in progress");
  // Cancelling with nothing to cancel succeeds, so the caller need not know whether a session
  // exists.
  EXPECT_TRUE(call(t.host, "export_cancel", Json::object()).ok());
  EXPECT_EQ(
      call(t.host, "export_start", Json{{"width", -2}, {"height", 2}, {"fps", 10}, {"outputPath", "o.mp4"}}).error(),
      "invalid args `width` for command `export_start`: invalid value: integer `-2`, expected u32");
  EXPECT_EQ(
      call(t.host, "export_start", Json{{"width", 1.5}, {"height", 2}, {"fps", 10}, {"outputPath", "o.mp4"}}).error(),
      "invalid args `width` for command `export_start`: invalid type: floating point `1.5`, expected u32");
  // 16385 is a valid u32, so this refusal comes from the frame size check and not from reading the
  // arguments.
  EXPECT_EQ(call(t.host, "export_start", start_args(t.dir / "o.mp4", 16385, 2)).error(), "invalid frame size: 16385x2");
  EXPECT_FALSE(t.has_export_session());
}

TEST(FrameExport, AudioPathAbsentOrNullMeansNoAudio) {
  testing::FakeEncoderHost t("ffmpeg_log.sh");
  Json absent = start_args(t.dir / "a.mp4");
  Json null_audio = start_args(t.dir / "b.mp4");
  null_audio["audioPath"] = nullptr;
  // A missing key and an explicit null must behave alike. Neither run pushes a frame, and finish
  // still succeeds.
  for (const Json& args : {absent, null_audio}) {
    ASSERT_TRUE(call(t.host, "export_start", args).ok());
    ASSERT_TRUE(call(t.host, "export_finish", Json::object()).ok());
  }
  // "-c:a" picks an audio codec and "-shortest" ends the output with its shortest input. Both
  // belong to an audio track, so neither may appear in the logged command line.
  std::string log = testing::read_file(t.bin / "calls.log");
  EXPECT_EQ(log.find("-c:a"), std::string::npos) << log;
  EXPECT_EQ(log.find("-shortest"), std::string::npos) << log;
}

TEST(FrameExport, EncoderFailureDeletesTheOutputAndFreesTheSession) {
  testing::FakeEncoderHost t("ffmpeg_fail.sh");
  auto out = t.dir / "video.mp4";
  ASSERT_TRUE(call(t.host, "export_start", start_args(out)).ok());
  ASSERT_TRUE(push_until_queued(t.host, Bytes(32, 1)).ok());
  // The message joins the exit code with what the encoder printed on its error stream.
  EXPECT_EQ(call(t.host, "export_finish", Json::object()).error(),
            "ffmpeg exited with exit code: 1: boom: encoder exploded");
  EXPECT_FALSE(fs::exists(out));
  // The failed finish released the session; otherwise this would answer "an export is already
  // running".
  EXPECT_TRUE(call(t.host, "export_start", start_args(out)).ok());
}

// An encoder blocked on a full error pipe stops reading frames, and the export would then stall on
// both sides. The error stream therefore has to be drained while frames are being written.
TEST(FrameExport, TalkativeEncoderDoesNotStallTheFrames) {
  testing::FakeEncoderHost t("ffmpeg_flood.sh");
  auto out = t.dir / "video.mp4";
  ASSERT_TRUE(call(t.host, "export_start", start_args(out, 64, 64)).ok());
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(push_until_queued(t.host, Bytes(64 * 64 * 4, 7)).ok());
  ASSERT_TRUE(call(t.host, "export_finish", Json::object()).ok());
  // 20 frames of 16384 bytes make 327680 bytes, so a dropped or shortened frame would change the
  // size.
  EXPECT_EQ(fs::file_size(out), 20u * 64 * 64 * 4);
}

TEST(FrameExport, FullQueueAnswersFalseWithoutBlocking) {
  testing::FakeEncoderHost t("ffmpeg_hang.sh");
  auto out = t.dir / "video.mp4";
  // 2 MiB frames: the writer blocks inside the first one, which overfills the 1 MiB pipe.
  const Bytes frame(1024 * 512 * 4, 9);
  ASSERT_TRUE(call(t.host, "export_start", start_args(out, 1024, 512)).ok());
  ASSERT_EQ(call(t.host, "export_push_frame", frame)->json, Json(true));
  // This reference points into the running session and must not be used after the cancel below,
  // which destroys it.
  auto& queue = *t.host.export_session.process->frame_tx;
  // Waits up to 5 seconds until the writer has taken the first frame off the queue. Without this
  // the frame could still fill a slot, and one of the eight pushes below would be refused.
  for (int i = 0; i < 500 && queue.waiting() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int i = 0; i < 8; ++i) ASSERT_EQ(call(t.host, "export_push_frame", frame)->json, Json(true)) << i;
  // One frame is in the writer's hands and eight are waiting, so the tenth push finds no room. The
  // answer is a plain false and not an error, which tells the caller to try again.
  EXPECT_EQ(call(t.host, "export_push_frame", frame)->json, Json(false));
  EXPECT_EQ(queue.waiting(), 8u);

  // The writer is still stuck inside its write here, so cancel has to stop the encoder for that
  // thread to end.
  ASSERT_TRUE(call(t.host, "export_cancel", Json::object()).ok());
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(t.has_export_session());
}

TEST(FrameExport, PushAfterTheEncoderDiedFailsAndCancelCleansUp) {
  testing::FakeEncoderHost t("ffmpeg_quit.sh");
  auto out = t.dir / "video.mp4";
  ASSERT_TRUE(call(t.host, "export_start", start_args(out, 256, 256)).ok());
  // The test writes this file itself, so the later check for its removal has something to remove.
  testing::write_file(out, "partial");
  std::string error;
  // The encoder's death is noticed only when a write to it fails, so the first pushes may still be
  // accepted. The loop allows at least 2.5 seconds for the error to appear.
  for (int i = 0; i < 500 && error.empty(); ++i) {
    auto r = call(t.host, "export_push_frame", Bytes(256 * 256 * 4, 1));
    if (!r.ok()) error = r.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(error, "ffmpeg pipe closed unexpectedly");
  // A failed push leaves the session in place. It takes a cancel to release it and delete the
  // partial output.
  EXPECT_TRUE(t.has_export_session());
  ASSERT_TRUE(call(t.host, "export_cancel", Json::object()).ok());
  EXPECT_FALSE(fs::exists(out));
}

TEST(FrameExport, EncoderThatSucceedsWithoutReadingItsInputIsAFailure) {
  TempDir bin;
  // This encoder exits at once with code 0 and never reads a frame, so its exit code alone would
  // look like success.
  testing::write_file(bin / "ffmpeg", "#!/bin/sh\nexit 0\n");
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  TestHost t(bin.path());
  auto out = t.dir / "video.mp4";
  ASSERT_TRUE(call(t.host, "export_start", start_args(out, 256, 256)).ok());
  testing::write_file(out, "partial");
  // Frames of 256 KiB cannot all sit in the pipe: the writer's write fails once the encoder is gone.
  for (int i = 0; i < 3; ++i) {
    // Whether a push is already refused depends on timing, so an error only ends the loop. The
    // pause gives the encoder time to exit.
    auto r = call(t.host, "export_push_frame", Bytes(256 * 256 * 4, 1));
    if (!r.ok()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The writer's own error is reported although the exit code is 0. Getting error 32 back also
  // means that SIGPIPE did not end the process.
  EXPECT_EQ(call(t.host, "export_finish", Json::object()).error(),
            "frame pipe write failed: Broken pipe (os error 32)");
  EXPECT_FALSE(fs::exists(out));
}

TEST(FrameExport, ClosingTheWindowStopsTheEncoder) {
  testing::FakeEncoderHost t("ffmpeg_hang.sh");
  auto out = t.dir / "video.mp4";
  ASSERT_TRUE(call(t.host, "export_start", start_args(out)).ok());
  // The fake encoder creates the output some time after the start. Waiting for it makes the check
  // after shutdown prove a deletion, not merely that the file never existed.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(out));
  // Shutdown has the effect of a cancel: the session ends and the unfinished output is deleted.
  t.host.shutdown();
  EXPECT_FALSE(t.has_export_session());
  EXPECT_FALSE(fs::exists(out));
}

TEST(FrameExport, MissingEncoder) {
  TestHost t;  // no encoder in its executable folder
  // The output folder is created before the encoder is started, so error 2 here is about the
  // encoder program and not the output path.
  EXPECT_EQ(call(t.host, "export_start", start_args(t.dir / "new" / "v.mp4")).error(),
            "failed to start ffmpeg: No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_directory(t.dir / "new"));  // the created folder stays
  EXPECT_FALSE(t.has_export_session());
}

TEST(TempFiles, NamesAndUploads) {
  TestHost t;
  // The names bind to the members of t by position, so they depend on the order in which TestHost
  // declares them.
  auto& [dir, events, host] = t;
  // A hyphen, a space, a slash and a non-ASCII letter are each refused, while a dot is allowed, as
  // "bg.png" below shows.
  for (const char* bad : {"bg-video.bin", "bg video.bin", "../x", "a/b", "\xC3\xA9"}) {
    EXPECT_EQ(call(host, "export_temp_open", Json{{"name", bad}}).error(), "invalid temp file name") << bad;
  }
  EXPECT_EQ(call(host, "export_temp_chunk", Bytes{1}).error(), "no temp file open");
  EXPECT_EQ(call(host, "export_temp_close", Json::object()).error(), "no temp file open");

  ASSERT_TRUE(call(host, "export_temp_open", Json{{"name", "bg.png"}}).ok());
  ASSERT_TRUE(call(host, "export_temp_chunk", Bytes{'a', 'b'}).ok());
  ASSERT_TRUE(call(host, "export_temp_chunk", Bytes{}).ok());
  // A body of the wrong kind is refused but does not disturb the open upload, which still holds
  // "ab".
  EXPECT_EQ(call(host, "export_temp_chunk", Json::object()).error(), "expected raw chunk bytes");
  // Opening a second name without closing the first switches uploads: later chunks go to the new
  // file, and a single close leaves nothing open.
  ASSERT_TRUE(call(host, "export_temp_open", Json{{"name", "audio.wav"}}).ok());
  ASSERT_TRUE(call(host, "export_temp_chunk", Bytes{'w', 'a', 'v'}).ok());
  auto closed = call(host, "export_temp_close", Json::object());
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(closed->json, Json((dir / "mirolune_audio.wav").string()));
  EXPECT_EQ(call(host, "export_temp_close", Json::object()).error(), "no temp file open");
  EXPECT_EQ(testing::read_file(dir / "mirolune_bg.png"), "ab");  // the replaced file keeps its bytes
  EXPECT_EQ(testing::read_file(dir / "mirolune_audio.wav"), "wav");
  EXPECT_EQ(mode_of(dir / "mirolune_audio.wav"), 0600);

  // The empty name passes the check, so the file is called by the bare prefix "mirolune_".
  ASSERT_TRUE(call(host, "export_temp_open", Json{{"name", ""}}).ok());
  EXPECT_EQ(call(host, "export_temp_close", Json::object())->json, Json((dir / "mirolune_").string()));
}

TEST(TempFiles, LinksAreNotFollowedAndLooseModesAreTightened) {
  TestHost t;
  auto& [dir, events, host] = t;
  testing::write_file(dir / "victim", "keep");
  // The link sits exactly where the upload "bg.png" would be stored. Opening it has to fail, since
  // following it would truncate "victim".
  fs::create_symlink(dir / "victim", dir / "mirolune_bg.png");
  EXPECT_EQ(call(host, "export_temp_open", Json{{"name", "bg.png"}}).error(),
            "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(testing::read_file(dir / "victim"), "keep");

  testing::write_file(dir / "mirolune_audio.wav", "old");
  // The mode given when opening a file applies only if the file is created. This one exists with
  // 0777, so its mode has to be changed explicitly.
  fs::permissions(dir / "mirolune_audio.wav", fs::perms::all);
  ASSERT_TRUE(call(host, "export_temp_open", Json{{"name", "audio.wav"}}).ok());
  EXPECT_EQ(mode_of(dir / "mirolune_audio.wav"), 0600);
  EXPECT_EQ(fs::file_size(dir / "mirolune_audio.wav"), 0u);  // truncated

  // Writes the whole audio in one call under a fixed name. The "audio.wav" upload is still open at
  // this point, and the two do not interfere.
  auto written = call(host, "export_write_audio", Bytes{'R', 'I', 'F', 'F'});
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written->json, Json((dir / "mirolune_export_audio.wav").string()));
  EXPECT_EQ(testing::read_file(dir / "mirolune_export_audio.wav"), "RIFF");
  EXPECT_EQ(mode_of(dir / "mirolune_export_audio.wav"), 0600);
  EXPECT_EQ(call(host, "export_write_audio", Json::object()).error(), "expected raw audio bytes");
}

}  // namespace
}  // namespace mirolune
