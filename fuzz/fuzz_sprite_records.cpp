// The sprite export's begin records (`BeginArgs` with its `SpriteMetaWire` list) read from any JSON text.
#include "fuzz_support.h"
#include "lib/json.h"
#include "sprite_export/sprite_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto json = mirolune::Json::parse(mirolune::fuzz::as_text(data, size), nullptr, false);
  if (json.is_discarded()) return 0;
  if (auto args = mirolune::read_begin_args(json)) {
    // What the reader accepted is what the job will size its buffers from.
    (void)mirolune::check_frame_format(args->width, args->height, args->fps);
  }
  (void)mirolune::read_sprite_meta_wire(json);
  mirolune::Request req{"sprite_export_begin", mirolune::Json::object({{"args", json}})};
  (void)mirolune::decode_begin_args(req, "sprite_export_begin", "args");
  return 0;
}
