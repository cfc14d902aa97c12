#include "export/user_media.h"

namespace mirolune {

namespace {
// The encoder's words when a container is not on the list it was given, after "[<name> @ <address>] ".
constexpr std::string_view kRefusal = "Format not on whitelist";
}  // namespace

std::vector<std::string> user_media_input_options() {
  return {"-protocol_whitelist", "file", "-format_whitelist", std::string(kUserMediaFormats)};
}

std::optional<std::string> refused_format(std::string_view errors) {
  auto at = errors.find(kRefusal);
  if (at == std::string_view::npos) return std::nullopt;
  auto line = errors.substr(0, at);
  if (auto nl = line.find_last_of('\n'); nl != std::string_view::npos) line.remove_prefix(nl + 1);
  if (!line.starts_with('[')) return std::string();
  auto end = line.find(" @ ");
  return std::string(end == std::string_view::npos ? std::string_view() : line.substr(1, end - 1));
}

}  // namespace mirolune
