// The shell's built-in services ("plugin:" + area + "|" + command), run on the main thread once the
// main window's grant has allowed them.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "config/permissions.h"
#include "lib/ipc.h"

namespace mirolune::shell {

class ShellApp;

// Called exactly once, on the main thread, with the answer or the rejection text.
using Reply = std::function<void(Result<Answer>)>;

struct ServiceRow {
  std::string_view name;  // "plugin:dialog|open"
  void (*run)(ShellApp& app, const Request& req, const config::GrantEntry& grant, Reply reply);
};

std::span<const ServiceRow> service_table();

// Runs the service and returns true, or returns false without answering when the shell has none.
bool run_service(ShellApp& app, const Request& req, const config::GrantEntry& grant, Reply reply);

}  // namespace mirolune::shell
