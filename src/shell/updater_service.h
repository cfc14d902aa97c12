// The application updater's services: "plugin:updater|check" and "plugin:updater|download_and_install".
#pragma once

#include "shell/services.h"

namespace mirolune::shell {

void updater_check(ShellApp& app, const Request& req, const config::GrantEntry& grant, Reply reply);
void updater_download_and_install(ShellApp& app, const Request& req, const config::GrantEntry& grant, Reply reply);

}  // namespace mirolune::shell
