// The page files compiled into the executable (generated at build time from the built page).
#pragma once

#include <vector>

#include "config/app_config.h"

namespace mirolune::shell {

std::vector<config::EmbeddedFile> embedded_page_files();

}  // namespace mirolune::shell
