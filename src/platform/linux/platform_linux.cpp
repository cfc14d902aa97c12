#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/platform.h"

namespace mirolune::platform {

namespace fs = std::filesystem;

std::optional<fs::path> roaming_app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg == '/') return fs::path(xdg);  // relative values are invalid per the XDG rules
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return fs::path(home) / ".local" / "share";
  return std::nullopt;
}

fs::path system_temp_dir() {
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : p;
}

std::optional<fs::path> executable_dir(std::error_code& error) {
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.parent_path();
}

unsigned available_parallelism() {
  // The CPUs this process may run on (an affinity mask or a container can allow fewer than are online).
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::thread::hardware_concurrency();
}

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace mirolune::platform
