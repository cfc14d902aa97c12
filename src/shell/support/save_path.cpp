#include "shell/support/save_path.h"

#include <filesystem>
#include <system_error>

namespace mirolune::shell {

SavePath complete_save_path(const std::string& chosen, std::string_view extension) {
  std::string base = chosen.substr(chosen.rfind('/') + 1);
  if (chosen.empty() || extension.empty() || base.find('.') != std::string::npos) return {chosen, false};
  SavePath out{chosen + "." + std::string(extension), false};
  std::error_code ec;
  out.replaces_unconfirmed = std::filesystem::exists(std::filesystem::symlink_status(out.path, ec));
  return out;
}

}  // namespace mirolune::shell
