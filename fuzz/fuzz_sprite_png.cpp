// A sprite's PNG slice decoded against a declared size: only 8-bit RGBA of exactly that size passes.
#include "fuzz_support.h"
#include "sprite_export/sprite_png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mirolune::fuzz::Reader in(data, size);
  mirolune::SpriteMetaWire meta;
  meta.bmpWidth = in.u16() % 512;
  meta.bmpHeight = in.u16() % 512;
  (void)mirolune::decode_sprite_png({in.rest(), in.rest_size()}, meta, 0);
  return 0;
}
