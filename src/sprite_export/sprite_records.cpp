/*
 * Turns the page's JSON into typed export records and cuts a sprite's binary upload into bitmaps
 * and per-frame channels. Small readers check one JSON value each; FieldReader finds the value by
 * key or position and stores what the reader returns, and the first failure ends the record with
 * its message. The lengths read into SpriteMetaWire later drive split_sprite_upload, which
 * compares the body's size with them before it reads a byte. The record readers accept a width or
 * rate of 0, so that range needs a call of check_frame_format.
 */
#include "sprite_export/sprite_records.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "lib/args.h"
#include "sprite_export/sprite_png.h"

namespace mirolune {

namespace {

// For a value of the wrong JSON kind; value_error() is for the right kind outside the range.
std::string type_error(const Json& v, std::string_view expected) {
  return "invalid type: " + args::describe(v) + ", expected " + std::string(expected);
}

std::string value_error(const Json& v, std::string_view expected) {
  return "invalid value: " + args::describe(v) + ", expected " + std::string(expected);
}

// Takes integers only: 3.0 is a float to the JSON library and gives a type error, while -1 and
// 4294967296 give a value error.
Result<std::uint32_t> read_u32(const Json& v) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return fail(value_error(v, "u32"));
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_integer()) {  // a signed integer: parsed negative, or built from a signed C++ value
    auto n = v.get<std::int64_t>();
    if (n < 0 || n > std::int64_t(std::numeric_limits<std::uint32_t>::max())) return fail(value_error(v, "u32"));
    return static_cast<std::uint32_t>(n);
  }
  return fail(type_error(v, "u32"));
}

Result<std::int64_t> read_i64(const Json& v) {
  // The unsigned case must come first, because is_number_integer() is true for unsigned values
  // too: 9223372036854775808 read as int64_t would wrap to a negative number and be accepted.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fail(value_error(v, "i64"));
    return static_cast<std::int64_t>(n);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return fail(type_error(v, "i64"));
}

// Page floats arrive as doubles; out-of-range values saturate instead of overflowing the narrower type.
float saturate_to_float(double d) {
  // NaN compares false with both limits and would pass through the cast, so it is caught first.
  if (std::isnan(d)) return 0.0f;
  constexpr double kMax = std::numeric_limits<float>::max();
  // The cast of a double beyond float's range is undefined, so 1e39 and infinity stop here and
  // become the largest float, about 3.4e38.
  if (d > kMax) return std::numeric_limits<float>::max();
  if (d < -kMax) return std::numeric_limits<float>::lowest();
  return static_cast<float>(d);
}

// Whole numbers are accepted as well. Only NaN is replaced; nothing is narrowed, so there is no
// limit to apply.
Result<double> read_f64(const Json& v) {
  if (!v.is_number()) return fail(type_error(v, "f64"));
  double d = v.get<double>();
  return std::isnan(d) ? 0.0 : d;
}

Result<float> read_f32(const Json& v) {
  if (!v.is_number()) return fail(type_error(v, "f32"));
  return saturate_to_float(v.get<double>());
}

// No conversion from other kinds: 1 and "true" are type errors.
Result<bool> read_bool(const Json& v) {
  if (!v.is_boolean()) return fail(type_error(v, "a boolean"));
  return v.get<bool>();
}

Result<std::string> read_string(const Json& v) {
  if (!v.is_string()) return fail(type_error(v, "a string"));
  return v.get<std::string>();
}

// An explicit null gives an empty optional, the same result as a missing key. An empty string
// stays a present value.
Result<std::optional<std::string>> read_optional_string(const Json& v) {
  if (v.is_null()) return std::optional<std::string>{};
  auto s = read_string(v);
  if (!s) return std::move(s).take_error();
  return std::optional<std::string>(std::move(*s));
}

// Walks a record given as an object (by key) or an array (by position). A field whose value is absent
// (missing key, or past the end of a short array) keeps its default unless it is required.
class FieldReader {
 public:
  // `field_count` must match the number of fields the caller reads: it is both the longest array
  // accepted and the number in the length message.
  FieldReader(const Json& value, std::string_view record, std::size_t field_count)
      : value_(value), record_(record), field_count_(field_count) {}

  // Runs before the fields are read; otherwise a plain number or string would be reported as a
  // missing field. Only the upper length is tested, since the tail of a short array may be
  // optional. Unknown object keys are ignored.
  Result<void> check_shape() const {
    if (value_.is_array()) {
      if (value_.size() > field_count_) return length_error();
      return {};
    }
    if (!value_.is_object()) return fail(type_error(value_, "struct " + std::string(record_)));
    return {};
  }

  // The value of field `index` named `key`, or nullptr when absent.
  const Json* find(std::size_t index, const char* key) const {
    // A null value counts as present, so null for a number or boolean field is a type error and
    // does not select the default.
    if (value_.is_array()) return index < value_.size() ? &value_[index] : nullptr;
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
  }

  // An array has no key to name, so its length is reported. With 4 elements for SpriteMetaWire,
  // fields 4 and 5 keep their defaults and field 6 fails with "invalid length 4".
  Error missing(const char* key) const {
    if (value_.is_array()) return length_error();
    return fail(std::string("missing field `") + key + "`");
  }

  // Reads a required field into `out` with `read`.
  template <class T, class Read>
  Result<void> required(std::size_t index, const char* key, T& out, Read read) const {
    const Json* v = find(index, key);
    if (v == nullptr) return missing(key);
    return store(*v, out, read);
  }

  // Reads an optional field; absent leaves `out` at its default.
  template <class T, class Read>
  Result<void> optional(std::size_t index, const char* key, T& out, Read read) const {
    const Json* v = find(index, key);
    if (v == nullptr) return {};
    return store(*v, out, read);
  }

 private:
  // An array record with too many elements, or too few for a required field.
  Error length_error() const {
    return fail("invalid length " + std::to_string(value_.size()) + ", expected struct " + std::string(record_) +
                " with " + std::to_string(field_count_) + " elements");
  }

  template <class T, class Read>
  static Result<void> store(const Json& v, T& out, Read read) {
    // `out` is written only after a successful read, so a failure leaves its default in place.
    auto r = read(v);
    if (!r) return std::move(r).take_error();
    out = std::move(*r);
    return {};
  }

  // A reference, so find() can return pointers into the caller's document; the value must outlive
  // the reader.
  const Json& value_;
  std::string_view record_;
  std::size_t field_count_;
};

// Leaves the enclosing function with the first error. The expression is evaluated once, and the
// do/while makes the macro a single statement.
#define MIROLUNE_TRY(expr)                                        \
  do {                                                            \
    auto try_result_ = (expr);                                    \
    if (!try_result_) return std::move(try_result_).take_error(); \
  } while (0)

// One bad element fails the whole list; an empty array is accepted.
Result<std::vector<SpriteMetaWire>> read_sprite_list(const Json& v) {
  if (!v.is_array()) return fail(type_error(v, "a sequence"));
  std::vector<SpriteMetaWire> out;
  out.reserve(v.size());
  for (const auto& element : v) {
    auto meta = read_sprite_meta_wire(element);
    if (!meta) return std::move(meta).take_error();
    out.push_back(*meta);
  }
  return out;
}

}  // namespace

// The indexes are the positions of the array form and so part of the format. Fields 4 and 5 lie
// before required ones, so only an object can leave them out; an array needs all 9 elements.
Result<SpriteMetaWire> read_sprite_meta_wire(const Json& value) {
  FieldReader r(value, "SpriteMetaWire", 9);
  MIROLUNE_TRY(r.check_shape());
  SpriteMetaWire m;
  MIROLUNE_TRY(r.required(0, "x", m.x, read_i64));
  MIROLUNE_TRY(r.required(1, "bmpWidth", m.bmpWidth, read_u32));
  MIROLUNE_TRY(r.required(2, "bmpHeight", m.bmpHeight, read_u32));
  MIROLUNE_TRY(r.required(3, "padPx", m.padPx, read_u32));
  MIROLUNE_TRY(r.optional(4, "sweepFeatherPx", m.sweepFeatherPx, read_f32));
  MIROLUNE_TRY(r.optional(5, "italicSkew", m.italicSkew, read_f32));
  MIROLUNE_TRY(r.required(6, "idleLen", m.idleLen, read_u32));
  MIROLUNE_TRY(r.required(7, "baseLen", m.baseLen, read_u32));
  MIROLUNE_TRY(r.required(8, "activeLen", m.activeLen, read_u32));
  return m;
}

// The last required field is at index 10, so an array of 11 elements is enough and leaves alpha
// and alphaCodec at their defaults.
Result<BeginArgs> read_begin_args(const Json& value) {
  FieldReader r(value, "BeginArgs", 13);
  MIROLUNE_TRY(r.check_shape());
  BeginArgs a;
  MIROLUNE_TRY(r.required(0, "width", a.width, read_u32));
  MIROLUNE_TRY(r.required(1, "height", a.height, read_u32));
  MIROLUNE_TRY(r.required(2, "fps", a.fps, read_u32));
  MIROLUNE_TRY(r.required(3, "totalFrames", a.totalFrames, read_u32));
  MIROLUNE_TRY(r.required(4, "sprites", a.sprites, read_sprite_list));
  MIROLUNE_TRY(r.optional(5, "bgVideoPath", a.bgVideoPath, read_optional_string));
  MIROLUNE_TRY(r.optional(6, "bgImagePath", a.bgImagePath, read_optional_string));
  MIROLUNE_TRY(r.optional(7, "bgBrightness", a.bgBrightness, read_f32));
  MIROLUNE_TRY(r.optional(8, "bgTrimStartSec", a.bgTrimStartSec, read_f64));
  MIROLUNE_TRY(r.optional(9, "audioPath", a.audioPath, read_optional_string));
  MIROLUNE_TRY(r.required(10, "outputPath", a.outputPath, read_string));
  MIROLUNE_TRY(r.optional(11, "alpha", a.alpha, read_bool));
  MIROLUNE_TRY(r.optional(12, "alphaCodec", a.alphaCodec, read_optional_string));
  return a;
}

#undef MIROLUNE_TRY

Result<BeginArgs> decode_begin_args(const Request& req, std::string_view cmd, std::string_view key) {
  auto v = args::lookup(req, cmd, key);
  if (!v) return std::move(v).take_error();
  auto a = read_begin_args(**v);
  // Only reader messages get the prefix here; a failed lookup is passed on as it came.
  if (!a) return fail(args::invalid(cmd, key, a.error()));
  return std::move(*a);
}

// The limits are inclusive: 16384 passes, 16385 fails. The rate must not be 0 because
// sprite_encode_args() divides by it.
Result<void> check_frame_format(std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
  if (width == 0 || height == 0 || width > kMaxFrameSide || height > kMaxFrameSide)
    return fail("invalid frame size: " + std::to_string(width) + "x" + std::to_string(height));
  if (fps == 0 || fps > kMaxFrameSide) return fail("invalid frame rate: " + std::to_string(fps));
  return {};
}

namespace {

// Assembles each word from single bytes, so neither the host's byte order nor the alignment of `p`
// matters; `p` follows PNG data of arbitrary length. Bytes 00 00 80 3F give 0x3F800000, which is
// 1.0. The caller guarantees 4 * count readable bytes.
std::vector<float> read_floats_le(const std::uint8_t* p, std::size_t count) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    std::uint32_t bits =
        std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&out[i], &bits, 4);
  }
  return out;
}

}  // namespace

// The body holds the idle, base and active PNGs, then for n frames n state bytes, n y floats, n
// fillX floats and n alpha bytes: 1 + 4 + 4 + 1 = 10 bytes a frame. Lengths 100, 0 and 50 with 30
// frames need 450 bytes.
Result<UploadedSprite> split_sprite_upload(const Bytes& body, const SpriteMetaWire& meta, std::size_t index,
                                           std::uint32_t total_frames) {
  // Widened before the multiplication: in 32 bits, 10 * n would wrap from 429496730 frames on.
  const std::uint64_t n = total_frames;
  const std::uint64_t expected =
      std::uint64_t(meta.idleLen) + std::uint64_t(meta.baseLen) + std::uint64_t(meta.activeLen) + 10 * n;
  // This exact match is what keeps every later step of `p` inside the body, so it must stay ahead
  // of the first read.
  if (body.size() != expected)
    return fail("sprite " + std::to_string(index) + ": expected " + std::to_string(expected) + " bytes, got " +
                std::to_string(body.size()));

  UploadedSprite s;
  const std::uint8_t* p = body.data();
  struct Slice {
    std::uint32_t len;
    std::optional<SpriteBitmap>* out;
  };
  // The list order is the order in the body. A zero length leaves `p` where it is and the sprite
  // without that bitmap.
  for (Slice slice : {Slice{meta.idleLen, &s.idle}, Slice{meta.baseLen, &s.base}, Slice{meta.activeLen, &s.active}}) {
    auto bitmap = decode_sprite_png(std::span(p, slice.len), meta, index);
    if (!bitmap) return std::move(bitmap).take_error();
    *slice.out = std::move(*bitmap);
    p += slice.len;
  }
  // The channels follow in fixed order, and each step of `p` must equal the bytes just read: n for
  // state, 4 * n for each float channel.
  s.state.assign(p, p + n);
  p += n;
  s.y = read_floats_le(p, n);
  p += 4 * n;
  s.fillX = read_floats_le(p, n);
  p += 4 * n;
  s.alpha.assign(p, p + n);
  s.x = meta.x;
  s.padPx = meta.padPx;
  s.sweepFeatherPx = meta.sweepFeatherPx;
  s.italicSkew = meta.italicSkew;
  return s;
}

}  // namespace mirolune
