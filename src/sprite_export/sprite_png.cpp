/*
 * Decodes one sprite's PNG bytes into a bitmap through libspng. The header is checked against the
 * declared size before pixel memory is allocated, so a mismatch fails early. Empty input is a
 * success without a bitmap, which the compositor skips.
 */
#include "sprite_export/sprite_png.h"

#include <spng.h>

#include <memory>
#include <new>

namespace mirolune {

namespace {

// Frees the context on each of the early error returns below.
struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

Error png_error(int code) { return fail(std::string("png: ") + spng_strerror(code)); }

}  // namespace

Result<std::optional<SpriteBitmap>> decode_sprite_png(std::span<const std::uint8_t> png, const SpriteMetaWire& meta,
                                                      std::size_t index) {
  if (png.empty()) return std::optional<SpriteBitmap>{};
  std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(0));
  if (!ctx) return fail("png: out of memory");
  // Ancillary chunks are of no use here; keep their cache small.
  spng_set_chunk_limits(ctx.get(), 1u << 20, 4u << 20);
  if (int rc = spng_set_png_buffer(ctx.get(), png.data(), png.size())) return png_error(rc);

  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return png_error(rc);
  // SPNG_FMT_PNG keeps the file's own pixel layout, so this check is what guarantees the 4 bytes
  // per pixel the compositor's strides rely on; a 10x4 image decodes to 160 bytes.
  if (ihdr.color_type != SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || ihdr.bit_depth != 8)
    return fail("sprite png must be RGBA8");
  if (ihdr.width != meta.bmpWidth || ihdr.height != meta.bmpHeight)
    return fail("sprite " + std::to_string(index) + ": bitmap dims mismatch");

  std::size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size)) return png_error(rc);
  SpriteBitmap bitmap;
  bitmap.width = ihdr.width;
  bitmap.height = ihdr.height;
  try {
    bitmap.pixels.resize(size);
  } catch (const std::bad_alloc&) {
    return fail("png: out of memory");
  }
  if (int rc = spng_decode_image(ctx.get(), bitmap.pixels.data(), size, SPNG_FMT_PNG, 0)) return png_error(rc);
  return std::optional<SpriteBitmap>(std::move(bitmap));
}

}  // namespace mirolune
