// Temporary entry until the desktop window lands: builds the configuration and the core.
#include <cstdio>

#include "config/app_config.h"

int main() {
  auto ctx = mirolune::config::build_context_on_large_stack({});
  if (!ctx) {
    std::fprintf(stderr, "%s\n", ctx.error().c_str());
    return 101;
  }
  std::fprintf(stderr, "the desktop window is not available in this build\n");
  return 1;
}
