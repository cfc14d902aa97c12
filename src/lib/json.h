// JSON and byte types shared by the whole host.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace mirolune {

// Records keep their keys in the order the code writes them (answers are compact, keys in record order).
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

}  // namespace mirolune
