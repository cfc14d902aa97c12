// Permission sets of the shell's built-in commands and the grant of the main window, kept as data.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"
#include "lib/result.h"

namespace mirolune::config {

struct Permission {
  std::string name;                 // "allow-open", "deny-open", "allow-default-urls"
  std::vector<std::string> allow;   // commands of the area it allows
  std::vector<std::string> deny;    // commands of the area it denies
  std::optional<Json> scope_allow;  // list of allowed scope entries, when the permission carries a scope
};

struct PermissionArea {
  std::string name;                      // "core:window", "dialog", ...
  std::vector<std::string> default_set;  // permission references, in order
  std::vector<Permission> permissions;
};

// The catalogue of every area the shell knows, in a fixed order.
const std::vector<PermissionArea>& permission_catalogue();

// One built-in command a window may call, keyed by the name the page sends ("plugin:dialog|open").
struct GrantEntry {
  std::vector<std::string> windows;  // window-name patterns
  std::optional<Json> scope_allow;   // allowed scope entries of the command, when it has a scope
};

struct Grant {
  std::map<std::string, GrantEntry, std::less<>> allowed;
};

// Resolves the main window's grant against the catalogue; a dangling reference is a fault of the build.
Result<Grant> resolve_main_grant(const std::vector<PermissionArea>& catalogue);

// The page's command name of a command of an area: "plugin:" + area without "core:" + "|" + command.
std::string plugin_command_name(std::string_view area, std::string_view command);

// Answers the entry when `window` may call the built-in `command`, else the refusal text
// ("Command " + command + " not allowed by ACL").
Result<const GrantEntry*> check_grant(const Grant& grant, std::string_view window, std::string_view command);

// Matches a path against a scope pattern: "**" spans folders, "*" and "?" stay inside one name.
bool scope_path_matches(std::string_view pattern, std::string_view path);

}  // namespace mirolune::config
