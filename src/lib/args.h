// Readers of a command's JSON arguments, each giving the value or the rejection text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/ipc.h"

namespace mirolune::args {

// "invalid args `key` for command `cmd`: " + reason
std::string invalid(std::string_view cmd, std::string_view key, std::string_view reason);

// Finds the value of `key`: fails with the bytes-payload or missing-key reason.
Result<const Json*> lookup(const Request& req, std::string_view cmd, std::string_view key);

Result<std::string> text(const Request& req, std::string_view cmd, std::string_view key);
// Absent and null both give nullopt.
Result<std::optional<std::string>> optional_text(const Request& req, std::string_view cmd, std::string_view key);
Result<bool> boolean(const Request& req, std::string_view cmd, std::string_view key);
Result<std::uint32_t> u32(const Request& req, std::string_view cmd, std::string_view key);
Result<std::uint64_t> u64(const Request& req, std::string_view cmd, std::string_view key);

// The JSON type name used in type-error reasons ("string", "integer `-2`", "floating point `1.5`", ...).
std::string describe(const Json& value);

// The raw body of a raw-body command; `text` is the command's own rejection when the body is JSON.
Result<const Bytes*> raw(const Request& req, std::string_view text);

}  // namespace mirolune::args
