// The desktop program: builds the configuration, then runs the window over the core until it closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/permissions.h"
#include "platform/platform.h"
#include "shell/gl_renderer.h"
#include "shell/shell_app.h"
#include "shell/support/page_files.h"
#include "shell/support/software_gl.h"

namespace {

constexpr int kFatalStatus = 101;

// On a machine whose GL is software the engine paints on the CPU (see software_gl.h). Its web processes read
// the environment when they start, so this runs before any of them, and before GTK starts threads of its own.
bool choose_drawing(const std::string& renderer) {
  if (!mirolune::shell::is_software_renderer(renderer)) return false;
  for (const auto& [name, value] : mirolune::shell::software_drawing_environment()) setenv(name, value, 0);
  std::fprintf(stderr, "drawing on the CPU: this machine's GL is a software rasterizer (%s)\n", renderer.c_str());
  return true;
}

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

  // The probe takes a while with a software rasterizer: it runs beside the building of the context.
  std::future<std::string> renderer = std::async(std::launch::async, mirolune::shell::gl_renderer);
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

  options.software_gl = choose_drawing(renderer.get());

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
  // The window's engine makes some of its threads real-time (round-robin) wherever the process may do so by
  // itself: as root, or under a real-time priority limit. One such thread that waits for a lock by yielding keeps
  // the lock's holder, an ordinary thread it displaced, off the processor until the kernel's real-time throttling
  // lets ordinary threads run (after 0.95 s of each second): the window stood still for a second now and then
  // while a song loaded. Without the right the engine asks the desktop's RealtimeKit, which bounds such a
  // thread's time, or keeps its threads ordinary.
  mirolune::platform::forgo_realtime_scheduling();
  return run_entry(argc, argv);
}
