// The updater's settings as the build gives them. This file is compiled once per program, each time with its own
// MIROLUNE_UPDATER_ENDPOINT and MIROLUNE_UPDATER_PUBKEY (see mirolune_updater_settings in CMakeLists.txt).
#include "config/app_config.h"

#ifndef MIROLUNE_UPDATER_ENDPOINT
#error "MIROLUNE_UPDATER_ENDPOINT is a build setting"
#endif
#ifndef MIROLUNE_UPDATER_PUBKEY
#error "MIROLUNE_UPDATER_PUBKEY is a build setting"
#endif

namespace mirolune::config {

UpdaterConfig updater_settings() { return UpdaterConfig{{MIROLUNE_UPDATER_ENDPOINT}, MIROLUNE_UPDATER_PUBKEY}; }

}  // namespace mirolune::config
