// The desktop program: builds the configuration, then runs the window over the core until it closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/permissions.h"
#include "platform/platform.h"
#include "shell/shell_app.h"
#include "shell/support/page_files.h"

namespace {

constexpr int kFatalStatus = 101;

// Builds and runs the application; returns when the main window has closed.
int run(int argc, char** argv) {
  mirolune::shell::ShellOptions options;
  std::error_code ec;
  options.executable = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) options.executable = argv[0];
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--automation")
      options.automation = true;
    else
      options.argv.push_back(arg);
  }

  auto context = mirolune::config::build_context_on_large_stack(mirolune::shell::embedded_page_files());
  if (!context) {
    if (context.error() == mirolune::config::kContextThreadFailure)
      std::fprintf(stderr, "%s\n", context.error().c_str());
    else
      std::fprintf(stderr, "the generated application context failed during creation: %s\n", context.error().c_str());
    return kFatalStatus;
  }
  auto grant = mirolune::config::resolve_main_grant(mirolune::config::permission_catalogue());
  if (!grant) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n", grant.error().c_str());
    return kFatalStatus;
  }

  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "error while running the application: cannot open a display\n");
    return kFatalStatus;
  }
  g_set_prgname(mirolune::config::kPackageName.data());
  g_set_application_name(mirolune::config::kProductName.data());

  auto* app = new mirolune::shell::ShellApp(std::move(*context), std::move(*grant), std::move(options));
  app->run();
  // Workers of a running job may still hold the host: end without running destructors under them.
  std::fflush(nullptr);
  std::_Exit(0);
}

int run_entry(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the application: %s\n", e.what());
    return kFatalStatus;
  }
}

}  // namespace

int main(int argc, char** argv) {
  mirolune::platform::ignore_sigpipe();
  return run_entry(argc, argv);
}
