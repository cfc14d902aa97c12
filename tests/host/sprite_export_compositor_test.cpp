// Sprite compositing: the blend, the sweep cut with feather and slant, clipping, and the batch loop.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "sprite_export/compositor.h"

namespace mirolune {
namespace {

using Px = std::array<std::uint8_t, 4>;

// Checks how export frames are put together, from a single pixel up to the loop that hands whole
// frames to a writer. Helpers build small bitmaps and sprites in memory, the compositor draws them
// into an RGBA buffer the test owns, and the tests read pixels back. The pixel expectations are
// exact bytes, so swapping truncation for rounding in the compositor fails here. The batch loop
// tests use composite_frame, called one frame at a time, as the reference for the threaded run:
// they prove order and equality, while the earlier tests prove the pixels themselves.
SpriteBitmap solid(std::uint32_t w, std::uint32_t h, Px px) {
  SpriteBitmap b;
  b.width = w;
  b.height = h;
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) b.pixels.insert(b.pixels.end(), px.begin(), px.end());
  return b;
}

Px pixel_at(const std::vector<std::uint8_t>& frame, std::uint32_t width, std::uint32_t col, std::uint32_t row) {
  const std::uint8_t* p = frame.data() + (std::size_t(row) * width + col) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// One frame with one sprite whose channels hold a single entry.
UploadedSprite one_frame_sprite(std::uint8_t state, float y, float fill_x, std::uint8_t alpha) {
  // The channels are indexed by frame, so with one entry each only frame 0 may be composited.
  UploadedSprite s;
  s.state = {state};
  s.y = {y};
  s.fillX = {fill_x};
  s.alpha = {alpha};
  return s;
}

TEST(SpriteCompositor, BlendTable) {
  struct Case {
    const char* name;
    Px src, dst;
    std::uint32_t weight;
    Px expected;
  };
  // The weight scales the source alpha first, and the division by 255 truncates: alpha 1 at weight
  // 254 gives 254 / 255 = 0, so the target stays untouched. Colours are not premultiplied. For
  // half over half, the target keeps 128 * 127 / 255 = 63 of its alpha, the sum is 128 + 63 = 191,
  // red is 255 * 128 / 191 = 170 and blue is 255 * 63 / 191 = 84.
  const Case cases[] = {
      {"half red over opaque blue", {255, 0, 0, 128}, {0, 0, 255, 255}, 255, {128, 0, 127, 255}},
      {"half red over transparent", {255, 0, 0, 128}, {0, 0, 0, 0}, 255, {255, 0, 0, 128}},
      {"alpha 1 at weight 254 vanishes", {255, 255, 255, 1}, {9, 8, 7, 200}, 254, {9, 8, 7, 200}},
      {"opaque at weight 1", {255, 0, 0, 255}, {0, 0, 255, 255}, 1, {1, 0, 254, 255}},
      {"opaque at full weight replaces", {1, 2, 3, 255}, {200, 200, 200, 90}, 255, {1, 2, 3, 255}},
      {"half over half", {255, 0, 0, 128}, {0, 0, 255, 128}, 255, {170, 0, 84, 191}},
  };
  for (const auto& c : cases) {
    Px dst = c.dst;
    blend_pixel(c.src.data(), dst.data(), c.weight);
    EXPECT_EQ(dst, c.expected) << c.name;
  }
}

TEST(SpriteCompositor, RoundingIsHalfAwayFromZeroAndSaturates) {
  // A plain cast of NaN or of a float beyond the int64 range is undefined in C++, so the last
  // three rows pin the values that replace it.
  const std::pair<float, std::int64_t> cases[] = {
      {10.5f, 11},
      {-0.5f, -1},
      {0.4f, 0},
      {-2.5f, -3},
      {std::nanf(""), 0},
      {1e30f, std::numeric_limits<std::int64_t>::max()},
      {-std::numeric_limits<float>::infinity(), std::numeric_limits<std::int64_t>::min()},
  };
  for (auto [v, expected] : cases) EXPECT_EQ(round_to_i64(v), expected) << v;
}

// Alpha of each frame column after drawing a 100-wide opaque white active bitmap with padPx 10.
std::vector<int> cut_alphas(float fill_x, float feather, std::uint32_t row = 0, float skew = 0, std::uint32_t h = 1) {
  const std::uint32_t width = 120;
  std::vector<std::uint8_t> frame(std::size_t(width) * h * 4, 0);
  draw_sweep_cut(frame.data(), width, h, solid(100, h, {255, 255, 255, 255}), 0, 0.0f, 10, fill_x, feather, skew, 255);
  std::vector<int> alphas;
  for (std::uint32_t c = 0; c < width; ++c) alphas.push_back(pixel_at(frame, width, c, row)[3]);
  return alphas;
}

TEST(SpriteCompositor, FeatheredSweepCut) {
  // The cut is the padding plus the rounded fill: 10 + 40 = 50. The feather lies wholly left of
  // it, over columns 42 to 49.
  auto a = cut_alphas(40, 8);
  for (int c = 0; c <= 41; ++c) EXPECT_EQ(a[c], 255) << c;
  // Each value samples the ramp at the pixel centre and rounds: column 42 gives 255 * (50 - 42.5)
  // / 8 = 239.06, so 239, and column 46 gives 111.56, so 112.
  const int soft[] = {239, 207, 175, 143, 112, 80, 48, 16};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a[42 + i], soft[i]) << 42 + i;
  for (int c = 50; c < 120; ++c) EXPECT_EQ(a[c], 0) << c;

  // The cut (105) has passed the bitmap's right edge: hard edge, the whole bitmap.
  auto past = cut_alphas(95, 8);
  for (int c = 0; c < 100; ++c) EXPECT_EQ(past[c], 255) << c;
  EXPECT_EQ(past[100], 0);
}

TEST(SpriteCompositor, CutColumnRounding) {
  // A fill that rounds to 0 draws not even the 10 padding columns, although padding plus fill
  // would put the cut at 10.
  auto a = cut_alphas(0.4f, 0);  // c = 0: nothing of the active bitmap
  EXPECT_EQ(a[0], 0);
  auto b = cut_alphas(0.5f, 0);  // c = 1: cut = 11, columns 0 to 10
  EXPECT_EQ(b[10], 255);
  EXPECT_EQ(b[11], 0);
}

TEST(SpriteCompositor, ItalicSlantShiftsTheCutPerRow) {
  // Height 40: row 0 shifts by 4, row 20 by 0, row 39 by -4; the cut is at 50.
  const std::pair<std::uint32_t, int> rows[] = {{0, 54}, {20, 50}, {39, 46}};
  for (auto [row, end] : rows) {
    auto a = cut_alphas(40, 0, row, -0.2125566f, 40);
    EXPECT_EQ(a[end - 1], 255) << row;
    EXPECT_EQ(a[end], 0) << row;
  }
}

TEST(SpriteCompositor, BitmapsAreClippedToTheFrame) {
  // A 12 x 2 bitmap whose pixel (k, i) has red k and green i, at x = -10, y = -0.5: row 1 lands on frame row 0.
  SpriteBitmap b;
  b.width = 12;
  b.height = 2;
  for (std::uint8_t i = 0; i < 2; ++i)
    for (std::uint8_t k = 0; k < 12; ++k) b.pixels.insert(b.pixels.end(), {k, i, 0, 255});
  std::vector<std::uint8_t> frame(4 * 2 * 4, 0);
  // y = -0.5 rounds away from zero to -1, which pushes bitmap row 0 off the top. x = -10 leaves
  // only bitmap columns 10 and 11, so frame column 2 and the whole of frame row 1 stay empty.
  blit_sprite_bitmap(frame.data(), 4, 2, b, -10, -0.5f, 255);
  EXPECT_EQ(pixel_at(frame, 4, 0, 0), (Px{10, 1, 0, 255}));
  EXPECT_EQ(pixel_at(frame, 4, 1, 0), (Px{11, 1, 0, 255}));
  EXPECT_EQ(pixel_at(frame, 4, 2, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(pixel_at(frame, 4, 0, 1), (Px{0, 0, 0, 0}));
}

TEST(SpriteCompositor, WhatAFrameShows) {
  const Px red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255};
  struct Case {
    const char* name;
    std::uint8_t state;
    std::uint8_t alpha;
    bool has_idle;
    float fill_x;
    Px col0, col3;
  };
  // With no padding, a fill of 2 puts the cut at column 2, so columns 0 and 3 lie on either side
  // of it. A fill of 0.4 rounds to 0 and leaves only the base.
  const Case cases[] = {
      {"idle", 1, 255, true, 0, red, red},
      {"idle without an idle bitmap", 1, 255, false, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"unknown state", 3, 255, true, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"alpha 0", 1, 0, true, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"sung: active left of the cut, base right of it", 2, 255, true, 2, blue, green},
      {"sung before the sweep: base only", 2, 255, true, 0.4f, green, green},
  };
  for (const auto& c : cases) {
    UploadedSprite s = one_frame_sprite(c.state, 0, c.fill_x, c.alpha);
    if (c.has_idle) s.idle = solid(4, 1, red);
    s.base = solid(4, 1, green);
    s.active = solid(4, 1, blue);
    std::vector<std::uint8_t> frame(4 * 4, 0xAB);  // stale bytes: every frame starts transparent
    composite_frame(frame.data(), 0, {s}, 4, 1);
    EXPECT_EQ(pixel_at(frame, 4, 0, 0), c.col0) << c.name;
    EXPECT_EQ(pixel_at(frame, 4, 3, 0), c.col3) << c.name;
  }
}

TEST(SpriteCompositor, HostileValuesStayInsideTheFrame) {
  // Run under AddressSanitizer and UndefinedBehaviorSanitizer: none of these may read or write outside the
  // bitmaps and the frame, or overflow.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  const float fmax = std::numeric_limits<float>::max();
  const std::int64_t i64max = std::numeric_limits<std::int64_t>::max(),
                     i64min = std::numeric_limits<std::int64_t>::min();
  // The extremes make a sum such as x + column overflow unless the range is checked first; -5 and
  // 3 leave the 4-wide bitmap wholly or partly outside the 6-wide frame.
  const std::int64_t xs[] = {i64min, -5, 0, 3, i64max};
  const float ys[] = {nan, inf, -inf, 1e30f, -1e30f, -0.5f, 2.49f};
  const float fills[] = {nan, inf, -inf, 1e30f, 3.0f};
  const float skews[] = {fmax, -fmax, 0.0f, 1000.0f};
  const float feathers[] = {fmax, -fmax, 2.0f};
  // The second value is the largest 32-bit count, so adding even 1 to it in 32 bits would wrap to
  // 0.
  const std::uint32_t pads[] = {0, 4294967295u};
  // The buffer is exactly one frame long, so a write past the last pixel leaves the allocation,
  // where AddressSanitizer can see it. The loop itself asserts nothing.
  std::vector<std::uint8_t> frame(6 * 3 * 4);
  for (auto x : xs)
    for (auto y : ys)
      for (auto fill : fills)
        for (auto skew : skews)
          for (auto feather : feathers)
            for (auto pad : pads) {
              UploadedSprite s = one_frame_sprite(2, y, fill, 255);
              s.x = x;
              s.padPx = pad;
              s.italicSkew = skew;
              s.sweepFeatherPx = feather;
              s.base = solid(4, 2, {1, 2, 3, 255});
              s.active = solid(4, 2, {4, 5, 6, 255});
              composite_frame(frame.data(), 0, {s}, 6, 3);
            }
  // The far-away cases draw nothing; a plain one still draws.
  UploadedSprite s = one_frame_sprite(2, 0, nan, 255);
  s.active = solid(4, 2, {4, 5, 6, 255});
  s.x = i64max;
  composite_frame(frame.data(), 0, {s}, 6, 3);
  EXPECT_EQ(frame, std::vector<std::uint8_t>(frame.size(), 0));
}

TEST(SpriteCompositor, ThreadCountAndBatchSize) {
  // One CPU is left free, 8 giving 7, but there is at least one thread. A count of 0 gets a fixed
  // 3.
  EXPECT_EQ(thread_count(1), 1u);
  EXPECT_EQ(thread_count(8), 7u);
  EXPECT_EQ(thread_count(0), 3u);
  const std::uint64_t hd = 1920ull * 1080 * 4, uhd = 3840ull * 2160 * 4, huge = 268435457ull;
  // A batch is 4 frames per thread, limited to what fits in 268435456 bytes, but has at least one
  // frame per thread. For hd with 15 threads, 60 is cut to 268435456 / 8294400 = 32; for uhd with
  // 15 threads only 8 fit, so the thread count wins. The huge frame is one byte over the limit, so
  // none fits and 5 threads still get 5.
  const std::tuple<std::uint64_t, unsigned, std::size_t> cases[] = {
      {hd, 7, 28}, {hd, 3, 12}, {hd, 15, 32}, {hd, 1, 4}, {uhd, 3, 8}, {uhd, 7, 8}, {uhd, 15, 15}, {huge, 5, 5},
  };
  for (auto [bytes, threads, expected] : cases)
    EXPECT_EQ(batch_size(bytes, threads), expected) << bytes << " " << threads;
}

TEST(SpriteCompositor, ProgressPercent) {
  EXPECT_EQ(progress_percent(0, 100), 0);
  EXPECT_EQ(progress_percent(29, 100), 28);  // 28.999999999999996 in double precision
  EXPECT_EQ(progress_percent(84, 100), 84);
  EXPECT_EQ(progress_percent(99, 100), 99);
}

// 100 frames of 2 x 2 in which a sprite moves down one row every 50 frames, and fades with the frame index.
std::vector<UploadedSprite> moving_sprite(std::uint32_t n) {
  UploadedSprite s;
  for (std::uint32_t f = 0; f < n; ++f) {
    // Every seventh frame is hidden by its state alone, since the alpha below is odd and so never
    // 0.
    s.state.push_back(f % 7 == 0 ? 0 : 1);
    s.y.push_back(f < 50 ? 0.0f : 1.0f);
    s.fillX.push_back(0);
    // The alpha differs from frame to frame up to f = 127, so visible frames written in the wrong
    // order cannot pass for each other.
    s.alpha.push_back(static_cast<std::uint8_t>(f * 2 + 1));
  }
  s.idle = solid(1, 1, {200, 100, 50, 255});
  return {s};
}

struct CollectedRun {
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<int> progress;
  BatchLoopOutcome outcome;
};

// The callbacks push into plain vectors without a lock, which relies on the loop calling them one
// at a time. The default fail_at of -1 matches no frame count, so no write fails.
CollectedRun collect(std::uint32_t n, unsigned threads, const std::atomic<bool>& cancel, int fail_at = -1) {
  CollectedRun run;
  auto sprites = moving_sprite(n);
  BatchLoopInput in{2, 2, n, &sprites, threads};
  run.outcome = run_batch_loop(
      in, cancel,
      [&](const std::uint8_t* data, std::size_t size) -> Result<void> {
        // The size is the number of frames accepted so far: fail_at = 13 accepts frames 0 to 12
        // and refuses frame 13.
        if (int(run.frames.size()) == fail_at) return fail("Broken pipe (os error 32)");
        run.frames.emplace_back(data, data + size);
        return {};
      },
      [&](int p) { run.progress.push_back(p); });
  return run;
}

TEST(SpriteBatchLoop, WritesEveryFrameInOrderWithProgressPerBatch) {
  std::atomic<bool> cancel{false};
  auto run = collect(100, 7, cancel);  // tiny frames: batches of 4 x 7 = 28
  // Each value is the percentage at the first frame of a batch, so the last batch, frames 84 to
  // 99, reports 84 and the loop itself never reports 100.
  EXPECT_EQ(run.progress, (std::vector<int>{0, 28, 56, 84}));
  ASSERT_EQ(run.frames.size(), 100u);
  EXPECT_FALSE(run.outcome.write_error);
  auto sprites = moving_sprite(100);
  for (std::uint32_t f = 0; f < 100; ++f) {
    std::vector<std::uint8_t> serial(16);
    composite_frame(serial.data(), f, sprites, 2, 2);
    ASSERT_EQ(run.frames[f], serial) << "frame " << f;
  }
  // Frame 0 is hidden; frame 60 shows the sprite on row 1 at alpha 121.
  EXPECT_EQ(run.frames[0], std::vector<std::uint8_t>(16, 0));
  // Row 1 starts at byte 1 * 2 * 4 = 8, and the alpha is 60 * 2 + 1 = 121.
  EXPECT_EQ(std::vector<std::uint8_t>(run.frames[60].begin() + 8, run.frames[60].begin() + 12),
            (std::vector<std::uint8_t>{200, 100, 50, 121}));
}

TEST(SpriteBatchLoop, EmptyJobCancelAndWriteFailure) {
  std::atomic<bool> cancel{false};
  auto empty = collect(0, 3, cancel);
  EXPECT_TRUE(empty.frames.empty());
  EXPECT_TRUE(empty.progress.empty());

  auto failed = collect(100, 3, cancel, 13);  // batches of 12: the second batch fails at its second frame
  EXPECT_EQ(failed.frames.size(), 13u);
  // The second batch would have reported 12. A batch whose write fails reports nothing, so only
  // the first one's 0 is left.
  EXPECT_EQ(failed.progress, (std::vector<int>{0}));
  EXPECT_EQ(failed.outcome.write_error,
            std::optional<std::string>("frame pipe write failed: Broken pipe (os error 32)"));

  // The flag is set before the loop starts, so not even the first batch is written or reported.
  cancel = true;
  auto cancelled = collect(100, 3, cancel);
  EXPECT_TRUE(cancelled.frames.empty());
  EXPECT_TRUE(cancelled.progress.empty());
}

}  // namespace
}  // namespace mirolune
