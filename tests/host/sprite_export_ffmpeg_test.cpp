// The sprite export with the real encoder: a lossless transparent round trip, a small MP4 job driven through
// mirolune-hostctl, and a background "video" that names other files of the user's.
#include <gtest/gtest.h>

#include <algorithm>

#include "export_fixtures.h"
#include "platform/child_process.h"
#include "sprite_export/compositor.h"
#include "tests/support/hostile_media.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using testing::run_tool;

// Runs whole sprite exports through the real ffmpeg and checks the files that come out. Sprites
// are generated as PNG images plus per-frame channels, announced in the begin command, uploaded in
// the same order and then run as a background job whose last event tells the outcome. One test
// decodes a lossless clip and compares it with frames composited directly, one drives the
// command-line host and probes the MP4, and one expects the encoder to refuse its background
// input. Begin, upload and run must come in that order, and output is examined only after the job
// has ended.
Bytes gradient(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
  Bytes px;
  // Over the 6 x 3 pixels used here the alpha runs from 60 to 60 + 150 + 40 = 250, so no pixel is
  // fully transparent or opaque. Colours may pass 255 and wrap in the cast, which is harmless
  // because they only need to differ.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      px.insert(px.end(), {std::uint8_t(seed + 40 * x), std::uint8_t(seed * 3 + 50 * y), std::uint8_t(200 - seed),
                           std::uint8_t(60 + 30 * x + 20 * y)});
  return px;
}

// The metadata goes into the begin command's sprite list and the body into the upload. Uploads
// carry no index, so they must follow the order of that list.
struct Sprite {
  Json meta;
  Bytes body;
};

// A sprite of 6 x 3 with all three images and channels that change every frame.
Sprite sweeping_sprite(std::int64_t x, std::uint32_t frames, std::uint8_t seed) {
  // The three images use different seeds, so drawing one in place of another changes the pixels.
  Bytes idle = testing::rgba_png(6, 3, gradient(6, 3, seed));
  Bytes base = testing::rgba_png(6, 3, gradient(6, 3, seed + 70));
  Bytes active = testing::rgba_png(6, 3, gradient(6, 3, seed + 140));
  testing::SpriteChannels ch;
  for (std::uint32_t f = 0; f < frames; ++f) {
    // Frame 0 takes the idle path and all later frames the sweep with base and active.
    ch.state.push_back(f == 0 ? 1 : 2);
    // The position starts at -0.5, which rounds to -1, so the first frame is clipped at the top;
    // frames 1 to 4 then land on rows 0, 1, 1 and 2.
    ch.y.push_back(0.6f * f - 0.5f);
    ch.fillX.push_back(1.3f * f);
    // The alpha falls 255, 215, 175 and so on to 15 at frame 6; in longer jobs it wraps, frame 7
    // giving 255 - 280 + 256 = 231.
    ch.alpha.push_back(static_cast<std::uint8_t>(255 - 40 * f));
  }
  Json meta = testing::sprite_meta(x, 6, 3, 1, idle, base, active);
  meta["sweepFeatherPx"] = 2;
  meta["italicSkew"] = -0.2125566;
  return {meta, testing::upload_body(idle, base, active, ch)};
}

TEST(SpriteExportFfmpeg, TransparentQtrleRoundTripIsLossless) {
  testing::ExportTestHost t(testing::build_dir());
  auto& [dir, events, host] = t;
  const std::uint32_t w = 8, h = 6, n = 5;
  // The first sprite hangs over the left edge and the second ends one column past the right edge,
  // 3 + 6 = 9 against a width of 8. They overlap in columns 3 and 4, so the drawing order matters
  // too.
  std::vector<Sprite> sprites = {sweeping_sprite(-1, n, 10), sweeping_sprite(3, n, 90)};
  Json list = Json::array();
  for (const auto& s : sprites) list.push_back(s.meta);
  auto out = dir / "clip" / "out.mov";
  Json args = {{"width", w},       {"height", h},          {"fps", 10},
               {"totalFrames", n}, {"sprites", list},      {"outputPath", out.string()},
               {"alpha", true},    {"alphaCodec", "qtrle"}};
  ASSERT_TRUE(testing::call(host, "sprite_export_begin", Json{{"args", args}}).ok());
  for (const auto& s : sprites) ASSERT_TRUE(testing::call(host, "sprite_export_upload", s.body).ok());
  ASSERT_TRUE(testing::call(host, "sprite_export_run", Json::object()).ok());
  // The run command returns while the job is still working, so the events and the file are
  // complete only after this wait.
  ASSERT_TRUE(host.jobs().wait_idle(std::chrono::seconds(60)));
  auto all = events.events();
  ASSERT_FALSE(all.empty());
  ASSERT_EQ(all.back().name, "export://done") << (all.back().payload ? all.back().payload->dump() : "");

  // The expected frames come from the same upload bytes and the same compositor, so this test
  // covers the path through the pipe, the encoder and the container, not the blend.
  std::vector<UploadedSprite> uploaded;
  for (std::size_t i = 0; i < sprites.size(); ++i)
    uploaded.push_back(*split_sprite_upload(sprites[i].body, *read_sprite_meta_wire(sprites[i].meta), i, n));
  std::string expected;
  for (std::uint32_t f = 0; f < n; ++f) {
    std::string frame(w * h * 4, '\0');
    composite_frame(reinterpret_cast<std::uint8_t*>(frame.data()), f, uploaded, w, h);
    expected += frame;
  }
  std::string decoded = run_tool(testing::build_dir() / "ffmpeg",
                                 {"-v", "error", "-i", out.string(), "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  // Five frames of 8 x 6 RGBA are 960 bytes, so a lost or doubled frame already shows in the size.
  ASSERT_EQ(decoded.size(), expected.size());
  EXPECT_TRUE(decoded == expected);
  EXPECT_NE(expected, std::string(expected.size(), '\0'));  // the sprites did draw
}

TEST(SpriteExportFfmpeg, HostctlJobMakesAnMp4WithTheRightFramesAndDuration) {
  TempDir dir;
  const fs::path ffmpeg = testing::build_dir() / "ffmpeg";
  // The background lasts 1 s and loses 0.2 s to the trim, less than the 1.5 s of the job, so the
  // export must carry on past its end to reach 15 frames.
  run_tool(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=40x30:rate=10", "-t", "1", "-pix_fmt", "yuv420p",
                    (dir / "bg.mp4").string()});
  run_tool(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", (dir / "audio.wav").string()});
  Sprite sprite = sweeping_sprite(4, 15, 30);
  // Fifteen frames: the first five show the idle image, the rest are sung.
  testing::write_file(dir / "sprite.bin", std::string(sprite.body.begin(), sprite.body.end()));

  auto out = dir / "videos" / "karaoke.mp4";
  // The file does not exist yet. This is the path the host should choose for the name bg_video.bin
  // in its temp folder, and the answer to export_temp_close is compared with it below.
  auto bg = dir / "mirolune_bg_video.bin";
  Json args = {{"width", 32},
               {"height", 24},
               {"fps", 10},
               {"totalFrames", 15},
               {"sprites", Json::array({sprite.meta})},
               {"bgVideoPath", bg.string()},
               {"bgBrightness", 0.5},
               {"bgTrimStartSec", 0.2},
               {"audioPath", (dir / "audio.wav").string()},
               {"outputPath", out.string()}};
  auto lines = testing::run_hostctl(
      {
          Json{{"id", 1}, {"cmd", "export_temp_open"}, {"args", {{"name", "bg_video.bin"}}}},
          Json{{"id", 2}, {"cmd", "export_temp_chunk"}, {"rawFile", (dir / "bg.mp4").string()}},
          Json{{"id", 3}, {"cmd", "export_temp_close"}},
          Json{{"id", 4}, {"cmd", "sprite_export_begin"}, {"args", {{"args", args}}}},
          Json{{"id", 5}, {"cmd", "sprite_export_upload"}, {"rawFile", (dir / "sprite.bin").string()}},
          Json{{"id", 6}, {"cmd", "sprite_export_run"}},
      },
      {"--temp", dir.path().string(), "--app-data", (dir / "data").string(), "--no-setup"});
  // Six answers, at least one progress event and the final event make 8 lines; this also
  // guarantees that progress.front() below has an element.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[2].dump(), Json({{"id", 3}, {"ok", true}, {"value", bg.string()}}).dump());
  for (int i = 3; i < 6; ++i) EXPECT_EQ(lines[i]["ok"], true) << lines[i].dump();
  // How many batches the frames take depends on how many CPUs composite; whatever their number, progress
  // starts at 0, never falls and never reaches 100, and "export://done" ends the job.
  std::vector<int> progress;
  // Events follow the six answers, and the bound leaves out the last line, which is checked on its
  // own.
  for (std::size_t i = 6; i + 1 < lines.size(); ++i) {
    ASSERT_EQ(lines[i]["event"], "export://progress") << lines[i].dump();
    progress.push_back(lines[i]["payload"].get<int>());
  }
  EXPECT_EQ(progress.front(), 0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << ::testing::PrintToString(progress);
  EXPECT_LT(progress.back(), 100);
  EXPECT_EQ(lines.back().dump(), R"({"event":"export://done","payload":null})");

  // With -count_frames ffprobe decodes the streams and counts real frames instead of relying on
  // the container's header. It prints these numbers as JSON strings, hence the quoted values
  // below; 15 frames at 10 fps last 1.5 s.
  std::string probe = run_tool(testing::ffprobe_path(),
                               {"-v", "error", "-count_frames", "-show_entries",
                                "stream=codec_type,codec_name,nb_read_frames,duration", "-of", "json", out.string()});
  Json streams = Json::parse(probe)["streams"];
  ASSERT_EQ(streams.size(), 2u) << probe;
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  EXPECT_EQ(streams[0]["nb_read_frames"], "15");
  EXPECT_EQ(streams[0]["duration"], "1.500000");
  EXPECT_EQ(streams[1]["codec_name"], "aac");
}

// The background video is the user's file: a playlist or a concat script in its place would put other files of
// theirs into the video. The encoder refuses it before it opens them, and the export ends with its error.
TEST(SpriteExportFfmpeg, ABackgroundThatNamesOtherFilesIsRefusedWithoutOpeningThem) {
  testing::ExportTestHost t(testing::build_dir());
  auto& [dir, events, host] = t;
  fs::path secret;
  auto hostile =
      testing::make_hostile_files(testing::build_dir() / "ffmpeg", dir.path(), "mirolune_bg_video.bin", secret);
  // The watch needs the path that make_hostile_files fills in, and must exist before the first
  // export starts.
  testing::OpenWatch watch(secret);
  Sprite sprite = sweeping_sprite(4, 5, 30);
  for (const auto& file : hostile) {
    SCOPED_TRACE(file.what);
    auto out = dir / "out.mp4";
    Json args = {{"width", 32},
                 {"height", 24},
                 {"fps", 10},
                 {"totalFrames", 5},
                 {"sprites", Json::array({sprite.meta})},
                 {"bgVideoPath", file.path.string()},
                 {"outputPath", out.string()}};
    ASSERT_TRUE(testing::call(host, "sprite_export_begin", Json{{"args", args}}).ok());
    ASSERT_TRUE(testing::call(host, "sprite_export_upload", sprite.body).ok());
    ASSERT_TRUE(testing::call(host, "sprite_export_run", Json::object()).ok());
    // Waiting for the last event also ends this job before the next round calls begin on the same
    // host, which refuses a begin while an export is running.
    auto last = t.final_event();
    ASSERT_EQ(last.name, "export://error");
    // This is ffmpeg's own message for an input whose detected format is not in its
    // format_whitelist, so the test fails if the export stops for some other reason.
    EXPECT_NE(last.payload->get<std::string>().find("Format not on whitelist"), std::string::npos)
        << last.payload->dump();
    EXPECT_FALSE(fs::exists(out));
    // The error alone would not show whether the named file was read first, so the watch is asked
    // as well.
    EXPECT_FALSE(watch.opened());
  }
}

}  // namespace
}  // namespace mirolune
