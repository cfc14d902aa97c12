// Compositing cost of a 1920 x 1080 karaoke frame: two sung lines with a feathered sweep, one of them italic.
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/platform.h"
#include "sprite_export/compositor.h"

namespace {

using mirolune::SpriteBitmap;
using mirolune::UploadedSprite;

// Builds a w by h bitmap with four bytes per pixel, stored row by row. The fourth byte repeats
// every 40 columns: 22 at 255, 4 at 128 and 14 at 0, so a frame meets full, partial and empty
// coverage.
SpriteBitmap line_bitmap(std::uint32_t w, std::uint32_t h, std::uint8_t tint) {
  SpriteBitmap b;
  b.width = w;
  b.height = h;
  b.pixels.resize(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = b.pixels.data() + (std::size_t(y) * w + x) * 4;
      // Glyph-like stripes: opaque strokes, soft edges and empty gaps.
      const std::uint32_t m = x % 40;
      p[0] = tint;
      // With the height of 120 used here the largest value is 119 * 2 = 238, so the cast does not
      // wrap.
      p[1] = static_cast<std::uint8_t>(y * 2);
      p[2] = static_cast<std::uint8_t>(255 - tint);
      p[3] = m < 22 ? 255 : m < 26 ? 128 : 0;
    }
  return b;
}

std::vector<UploadedSprite> two_lines(std::uint32_t frames) {
  std::vector<UploadedSprite> sprites;
  for (int line = 0; line < 2; ++line) {
    UploadedSprite s;
    s.x = 210;
    s.padPx = 24;
    s.sweepFeatherPx = 8;
    s.italicSkew = line == 1 ? -0.2125566f : 0.0f;
    s.idle = line_bitmap(1500, 120, 40);
    s.base = line_bitmap(1500, 120, 120);
    s.active = line_bitmap(1500, 120, 220);
    // Each per-frame vector gets one entry per frame, so a frame index given to the compositor
    // must stay below `frames`.
    for (std::uint32_t f = 0; f < frames; ++f) {
      s.state.push_back(2);
      s.y.push_back(line == 0 ? 700.0f : 840.0f);
      // The sweep advances one pixel a frame and starts over at 1500, the width of the bitmaps.
      s.fillX.push_back(static_cast<float>(f % 1500));
      // The first 10 frames of every 60 fade in, 0, 25, 50 up to 225; the other 50 are at 255.
      s.alpha.push_back(f % 60 < 10 ? static_cast<std::uint8_t>(25 * (f % 60)) : 255);
    }
    sprites.push_back(std::move(s));
  }
  return sprites;
}

void BM_SpriteCompositeFrame(benchmark::State& state) {
  auto sprites = two_lines(600);
  std::vector<std::uint8_t> frame(1920u * 1080 * 4);
  std::uint32_t f = 0;
  for (auto _ : state) {
    mirolune::composite_frame(frame.data(), f, sprites, 1920, 1080);
    benchmark::DoNotOptimize(frame.data());
    // Wraps at the 600 frames that two_lines() was asked for, which keeps the index inside the
    // per-frame vectors.
    f = (f + 1) % 600;
  }
}
BENCHMARK(BM_SpriteCompositeFrame)->Unit(benchmark::kMillisecond);

// The whole pool: wall time per frame of the batch loop with a writer that discards the frames.
void BM_SpriteCompositePool(benchmark::State& state) {
  const std::uint32_t frames = 240;
  auto sprites = two_lines(frames);
  std::atomic<bool> cancel{false};
  mirolune::BatchLoopInput in{1920, 1080, frames, &sprites,
                              mirolune::thread_count(mirolune::platform::available_parallelism())};
  for (auto _ : state) {
    mirolune::run_batch_loop(
        in, cancel, [](const std::uint8_t*, std::size_t) -> mirolune::Result<void> { return {}; }, [](int) {});
  }
  // Counts frames rather than batches: 3 iterations of 240 frames report 720 items.
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_SpriteCompositePool)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
