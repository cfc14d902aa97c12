// Faults from outside the program: the encoder killed in the middle of an export, and a disk that fills up
// (a file-size limit on the process, with SIGXFSZ ignored so writes fail with EFBIG instead of killing it).
// Each must end in one clear failure, leave no partial file behind, and leave the host ready for the next job.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "export_fixtures.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::TempDir;

// An "ffmpeg" that notes its process id and arguments in `log`, then becomes the real encoder (same pid).
struct LoggingEncoder {
  TempDir bin;
  // Built from `bin`, so it must stay declared after it: members are initialised in declaration
  // order.
  fs::path log = bin / "calls.log";
  LoggingEncoder() {
    // Resolves the build's link to the real file, and throws if there is no encoder there.
    fs::path real = fs::canonical(testing::build_dir() / "ffmpeg");
    // `$$` is the shell's own pid, which exec keeps, so the logged number is the encoder's. `$*`
    // puts the arguments on one line for the search in wait_for_run, while `"$@"` passes them on
    // unchanged. Both paths stand in single quotes, so they must not contain one.
    testing::write_file(bin / "ffmpeg",
                        "#!/bin/sh\necho \"$$ $*\" >> '" + log.string() + "'\nexec '" + real.string() + "' \"$@\"\n");
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  }
  // The pid of the encoder run that writes `output`, once it has started.
  pid_t wait_for_run(const fs::path& output) const {
    // The encoder probes run first; on a loaded machine they take a while.
    for (int i = 0; i < 12000; ++i) {
      // Opened afresh in every round, because other processes append to the log. A log that does
      // not exist yet simply yields no lines.
      std::ifstream in(log);
      std::string line;
      // The pid leads the line and stol stops at the first non-digit, so `4321 -y out.mp4` gives
      // 4321. Runs that do not name the output, such as probes, are passed over.
      while (std::getline(in, line))
        if (line.find(output.string()) != std::string::npos) return static_cast<pid_t>(std::stol(line));
      // 12000 rounds of 10 ms give the encoder at least two minutes.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the encoder never started for " << output;
    return 0;
  }
};

// Builds the body and fills `meta` with the PNG lengths that describe it, so the two must be used
// together. The base picture is left empty, with length 0. Each frame adds 10 bytes after the
// pictures: one for state, four each for y and fillX, one for alpha.
Bytes sprite_body(std::uint32_t w, std::uint32_t h, std::uint32_t frames, Json& meta) {
  Bytes idle = testing::rgba_png(w, h, testing::solid_pixels(w, h, 255, 255, 255, 255));
  Bytes active = testing::rgba_png(w, h, testing::solid_pixels(w, h, 40, 220, 150, 255));
  testing::SpriteChannels ch;
  for (std::uint32_t f = 0; f < frames; ++f) {
    ch.state.push_back(2);
    ch.y.push_back(10.0f);
    // The remainder keeps the fill position within 0 to w - 1, so it sweeps across the sprite and
    // starts again.
    ch.fillX.push_back(float(f % w));
    ch.alpha.push_back(255);
  }
  meta = testing::sprite_meta(8, w, h, 0, idle, Bytes{}, active);
  return testing::upload_body(idle, Bytes{}, active, ch);
}

// A dark background picture of w x h in `folder`, as the page uploads one.
fs::path background_png(const fs::path& folder, std::uint32_t w, std::uint32_t h) {
  Bytes png = testing::rgba_png(w, h, testing::solid_pixels(w, h, 20, 20, 60, 255));
  auto path = folder / "mirolune_bg.png";
  testing::write_file(path, std::string(png.begin(), png.end()));
  return path;
}

// Begins, uploads and runs one sprite export of `frames` frames at w x h into `out`.
void start_sprite_export(Host& host, const fs::path& out, std::uint32_t w, std::uint32_t h, std::uint32_t frames) {
  Json meta;
  // Must run before `args` is built, since it fills `meta`. A 640 x 360 video gets a sprite of 320
  // x 90.
  Bytes body = sprite_body(w / 2, h / 4, frames, meta);
  Json args = {{"width", w},
               {"height", h},
               {"fps", 30},
               {"totalFrames", frames},
               {"sprites", {meta}},
               {"bgImagePath", background_png(out.parent_path(), w, h).string()},
               {"outputPath", out.string()}};
  // Begin, upload and run have to come in this order. A failed assertion here leaves only this
  // helper, not the test that called it.
  ASSERT_TRUE(call(host, "sprite_export_begin", Json{{"args", args}}).ok());
  ASSERT_TRUE(call(host, "sprite_export_upload", body).ok());
  ASSERT_TRUE(call(host, "sprite_export_run", Json::object()).ok());
}

// Keeps the names of everything but progress, in order, so one comparison checks both which final
// event came and that it came once.
std::vector<std::string> final_events(const testing::RecordingEvents& events) {
  std::vector<std::string> out;
  for (const auto& e : events.events())
    if (e.name != "export://progress") out.push_back(e.name);
  return out;
}

TEST(FaultInjection, SpriteExportWhoseEncoderIsKilledFailsOnceAndTheNextExportsWork) {
  LoggingEncoder encoder;
  testing::ExportTestHost t(encoder.bin.path());
  auto out = t.dir / "killed.mp4";
  // 3000 frames at 30 per second make 100 seconds of video, which leaves the encoder plenty to do
  // when the kill arrives.
  start_sprite_export(t.host, out, 640, 360, 3000);
  pid_t pid = encoder.wait_for_run(out);
  // A pid of 0 would make kill signal the test's own process group, so the test stops here if the
  // encoder was never seen.
  ASSERT_GT(pid, 0);
  // The log line is written before the shell becomes the encoder, so this pause gives it time to
  // start and take in frames.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // The failure is reported from a background job, so events and files are looked at only once the
  // host is idle.
  ASSERT_TRUE(t.host.jobs().wait_idle(std::chrono::seconds(60)));

  EXPECT_EQ(final_events(t.events), std::vector<std::string>{"export://error"});
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(t.has_sprite_job());

  for (int i = 0; i < 10; ++i) {
    // Each round uses a new host but the same process, so anything the killed export left behind
    // process-wide would show up here.
    testing::ExportTestHost next(encoder.bin.path());
    auto ok = next.dir / ("after-" + std::to_string(i) + ".mp4");
    start_sprite_export(next.host, ok, 64, 48, 3);
    ASSERT_EQ(next.final_event().name, "export://done") << i;
    EXPECT_TRUE(fs::exists(ok)) << i;
  }
}

Json frame_args(const fs::path& out, std::uint32_t w, std::uint32_t h) {
  return Json{{"width", w}, {"height", h}, {"fps", 30}, {"outputPath", out.string()}};
}

// Pushes one frame, waiting while the queue is full; the answer is the push's failure text, or empty.
std::string push_frame(Host& host, const Bytes& frame) {
  for (int i = 0; i < 3000; ++i) {
    auto r = call(host, "export_push_frame", frame);
    if (!r.ok()) return r.error();
    // Only a JSON true means the frame was queued. Any other successful answer leads to the same
    // frame being offered again after 5 ms, for at least 15 seconds in all.
    if (r->json == Json(true)) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "the frame was never queued";
}

TEST(FaultInjection, FrameExportWhoseEncoderIsKilledFailsAndTheNextExportsWork) {
  LoggingEncoder encoder;
  testing::ExportTestHost t(encoder.bin.path());
  auto out = t.dir / "killed.mp4";
  const std::uint32_t w = 320, h = 180;
  // Four bytes per pixel: 320 * 180 * 4 = 230400 bytes, all set to 90. The cast makes the product
  // a size_t from the start.
  const Bytes frame(std::size_t(w) * h * 4, 90);
  ASSERT_TRUE(call(t.host, "export_start", frame_args(out, w, h)).ok());
  for (int i = 0; i < 10; ++i) ASSERT_EQ(push_frame(t.host, frame), "");
  ASSERT_EQ(::kill(encoder.wait_for_run(out), SIGKILL), 0);

  std::string failure;
  // Frames may still be queued for a while after the kill, so pushing goes on until one is
  // refused.
  for (int i = 0; i < 2000 && failure.empty(); ++i) failure = push_frame(t.host, frame);
  EXPECT_FALSE(failure.empty());
  // Finishing has to report the failure and also release the session, otherwise the exports below
  // could not start on this same host.
  auto finished = call(t.host, "export_finish", Json::object());
  EXPECT_FALSE(finished.ok());
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(t.has_export_session());

  for (int i = 0; i < 10; ++i) {
    auto ok = t.dir / ("after-" + std::to_string(i) + ".mp4");
    ASSERT_TRUE(call(t.host, "export_start", frame_args(ok, 64, 48)).ok()) << i;
    // Three frames of 64 * 48 * 4 = 12288 bytes, filled with 0, 40 and 80.
    for (int f = 0; f < 3; ++f) ASSERT_EQ(push_frame(t.host, Bytes(64 * 48 * 4, std::uint8_t(f * 40))), "") << i;
    ASSERT_TRUE(call(t.host, "export_finish", Json::object()).ok()) << i;
    EXPECT_GT(fs::file_size(ok), 0u) << i;
  }
}

// mirolune-hostctl with a file-size limit of `bytes`: writes past it fail with "File too large".
std::vector<Json> hostctl_with_size_limit(std::uint64_t bytes, const std::vector<Json>& input,
                                          const std::vector<std::string>& options) {
  std::string text;
  for (const auto& line : input) text += line.dump() + "\n";
  // An ignored signal stays ignored across exec, so the trap set in the shell also holds for the
  // program it becomes. The `sh` argument fills `$0`, which leaves the program and its options as
  // `"$@"`.
  std::vector<std::string> args = {"-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(bytes) + " -- \"$@\"",
                                   "sh", MIROLUNE_HOSTCTL};
  args.insert(args.end(), options.begin(), options.end());
  std::string all = testing::run_program("/bin/sh", args, text).out;
  std::vector<Json> out;
  std::istringstream lines(all);
  // Every non-empty output line must be JSON, as the parser throws on anything else.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(Json::parse(line));
  return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to make comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FaultInjection, FullDiskKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  auto folder = dir / "docs";
  fs::create_directories(folder);
  auto target = folder / "song.lrc";
  testing::write_file(target, "[00:01.00]the old lyrics\n");
  // The new text is 65536 bytes against a limit of 4096, so the write cannot complete. The old
  // file is far below the limit and was written by the test itself, which has no limit.
  auto lines =
      hostctl_with_size_limit(4096,
                              {Json{{"id", 1},
                                    {"cmd", "write_text_file"},
                                    {"args", {{"path", target.string()}, {"contents", std::string(64 * 1024, 'x')}}}}},
                              {"--temp", dir.path().string(), "--app-data", (dir / "data").string(), "--no-setup"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["ok"], false);
  EXPECT_NE(lines[0]["error"].get<std::string>().find("File too large"), std::string::npos) << lines[0].dump();
  EXPECT_EQ(testing::read_file(target), "[00:01.00]the old lyrics\n");
  // Listing the whole folder catches a leftover file under any name.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"song.lrc"});
}

TEST(FaultInjection, FullDiskFailsAFontImportCleanly) {
  TempDir dir;
  auto font = dir / "Big Font.ttf";
  // Four times the 64 KiB limit below, so the copy must fail partway.
  testing::write_file(font, std::string(256 * 1024, 'f'));
  auto data = dir / "data";
  auto lines = hostctl_with_size_limit(
      64 * 1024, {Json{{"id", 1}, {"cmd", "import_custom_font"}, {"args", {{"sourcePath", font.string()}}}}},
      {"--temp", dir.path().string(), "--app-data", data.string(), "--no-setup"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["ok"], false) << lines[0].dump();
  // The fonts folder need not exist after a failure, but if it does, no partial copy may remain in
  // it.
  if (fs::exists(data / "fonts")) EXPECT_TRUE(names_in(data / "fonts").empty());
}

TEST(FaultInjection, FullDiskEndsASpriteExportWithAnErrorAndDeletesItsOutput) {
  TempDir dir;
  Json meta;
  Bytes body = sprite_body(160, 45, 600, meta);
  // Raw bytes cannot travel inside a JSON line, so the upload is saved to a file and named by
  // `rawFile` below.
  testing::write_file(dir / "sprite.bin", std::string(body.begin(), body.end()));
  auto out = dir / "videos" / "karaoke.mp4";
  Json args = {{"width", 320},
               {"height", 180},
               {"fps", 30},
               {"totalFrames", 600},
               {"sprites", {meta}},
               {"bgImagePath", background_png(dir.path(), 320, 180).string()},
               {"outputPath", out.string()}};
  // Resource limits and ignored signals pass to child processes, so the encoder that writes the
  // video is held to 4096 bytes as well.
  auto lines = hostctl_with_size_limit(
      4096,
      {
          Json{{"id", 1}, {"cmd", "sprite_export_begin"}, {"args", {{"args", args}}}},
          Json{{"id", 2}, {"cmd", "sprite_export_upload"}, {"rawFile", (dir / "sprite.bin").string()}},
          Json{{"id", 3}, {"cmd", "sprite_export_run"}},
      },
      {"--temp", dir.path().string(), "--app-data", (dir / "data").string(), "--exe-dir", testing::build_dir().string(),
       "--no-setup"});
  ASSERT_FALSE(lines.empty());
  std::vector<std::string> finals;
  // Answers and events share one output stream. Only lines with an `event` key count here, and
  // progress is dropped, so exactly one error must remain.
  for (const auto& line : lines)
    if (line.contains("event") && line["event"] != "export://progress") finals.push_back(line["event"]);
  EXPECT_EQ(finals, std::vector<std::string>{"export://error"});
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace mirolune
