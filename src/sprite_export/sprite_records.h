// The records of a sprite export as the page sends them, and the split of one sprite's upload body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/ipc.h"
#include "lib/json.h"
#include "lib/result.h"

namespace mirolune {

struct SpriteMetaWire {
  std::int64_t x = 0;
  std::uint32_t bmpWidth = 0;
  std::uint32_t bmpHeight = 0;
  std::uint32_t padPx = 0;
  float sweepFeatherPx = 0;
  float italicSkew = 0;
  std::uint32_t idleLen = 0;
  std::uint32_t baseLen = 0;
  std::uint32_t activeLen = 0;
};

struct BeginArgs {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  std::uint32_t totalFrames = 0;
  std::vector<SpriteMetaWire> sprites;
  std::optional<std::string> bgVideoPath;
  std::optional<std::string> bgImagePath;
  float bgBrightness = 1.0f;
  double bgTrimStartSec = 0.0;
  std::optional<std::string> audioPath;
  std::string outputPath;
  bool alpha = false;
  std::optional<std::string> alphaCodec;
};

// 8-bit RGBA, rows top to bottom, straight alpha; pixels.size() == width * height * 4.
struct SpriteBitmap {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct UploadedSprite {
  std::vector<std::uint8_t> state;
  std::vector<float> y;
  std::vector<float> fillX;
  std::vector<std::uint8_t> alpha;
  std::optional<SpriteBitmap> idle, base, active;
  std::int64_t x = 0;
  std::uint32_t padPx = 0;
  float sweepFeatherPx = 0;
  float italicSkew = 0;
};

// The record readers: the value, or the reader's message ("missing field `width`", ...).
Result<SpriteMetaWire> read_sprite_meta_wire(const Json& value);
Result<BeginArgs> read_begin_args(const Json& value);

// Reads the `args` key of a `sprite_export_begin` request; failures carry the argument rejection prefix.
Result<BeginArgs> decode_begin_args(const Request& req, std::string_view cmd, std::string_view key);

// The frame size, rate and count limits of both export roads: each side and the rate from 1 to 16384.
inline constexpr std::uint32_t kMaxFrameSide = 16384;
Result<void> check_frame_format(std::uint32_t width, std::uint32_t height, std::uint32_t fps);

// Splits the upload body of sprite `index` into its bitmaps and channels.
Result<UploadedSprite> split_sprite_upload(const Bytes& body, const SpriteMetaWire& meta, std::size_t index,
                                           std::uint32_t total_frames);

}  // namespace mirolune
