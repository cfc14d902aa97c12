/*
 * Turns one named argument of a request into a typed C++ value, or into a rejection text that
 * names the key and the command. The readers for JSON values go through lookup(), which finds the
 * value, then test its JSON type before converting it, so no value is coerced from another type.
 * Raw bodies take a separate path that skips key lookup.
 */
#include "lib/args.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace mirolune::args {

std::string invalid(std::string_view cmd, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(cmd).append("`: ").append(reason);
  return out;
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: {
      std::ostringstream s;
      // The classic locale keeps the decimal point a dot whatever the process locale is. Default
      // stream precision applies, so 2.0 prints as `2`.
      s.imbue(std::locale::classic());
      s << value.get<double>();
      return "floating point `" + s.str() + "`";
    }
    case Json::value_t::string:
      // dump() adds the quotes and escapes control characters, so a line break in the value cannot
      // split the message.
      return "string " + Json(value.get<std::string>()).dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// The returned pointer refers into the request's own JSON, so it must not outlive `req`. A body
// that is an array or a scalar gets the missing-key reason; a key holding null counts as found.
Result<const Json*> lookup(const Request& req, std::string_view cmd, std::string_view key) {
  if (req.is_raw()) {
    std::string reason = "command ";
    reason.append(cmd)
        .append(" expected a value for key ")
        .append(key)
        .append(" but the IPC call used a bytes payload");
    return fail(invalid(cmd, key, reason));
  }
  const Json& body = req.json();
  if (body.is_object()) {
    auto it = body.find(std::string(key));
    if (it != body.end()) return &*it;
  }
  std::string reason = "command ";
  reason.append(cmd).append(" missing required key ").append(key);
  return fail(invalid(cmd, key, reason));
}

Result<std::string> text(const Request& req, std::string_view cmd, std::string_view key) {
  auto v = lookup(req, cmd, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_string()) return fail(invalid(cmd, key, "invalid type: " + describe(**v) + ", expected a string"));
  return (*v)->get<std::string>();
}

Result<std::optional<std::string>> optional_text(const Request& req, std::string_view cmd, std::string_view key) {
  if (!req.is_raw()) {
    const Json& body = req.json();
    // Absence has to be settled before lookup(), which would reject it. A raw body skips this test
    // so that lookup() still reports it as an error.
    if (!body.is_object() || !body.contains(std::string(key))) return std::optional<std::string>{};
  }
  auto v = lookup(req, cmd, key);
  if (!v) return std::move(v).take_error();
  if ((*v)->is_null()) return std::optional<std::string>{};
  if (!(*v)->is_string()) return fail(invalid(cmd, key, "invalid type: " + describe(**v) + ", expected a string"));
  return std::optional<std::string>((*v)->get<std::string>());
}

Result<bool> boolean(const Request& req, std::string_view cmd, std::string_view key) {
  auto v = lookup(req, cmd, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_boolean()) return fail(invalid(cmd, key, "invalid type: " + describe(**v) + ", expected a boolean"));
  return (*v)->get<bool>();
}

namespace {

template <class T>
Result<T> unsigned_int(const Request& req, std::string_view cmd, std::string_view key, const char* type_name) {
  auto v = lookup(req, cmd, key);
  if (!v) return std::move(v).take_error();
  const Json& j = **v;
  // This test comes first because is_number_integer() is true for unsigned values too, and one
  // above the int64 range would come out negative there.
  if (j.is_number_unsigned()) {
    auto n = j.get<std::uint64_t>();
    // For u32, 4294967296 is refused here instead of being cut to 0 by the cast.
    if (n > std::numeric_limits<T>::max())
      return fail(invalid(cmd, key, "invalid value: " + describe(j) + ", expected " + type_name));
    return static_cast<T>(n);
  }
  if (j.is_number_integer()) {  // parsed text keeps non-negative integers unsigned; built values may not
    auto n = j.get<std::int64_t>();
    // The sign is tested before the cast, since -1 would otherwise become 18446744073709551615 and
    // pass as a u64.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= std::numeric_limits<T>::max()) return static_cast<T>(n);
    return fail(invalid(cmd, key, "invalid value: " + describe(j) + ", expected " + type_name));
  }
  // Floats end here even when whole: 3.0 is a type error.
  return fail(invalid(cmd, key, "invalid type: " + describe(j) + ", expected " + type_name));
}

}  // namespace

Result<std::uint32_t> u32(const Request& req, std::string_view cmd, std::string_view key) {
  return unsigned_int<std::uint32_t>(req, cmd, key, "u32");
}

Result<std::uint64_t> u64(const Request& req, std::string_view cmd, std::string_view key) {
  return unsigned_int<std::uint64_t>(req, cmd, key, "u64");
}

// The bytes stay owned by `req`; the caller gets only a pointer to them.
Result<const Bytes*> raw(const Request& req, std::string_view text) {
  if (!req.is_raw()) return fail(std::string(text));
  return &req.raw();
}

}  // namespace mirolune::args
