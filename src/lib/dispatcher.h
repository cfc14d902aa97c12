// The command dispatcher: one table of the program's commands, looked up by name.
#pragma once

#include <span>
#include <string_view>

#include "lib/host.h"

namespace mirolune {

enum class CommandMode { sync, async };

// Decodes the arguments, runs the command and gives its answer or rejection text.
using CommandFn = Result<Answer> (*)(Host& host, const Request& req);

struct CommandRow {
  std::string_view name;
  CommandMode mode;
  CommandFn run;
};

std::span<const CommandRow> command_table();

// Exact, case-sensitive lookup; nullptr when the name is not in the table.
const CommandRow* find_command(std::string_view name);

// Answers a request whose name is in the table (now or later, exactly once) and returns true;
// returns false without answering otherwise, and the caller rejects with not_found_text().
bool invoke_handler(Host& host, Request req, Responder respond);

std::string not_found_text(std::string_view name);

}  // namespace mirolune
