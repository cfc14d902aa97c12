// The sprite export records, the upload split and the PNG slices.
#include <gtest/gtest.h>

#include <limits>

#include "export_fixtures.h"
#include "sprite_export/sprite_png.h"
#include "sprite_export/sprite_records.h"

namespace mirolune {
namespace {

using testing::rgba_png;
using testing::solid_pixels;

// Holds just the fields without a default, so a test can erase one key to get a missing-field
// refusal or add one to override a default.
Json minimal_args() {
  return Json{{"width", 1920},    {"height", 1080},           {"fps", 60},
              {"totalFrames", 2}, {"sprites", Json::array()}, {"outputPath", "/tmp/out.mp4"}};
}

// A valid sprite that leaves out sweepFeatherPx and italicSkew; being accepted in this form shows
// that both are optional. The three zero lengths mean that no images are declared.
Json sprite_json() {
  return Json{{"x", -40},     {"bmpWidth", 100}, {"bmpHeight", 40}, {"padPx", 10},
              {"idleLen", 0}, {"baseLen", 0},    {"activeLen", 0}};
}

TEST(SpriteRecords, AbsentOptionalFieldsTakeTheirDefaults) {
  auto a = read_begin_args(minimal_args());
  ASSERT_TRUE(a.ok()) << a.error();
  // Brightness defaults to 1, not 0, so a record that leaves it out is not read as fully dark.
  EXPECT_EQ(a->bgBrightness, 1.0f);
  EXPECT_EQ(a->bgTrimStartSec, 0.0);
  EXPECT_FALSE(a->alpha);
  EXPECT_FALSE(a->alphaCodec);
  EXPECT_FALSE(a->bgVideoPath);
  EXPECT_FALSE(a->bgImagePath);
  EXPECT_FALSE(a->audioPath);
  EXPECT_EQ(a->outputPath, "/tmp/out.mp4");
}

TEST(SpriteRecords, FieldValuesAndRefusals) {
  struct Case {
    const char* name;
    Json sprite_changes;
    const char* error;  // nullptr: accepted
  };
  // A number written 12.0 or 1e3 is held as floating point, so an integer field refuses it
  // although its value is whole. 9223372036854775808 is one above the largest i64 and 4294967296
  // one above the largest u32, which makes them errors of value, not of type.
  const Case cases[] = {
      {"negative x", {{"x", -40}}, nullptr},
      {"x written with a fraction", {{"x", 12.0}}, "invalid type: floating point `12`, expected i64"},
      {"x written with an exponent", Json::parse(R"({"x": 1e3})"), "invalid type: floating point `1000`, expected i64"},
      {"x beyond i64", Json::parse(R"({"x": 9223372036854775808})"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"negative width", {{"bmpWidth", -1}}, "invalid value: integer `-1`, expected u32"},
      {"width beyond u32", {{"bmpWidth", 4294967296}}, "invalid value: integer `4294967296`, expected u32"},
      {"feather as a text", {{"sweepFeatherPx", "3"}}, "invalid type: string \"3\", expected f32"},
      {"unknown key", {{"colour", "red"}}, nullptr},
  };
  for (const auto& c : cases) {
    Json sprite = sprite_json();
    // update() overwrites keys that exist and adds those that do not, so a case differs from the
    // valid sprite in nothing but its own change.
    sprite.update(c.sprite_changes);
    auto m = read_sprite_meta_wire(sprite);
    if (c.error == nullptr) {
      EXPECT_TRUE(m.ok()) << c.name << ": " << m.error();
    } else {
      // Stops the test here, because the next line reads an error that an accepted record does not
      // have.
      ASSERT_FALSE(m.ok()) << c.name;
      EXPECT_EQ(m.error(), c.error) << c.name;
    }
  }
}

TEST(SpriteRecords, FloatFieldsTakeIntegersAndSaturate) {
  Json sprite = sprite_json();
  sprite["sweepFeatherPx"] = 3;
  // 1e300 fits a double but lies far beyond the float maximum of about 3.4e38; it is clamped to
  // that maximum instead of becoming infinity or being refused.
  sprite["italicSkew"] = 1e300;
  auto m = read_sprite_meta_wire(sprite);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->sweepFeatherPx, 3.0f);
  EXPECT_EQ(m->italicSkew, std::numeric_limits<float>::max());
  EXPECT_EQ(m->x, -40);
}

TEST(SpriteRecords, MissingFieldsNameTheFirstInOrder) {
  Json args = minimal_args();
  // With two fields gone, the one reported is the first in the record's own order. Sorted by name,
  // outputPath would come before width, so neither key order nor order of removal decides.
  args.erase("outputPath");
  args.erase("width");
  auto a = read_begin_args(args);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "missing field `width`");

  args = minimal_args();
  args.erase("outputPath");
  args.erase("sprites");
  EXPECT_EQ(read_begin_args(args).error(), "missing field `sprites`");

  args = minimal_args();
  // A bad sprite fails the whole record, and the text names the sprite's field without saying
  // which sprite it was.
  args["sprites"] = Json::array({Json{{"x", 0}}});
  EXPECT_EQ(read_begin_args(args).error(), "missing field `bmpWidth`");
}

TEST(SpriteRecords, ArrayForms) {
  // width, height, fps, totalFrames, sprites, bgVideoPath, bgImagePath, bgBrightness, bgTrimStartSec, audioPath,
  // outputPath: the trailing optional fields may be left off.
  Json sprite_array = Json::array({5, 10, 4, 2, 1.5, 0, 0, 0, 0});
  // Eleven of the thirteen elements. The position decides the meaning: in the inner array the
  // fourth value is padPx (2) and the fifth sweepFeatherPx (1.5). A null in an optional slot is
  // accepted.
  Json args =
      Json::array({64, 32, 30, 3, Json::array({sprite_array}), nullptr, "/bg.png", 0.5, 1.25, nullptr, "o.mp4"});
  auto a = read_begin_args(args);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->width, 64u);
  EXPECT_EQ(a->bgImagePath, std::optional<std::string>("/bg.png"));
  EXPECT_EQ(a->bgBrightness, 0.5f);
  EXPECT_EQ(a->bgTrimStartSec, 1.25);
  EXPECT_EQ(a->outputPath, "o.mp4");
  ASSERT_EQ(a->sprites.size(), 1u);
  EXPECT_EQ(a->sprites[0].padPx, 2u);
  EXPECT_EQ(a->sprites[0].sweepFeatherPx, 1.5f);

  Json too_long = args;
  // Inserts three separate elements, not one nested array: 11 + 3 = 14, one more than the record
  // can hold.
  too_long.insert(too_long.end(), {false, nullptr, 1});
  EXPECT_EQ(read_begin_args(too_long).error(), "invalid length 14, expected struct BeginArgs with 13 elements");
  // Three elements stop before sprites and outputPath, which have no default. The text still
  // quotes the full 13, although 11 were enough above.
  Json too_short = Json::array({64, 32, 30});
  EXPECT_EQ(read_begin_args(too_short).error(), "invalid length 3, expected struct BeginArgs with 13 elements");
  EXPECT_EQ(read_sprite_meta_wire(Json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})).error(),
            "invalid length 10, expected struct SpriteMetaWire with 9 elements");
  EXPECT_EQ(read_begin_args(Json("x")).error(), "invalid type: string \"x\", expected struct BeginArgs");
}

TEST(SpriteRecords, DecodeBeginArgsPrefixesTheArgumentRejection) {
  // The argument is there but holds only width, so the inner text names height, the next field in
  // order. The second request lacks the argument itself; both refusals carry the same prefix.
  Json body = {{"args", {{"width", 1}}}};
  auto a = decode_begin_args(Request{"sprite_export_begin", body}, "sprite_export_begin", "args");
  EXPECT_EQ(a.error(), "invalid args `args` for command `sprite_export_begin`: missing field `height`");
  auto missing = decode_begin_args(Request{"sprite_export_begin", Json::object()}, "sprite_export_begin", "args");
  EXPECT_EQ(missing.error(),
            "invalid args `args` for command `sprite_export_begin`: command sprite_export_begin missing required key "
            "args");
}

TEST(SpriteRecords, FrameFormatLimits) {
  struct Case {
    std::uint32_t w, h, fps;
    const char* error;
  };
  // Both ends of the range are accepted: 1 and 16384 for width, height and rate alike. 16385 is
  // the first size refused, and a size error quotes both dimensions even when one of them is fine.
  const Case cases[] = {
      {1, 1, 1, nullptr},
      {16384, 16384, 16384, nullptr},
      {0, 1080, 60, "invalid frame size: 0x1080"},
      {1920, 16385, 60, "invalid frame size: 1920x16385"},
      {1920, 1080, 0, "invalid frame rate: 0"},
  };
  for (const auto& c : cases) {
    auto r = check_frame_format(c.w, c.h, c.fps);
    if (c.error == nullptr)
      EXPECT_TRUE(r.ok()) << r.error();
    else
      EXPECT_EQ(r.error(), c.error);
  }
}

TEST(SpriteUpload, LengthCheckUsesAllThreeImagesAndTenBytesAFrame) {
  SpriteMetaWire meta;
  meta.idleLen = 10;
  meta.activeLen = 20;
  // A frame takes 1 byte of state, 4 of y, 4 of fillX and 1 of alpha. So 10 + 20 image bytes and 2
  // x 10 channel bytes make 50, and 49 is one short.
  auto r = split_sprite_upload(Bytes(49), meta, 0, 2);
  EXPECT_EQ(r.error(), "sprite 0: expected 50 bytes, got 49");

  // Lengths near the 32-bit limit must not wrap around.
  meta.idleLen = meta.baseLen = meta.activeLen = 4294967295u;
  // 3 x 4294967295 + 10 x 4294967295 = 55834574835, which needs 64-bit sums throughout. A wrapped
  // sum could come out small enough to match a short body.
  EXPECT_EQ(split_sprite_upload(Bytes(3), meta, 7, 4294967295u).error(), "sprite 7: expected 55834574835 bytes, got 3");
}

TEST(SpriteUpload, ChannelsAreReadLittleEndian) {
  SpriteMetaWire meta;
  meta.x = -3;
  meta.padPx = 4;
  // Channels follow one another whole, not frame by frame: both states, both y, both fillX, both
  // alpha, 20 bytes in all. 1.0f is 0x3F800000, so its lowest byte 0x00 comes first.
  Bytes body = {1,    2,                 // state
                0x00, 0x00, 0x80, 0x3F,  // y[0] = 1.0
                0x00, 0x00, 0x20, 0xC1,  // y[1] = -10.0
                0x00, 0x00, 0x00, 0x3F,  // fillX[0] = 0.5
                0x00, 0x00, 0xC0, 0x7F,  // fillX[1] = NaN
                255,  7};                // alpha
  auto s = split_sprite_upload(body, meta, 0, 2);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->state, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(s->y, (std::vector<float>{1.0f, -10.0f}));
  EXPECT_EQ(s->fillX[0], 0.5f);
  // NaN is unequal to itself, so fillX is checked element by element, not as a vector. The value
  // passes through the split unrefused.
  EXPECT_TRUE(std::isnan(s->fillX[1]));
  EXPECT_EQ(s->alpha, (std::vector<std::uint8_t>{255, 7}));
  EXPECT_EQ(s->x, -3);
  EXPECT_EQ(s->padPx, 4u);
  EXPECT_FALSE(s->idle || s->base || s->active);

  // No frames and no images need zero bytes, so an empty body is a valid upload.
  auto empty = split_sprite_upload(Bytes{}, SpriteMetaWire{}, 0, 0);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->state.empty() && empty->y.empty() && empty->fillX.empty() && empty->alpha.empty());
}

TEST(SpritePng, DecodesRgba8AsStored) {
  // The second pixel is fully transparent yet has colour; premultiplying would turn 50, 60, 70
  // into zeros and show up in the comparison.
  Bytes px = {10, 20, 30, 40, 50, 60, 70, 0};
  Bytes png = rgba_png(2, 1, px);
  SpriteMetaWire meta;
  meta.bmpWidth = 2;
  meta.bmpHeight = 1;
  meta.activeLen = static_cast<std::uint32_t>(png.size());
  // Images come before the channels in the body. With activeLen alone set, the PNG starts at byte
  // 0 and the channels follow it.
  Bytes body = png;
  body.insert(body.end(), 10, 0);  // one frame of channels
  auto s = split_sprite_upload(body, meta, 0, 1);
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_TRUE(s->active);
  EXPECT_EQ(s->active->pixels, px);  // straight alpha, no premultiplication
  EXPECT_EQ(s->active->width, 2u);
  EXPECT_FALSE(s->idle);
}

TEST(SpritePng, Refusals) {
  SpriteMetaWire meta;
  meta.bmpWidth = 100;
  meta.bmpHeight = 40;
  Bytes truncated = rgba_png(100, 40, solid_pixels(100, 40, 1, 2, 3, 4));
  // The closing IEND chunk of a PNG is 12 bytes long, so cutting 20 also takes 8 bytes of the
  // chunk before it.
  truncated.resize(truncated.size() - 20);
  struct Case {
    const char* name;
    Bytes png;
    const char* error;
  };
  // The first three images have the declared 100 x 40 size, so their format alone can be the
  // reason for refusal; the fourth has the right format and a wrong width.
  const Case cases[] = {
      {"16-bit RGBA", testing::encode_png(100, 40, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, Bytes(100 * 40 * 8)),
       "sprite png must be RGBA8"},
      {"8-bit RGB", testing::encode_png(100, 40, SPNG_COLOR_TYPE_TRUECOLOR, 8, Bytes(100 * 40 * 3)),
       "sprite png must be RGBA8"},
      {"palette", testing::encode_png(100, 40, SPNG_COLOR_TYPE_INDEXED, 8, Bytes(100 * 40)),
       "sprite png must be RGBA8"},
      {"one column too wide", rgba_png(101, 40, solid_pixels(101, 40, 0, 0, 0, 255)), "sprite 3: bitmap dims mismatch"},
      {"no signature", Bytes(64, 'x'), "png: invalid signature"},
      {"truncated pixel data", truncated, "png: end of stream"},
  };
  for (const auto& c : cases) {
    // An empty fixture would be refused too, but that would prove nothing about the case.
    ASSERT_FALSE(c.png.empty()) << c.name;
    auto r = decode_sprite_png(c.png, meta, 3);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

TEST(SpritePng, HugeDeclaredImageIsRefusedBeforeInflating) {
  // A valid header claiming 60000 x 60000 RGBA (14 GB decoded) for a sprite declared 100 x 40: the size
  // is refused from the header alone.
  Bytes png = rgba_png(1, 1, Bytes{0, 0, 0, 0});
  // The width lies at byte 16 and the height at byte 20, after the 8-byte signature and the
  // chunk's length and type. Both are big-endian: 0xEA60 is 60000.
  for (int i : {16, 20}) png[i] = 0, png[i + 1] = 0, png[i + 2] = 0xEA, png[i + 3] = 0x60;
  std::uint32_t crc = crc32(png.data() + 12, 17);  // chunk type and data of IHDR
  // The checksum follows the 13 data bytes, at 16 + 13 = 29, highest byte first. It must match the
  // new size, or the header would be invalid for another reason than the one under test.
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  SpriteMetaWire meta;
  meta.bmpWidth = 100;
  meta.bmpHeight = 40;
  auto r = decode_sprite_png(png, meta, 0);
  EXPECT_EQ(r.error(), "sprite 0: bitmap dims mismatch");
}

}  // namespace
}  // namespace mirolune
