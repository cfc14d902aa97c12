// Decoding of a sprite's PNG slices: 8-bit RGBA of the declared size only, without conversions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "lib/result.h"
#include "sprite_export/sprite_records.h"

namespace mirolune {

// No bitmap for an empty slice. The header is checked against the declared size before any pixel data
// is inflated, so a small file cannot make the host allocate for an image it would refuse.
Result<std::optional<SpriteBitmap>> decode_sprite_png(std::span<const std::uint8_t> png, const SpriteMetaWire& meta,
                                                      std::size_t index);

}  // namespace mirolune
