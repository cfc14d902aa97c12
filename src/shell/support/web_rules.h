// Rules of the shell's own scheme: which addresses are the page's, which go to the system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirolune::shell {

inline constexpr std::string_view kScheme = "mirolune";
inline constexpr std::string_view kOrigin = "mirolune://localhost";
// Command requests are POSTed to kOrigin + kIpcPrefix + the percent-encoded command name.
inline constexpr std::string_view kIpcPrefix = "/ipc/";

// True for an address of the embedded page (the shell's scheme on host "localhost", any path).
bool is_own_page(std::string_view address);

// True for the addresses the system may open for the page: http, https, mailto and tel.
bool is_openable_address(std::string_view address);

// Decodes %XX escapes; nullopt for a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace mirolune::shell
