/*
 * Draws output frames as RGBA bytes from decoded sprite bitmaps and hands them to a writer in
 * frame order. run_batch_loop fills a batch of frame slots in parallel, then writes them one by
 * one on the calling thread before it starts the next batch. Each slot goes through
 * composite_frame_reusing to draw_sprites, which picks bitmaps by the sprite's state and passes
 * them to blit_sprite_bitmap or draw_sweep_cut. Both clip with visible_span first, so the pixel
 * loops need no bounds tests. A slot's FrameRect carries over to the next batch and must cover all
 * that its last frame drew.
 */
#include "sprite_export/compositor.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/platform.h"

namespace mirolune {

namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

std::int64_t saturate_to_i64(double v) {
  if (std::isnan(v)) return 0;
  // The bound is 2^63 itself, because kI64Max has no exact double. Casting a value outside the
  // range would be undefined, so both ends are caught before the cast.
  if (v >= 9223372036854775808.0) return kI64Max;
  if (v < -9223372036854775808.0) return kI64Min;
  return static_cast<std::int64_t>(v);
}

std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // Addition overflows only when both operands have the same sign, so the sign of b alone tells
  // which end was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kI64Max : kI64Min;
  return r;
}

// The indices i in [0, len) whose position origin + i lies in [0, limit), as [first, last).
struct Span {
  std::uint64_t first = 0, last = 0;
};
Span visible_span(std::int64_t origin, std::uint64_t len, std::uint64_t limit) {
  // 128 bits, because negating the smallest origin or subtracting it from the limit would overflow
  // 64. With origin -3, len 10 and limit 5, lo is 3 and hi is min(10, 8) = 8, so indices 3 to 7
  // are visible.
  __int128 lo = std::max<__int128>(0, -static_cast<__int128>(origin));
  __int128 hi = std::min<__int128>(len, static_cast<__int128>(limit) - origin);
  if (hi <= lo) return {};
  return {static_cast<std::uint64_t>(lo), static_cast<std::uint64_t>(hi)};
}

// Blends bitmap columns [first, last) of one bitmap row into frame row `frame_row`, bitmap column k landing on
// frame column x + k (inside the frame for every k of the range).
void blend_run(const std::uint8_t* src_row, std::uint8_t* frame_row, std::int64_t x, std::uint64_t first,
               std::uint64_t last, std::uint32_t weight) {
  if (first >= last) return;
  const std::uint8_t* src = src_row + first * 4;
  std::uint8_t* dst = frame_row + static_cast<std::uint64_t>(x + static_cast<std::int64_t>(first)) * 4;
  for (std::uint64_t k = first; k < last; ++k, src += 4, dst += 4) blend_pixel(src, dst, weight);
}

}  // namespace

std::int64_t round_to_i64(float v) { return saturate_to_i64(std::round(static_cast<double>(v))); }

void blit_sprite_bitmap(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, const SpriteBitmap& bitmap,
                        std::int64_t x, float y, std::uint32_t weight) {
  const std::int64_t top = round_to_i64(y);
  const Span rows = visible_span(top, bitmap.height, height);
  const Span cols = visible_span(x, bitmap.width, width);
  if (rows.first == rows.last || cols.first == cols.last) return;
  const std::size_t stride = std::size_t(bitmap.width) * 4;
  for (std::uint64_t i = rows.first; i < rows.last; ++i) {
    const std::uint8_t* src = bitmap.pixels.data() + i * stride;
    // top may be negative, but top + i is not for a visible row, so the sum converts to unsigned
    // without wrapping.
    std::uint8_t* frame_row = frame + std::uint64_t(top + std::int64_t(i)) * width * 4;
    blend_run(src, frame_row, x, cols.first, cols.last, weight);
  }
}

void draw_sweep_cut(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, const SpriteBitmap& active,
                    std::int64_t x, float y, std::uint32_t pad_px, float fill_x, float feather_px, float italic_skew,
                    std::uint32_t weight) {
  // A fill of zero, below zero or NaN (which rounds to 0) has not reached the sprite, so not even
  // the left padding is drawn.
  const std::int64_t c = round_to_i64(fill_x);
  if (c <= 0) return;
  const std::int64_t w = active.width;
  const std::int64_t cut = sat_add(pad_px, c);
  // Once the cut reaches the bitmap's right side the feather is dropped; otherwise the last
  // columns of a full sweep would stay faded.
  const float feather = cut < w ? feather_px : 0.0f;
  const float half = static_cast<float>(active.height) * 0.5f;
  const std::int64_t top = round_to_i64(y);
  const Span rows = visible_span(top, active.height, height);
  const Span cols = visible_span(x, active.width, width);
  if (cols.first == cols.last) return;
  const std::size_t stride = std::size_t(active.width) * 4;
  const float a = static_cast<float>(weight);
  for (std::uint64_t i = rows.first; i < rows.last; ++i) {
    // The cut shifts per row around the middle of the bitmap. With height 40 and skew 0.2, row 0
    // moves by -4 and row 30 by +2.
    const std::int64_t s = round_to_i64((static_cast<float>(i) - half) * italic_skew);
    const std::int64_t end = std::clamp<std::int64_t>(sat_add(cut, s), 0, w);
    const std::int64_t lo = std::max<std::int64_t>(sat_add(pad_px, s), 0);
    // The soft edge runs from k_start to end and may not begin left of the shifted padding. With
    // pad 4, feather 6 and no skew, fill 20 gives end 24 and k_start 18, while fill 2 gives end 6
    // and k_start 4, a feather of only 2 columns.
    const float k_start = std::max(static_cast<float>(end) - feather, static_cast<float>(lo));
    const std::int64_t m = saturate_to_i64(std::floor(static_cast<double>(k_start)));
    const std::uint8_t* src = active.pixels.data() + i * stride;
    std::uint8_t* frame_row = frame + std::uint64_t(top + std::int64_t(i)) * width * 4;

    // Columns before m get the full weight. The column that holds a fractional k_start belongs to
    // the soft part, so no column is blended twice.
    const std::int64_t solid_end = std::min(end, m);
    if (solid_end > 0)
      blend_run(src, frame_row, x, cols.first, std::min<std::uint64_t>(cols.last, std::uint64_t(solid_end)), weight);

    const float fw = static_cast<float>(end) - k_start;
    // No soft edge on this row: the feather is 0 or the clamped end lies left of the padding. It
    // also keeps the division by fw below valid.
    if (!(fw > 0.0f)) continue;
    const std::uint64_t soft_first = std::max<std::uint64_t>(cols.first, std::uint64_t(std::max<std::int64_t>(m, 0)));
    const std::uint64_t soft_last = std::min<std::uint64_t>(cols.last, std::uint64_t(end));
    for (std::uint64_t k = soft_first; k < soft_last; ++k) {
      // Coverage is taken at the column's centre. With end 24 and fw 6, column 18 gets 5.5 / 6 =
      // 0.92 and column 23 gets 0.5 / 6 = 0.08. A fractional k_start can push the first column
      // above 1, hence the clamp.
      const float q = (static_cast<float>(end) - static_cast<float>(k) - 0.5f) / fw;
      const float weighted = std::min(1.0f, std::max(0.0f, q)) * a;
      std::uint8_t* dst = frame_row + static_cast<std::uint64_t>(x + static_cast<std::int64_t>(k)) * 4;
      blend_pixel(src + k * 4, dst, static_cast<std::uint32_t>(std::round(weighted)));
    }
  }
}

namespace {

// Draws the sprites of frame `index` over the frame as it is; widens `drawn` by every bitmap that may have drawn.
void draw_sprites(std::uint8_t* frame, std::uint32_t index, const std::vector<UploadedSprite>& sprites,
                  std::uint32_t width, std::uint32_t height, FrameRect& drawn) {
  // Uses the same rounding and clipping as the drawing functions, so the rectangle covers every
  // pixel they can write. For a sweep it takes the whole bitmap, which costs some extra clearing
  // but misses nothing.
  auto touch = [&](const SpriteBitmap& bitmap, std::int64_t x, float y) {
    const std::int64_t top = round_to_i64(y);
    const Span rows = visible_span(top, bitmap.height, height);
    const Span cols = visible_span(x, bitmap.width, width);
    if (rows.first == rows.last || cols.first == cols.last) return;
    const FrameRect r{static_cast<std::uint32_t>(x + static_cast<std::int64_t>(cols.first)),
                      static_cast<std::uint32_t>(top + static_cast<std::int64_t>(rows.first)),
                      static_cast<std::uint32_t>(x + static_cast<std::int64_t>(cols.last)),
                      static_cast<std::uint32_t>(top + static_cast<std::int64_t>(rows.last))};
    // The first rectangle replaces the empty one. Merging with its zeros would stretch the area to
    // the frame's top-left corner.
    if (drawn.right <= drawn.left) {
      drawn = r;
      return;
    }
    drawn = {std::min(drawn.left, r.left), std::min(drawn.top, r.top), std::max(drawn.right, r.right),
             std::max(drawn.bottom, r.bottom)};
  };
  // Vector order is stacking order: later sprites blend over earlier ones.
  for (const auto& sprite : sprites) {
    const std::uint32_t a = sprite.alpha[index];
    if (a == 0) continue;
    const std::uint8_t st = sprite.state[index];
    const float y = sprite.y[index];
    // State 1 shows the idle bitmap; state 2 shows the base with the swept part of the active
    // bitmap over it, so base must come first. Other states draw nothing, and an absent bitmap is
    // skipped.
    if (st == 1) {
      if (sprite.idle) {
        blit_sprite_bitmap(frame, width, height, *sprite.idle, sprite.x, y, a);
        touch(*sprite.idle, sprite.x, y);
      }
    } else if (st == 2) {
      if (sprite.base) {
        blit_sprite_bitmap(frame, width, height, *sprite.base, sprite.x, y, a);
        touch(*sprite.base, sprite.x, y);
      }
      if (sprite.active) {
        draw_sweep_cut(frame, width, height, *sprite.active, sprite.x, y, sprite.padPx, sprite.fillX[index],
                       sprite.sweepFeatherPx, sprite.italicSkew, a);
        touch(*sprite.active, sprite.x, y);
      }
    }
  }
}

}  // namespace

void composite_frame(std::uint8_t* frame, std::uint32_t index, const std::vector<UploadedSprite>& sprites,
                     std::uint32_t width, std::uint32_t height) {
  std::memset(frame, 0, std::size_t(width) * height * 4);
  FrameRect drawn;
  draw_sprites(frame, index, sprites, width, height, drawn);
}

void composite_frame_reusing(std::uint8_t* frame, std::uint32_t index, const std::vector<UploadedSprite>& sprites,
                             std::uint32_t width, std::uint32_t height, FrameRect& drawn) {
  // Leftover pixels would blend with the new frame, so the old rectangle is cleared before
  // drawing. An empty rectangle needs no clearing.
  if (drawn.right > drawn.left) {
    const std::size_t row_bytes = std::size_t(drawn.right - drawn.left) * 4;
    for (std::uint32_t r = drawn.top; r < drawn.bottom; ++r)
      std::memset(frame + (std::size_t(r) * width + drawn.left) * 4, 0, row_bytes);
  }
  // draw_sprites only widens the rectangle, so without this reset it would grow from frame to
  // frame.
  drawn = {};
  draw_sprites(frame, index, sprites, width, height, drawn);
}

unsigned thread_count(unsigned parallelism) {
  // Handled before the subtraction, since 0 - 1 wraps to a huge unsigned number.
  if (parallelism == 0) return 3;
  return std::max(1u, parallelism - 1);
}

std::size_t batch_size(std::uint64_t frame_bytes, unsigned threads) {
  constexpr std::uint64_t kBudget = 268435456;  // 256 MiB of frames at a time
  const std::uint64_t fit = frame_bytes == 0 ? 0 : kBudget / frame_bytes;
  // A 1920x1080 frame has 8294400 bytes, so 32 fit; 7 threads cap that at 28. The lower bound wins
  // over the budget: at 3840x2160 only 8 fit, yet 11 threads still get 11.
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(fit, threads, 4ull * threads));
}

// total must not be 0. Truncation after the division can land one lower than expected: 29 of 100
// gives 28, as 0.29 * 100 falls just below 29.
int progress_percent(std::uint64_t done, std::uint64_t total) {
  return static_cast<int>((static_cast<double>(done) / static_cast<double>(total)) * 100.0);
}

BatchLoopOutcome run_batch_loop(const BatchLoopInput& input, const std::atomic<bool>& cancel, const FrameWriter& write,
                                const ProgressSink& progress) {
  BatchLoopOutcome out;
  const std::uint64_t n_total = input.total_frames;
  const std::size_t frame_bytes = std::size_t(input.width) * input.height * 4;
  // At least 1: with 0 threads batch_size returns 0, and the loop below would never advance.
  const unsigned threads = std::max(1u, input.threads);

  std::unique_ptr<tbb::task_arena> pool;
  try {
    pool = std::make_unique<tbb::task_arena>(static_cast<int>(threads));
    pool->initialize();
  } catch (const std::exception& e) {
    out.setup_error = std::string("failed to build compositing thread pool: ") + e.what();
    return out;
  }
  const std::size_t batch = batch_size(frame_bytes, threads);
  // The batch's frame buffers are used again for every batch: each slot starts transparent and keeps the
  // rectangle its last frame drew, which is all that needs clearing before the next one.
  std::vector<FrameRect> drawn(batch);
  auto buffer = platform::allocate_large_buffer(batch * frame_bytes);
  if (!buffer) {
    out.setup_error = "failed to allocate the frame batch of " + std::to_string(batch * frame_bytes) + " bytes";
    return out;
  }

  // The pool's own synchronisation lives in an uninstrumented library; these two counters make the
  // hand-over of each batch (sprites and slots in, finished frames out) visible to race checkers as well.
  std::atomic<std::uint64_t> batch_epoch{0};
  std::atomic<std::size_t> frames_finished{0};

  std::uint64_t done = 0;
  while (done < n_total) {
    // A cancel seen here sets no error; written tells how many frames went out. A batch already
    // started is still composited and written in full.
    if (cancel.load()) break;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(n_total - done, batch));
    const std::uint64_t epoch = batch_epoch.load(std::memory_order_relaxed) + 1;
    frames_finished.store(0, std::memory_order_relaxed);
    batch_epoch.store(epoch, std::memory_order_release);
    std::uint8_t* base = buffer.get();
    const std::uint64_t first = done;
    // Returns only when all n frames are done, so the captured references stay valid and the write
    // loop sees finished frames. Tasks share no pixels, as slot j has its own bytes and its own
    // drawn[j].
    pool->execute([&] {
      tbb::parallel_for(std::size_t(0), n, [&](std::size_t j) {
        (void)batch_epoch.load(std::memory_order_acquire);
        composite_frame_reusing(base + j * frame_bytes, static_cast<std::uint32_t>(first + j), *input.sprites,
                                input.width, input.height, drawn[j]);
        frames_finished.fetch_add(1, std::memory_order_release);
      });
    });
    (void)frames_finished.load(std::memory_order_acquire);

    for (std::size_t j = 0; j < n; ++j) {
      auto r = write(base + j * frame_bytes, frame_bytes);
      if (!r) {
        out.write_error = "frame pipe write failed: " + r.error();
        return out;
      }
      // Counted after the write succeeded, so on failure the frame that failed is not included.
      ++out.written;
    }
    progress(progress_percent(done, n_total));
    done += n;
  }
  return out;
}

}  // namespace mirolune
