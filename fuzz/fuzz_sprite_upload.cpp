// One sprite's upload body split into its PNG slices and per-frame channels, for any declared lengths.
#include "fuzz_support.h"
#include "sprite_export/sprite_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mirolune::fuzz::Reader in(data, size);
  mirolune::SpriteMetaWire meta;
  meta.x = static_cast<std::int32_t>(in.u32());
  meta.bmpWidth = in.u16();
  meta.bmpHeight = in.u16();
  meta.padPx = in.u8();
  meta.idleLen = in.u16();
  meta.baseLen = in.u16();
  meta.activeLen = in.u16();
  std::uint32_t frames = in.u16();
  mirolune::Bytes body(in.rest(), in.rest() + in.rest_size());
  (void)mirolune::split_sprite_upload(body, meta, 0, frames);
  return 0;
}
