// Sprite compositing: every output frame is drawn from the decoded sprites alone, batch by batch on a pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"
#include "sprite_export/sprite_records.h"

namespace mirolune {

// Rounds half away from zero (10.5 gives 11, -0.5 gives -1); beyond the range saturates and NaN gives 0.
std::int64_t round_to_i64(float v);

// Blends one straight-alpha RGBA source pixel into the destination with a weight of 0 to 255, in integers.
inline void blend_pixel(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t weight) {
  const std::uint32_t a = src[3] * weight / 255;
  if (a == 0) return;
  if (a == 255 || dst[3] == 0) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = static_cast<std::uint8_t>(a);
    return;
  }
  const std::uint32_t u = (255 - a) * dst[3] / 255;
  const std::uint32_t o = a + u;
  for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * a + dst[c] * u) / o);
  dst[3] = static_cast<std::uint8_t>(o);
}

// Draws the whole bitmap with its top-left corner at (x, round(y)), clipped to the frame.
void blit_sprite_bitmap(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, const SpriteBitmap& bitmap,
                        std::int64_t x, float y, std::uint32_t weight);

// Draws the part of the active bitmap left of the sweep cut, with its feathered, slanted edge.
void draw_sweep_cut(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, const SpriteBitmap& active,
                    std::int64_t x, float y, std::uint32_t pad_px, float fill_x, float feather_px, float italic_skew,
                    std::uint32_t weight);

// Overwrites the frame (width * height * 4 bytes) with frame `index` of the sprites.
void composite_frame(std::uint8_t* frame, std::uint32_t index, const std::vector<UploadedSprite>& sprites,
                     std::uint32_t width, std::uint32_t height);

// The part of a frame that sprites drew on: columns [left, right) of rows [top, bottom); empty when right <= left.
struct FrameRect {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
};

// composite_frame for a frame buffer that is used again: only `drawn` (what the buffer's previous frame drew,
// the rest being transparent) is cleared, and `drawn` becomes what this frame drew. The result is the same.
void composite_frame_reusing(std::uint8_t* frame, std::uint32_t index, const std::vector<UploadedSprite>& sprites,
                             std::uint32_t width, std::uint32_t height, FrameRect& drawn);

// The machine's parallelism minus one, at least 1; 3 when the parallelism is unknown (0).
unsigned thread_count(unsigned parallelism);

// Frames per batch: as many as fit in 256 MiB, at least `threads` and at most 4 * `threads`.
std::size_t batch_size(std::uint64_t frame_bytes, unsigned threads);

// trunc(done / total * 100) in double precision, division first.
int progress_percent(std::uint64_t done, std::uint64_t total);

struct BatchLoopInput {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t total_frames = 0;
  const std::vector<UploadedSprite>* sprites = nullptr;
  unsigned threads = 1;
};

struct BatchLoopOutcome {
  std::uint64_t written = 0;
  // "frame pipe write failed: " + cause when a write failed.
  std::optional<std::string> write_error;
  // "failed to build compositing thread pool: " + cause (or the batch buffer could not be allocated);
  // nothing was written then.
  std::optional<std::string> setup_error;
};

using FrameWriter = std::function<Result<void>(const std::uint8_t* data, std::size_t size)>;
using ProgressSink = std::function<void(int percent)>;

// Composites the frames in batches on a pool of `threads` threads and writes them in order; `cancel` is read
// before each batch.
BatchLoopOutcome run_batch_loop(const BatchLoopInput& input, const std::atomic<bool>& cancel, const FrameWriter& write,
                                const ProgressSink& progress);

}  // namespace mirolune
