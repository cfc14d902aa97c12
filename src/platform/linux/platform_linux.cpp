#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/platform.h"

namespace mirolune::platform {

namespace fs = std::filesystem;

namespace {

// The XDG base folder named by `variable`, else `fallback` under the home folder.
std::optional<fs::path> xdg_base_dir(const char* variable, const fs::path& fallback) {
  const char* xdg = std::getenv(variable);
  if (xdg != nullptr && *xdg == '/') return fs::path(xdg);  // relative values are invalid per the XDG rules
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return fs::path(home) / fallback;
  return std::nullopt;
}

// A running process as /proc tells it: its parent and its name, cut to 15 bytes by the system.
struct RunningProcess {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;
};

// The name and the parent of process `pid` from its "stat" line; nullopt once it has ended.
std::optional<RunningProcess> read_process(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // "pid (name) state parent ...": the name may hold spaces and parentheses itself.
  auto open = line.find('(');
  auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  long parent = 0;
  if (!(rest >> state >> parent)) return std::nullopt;
  return RunningProcess{pid, static_cast<pid_t>(parent), line.substr(open + 1, close - open - 1)};
}

// The ids of /proc's entries named `folder` that are numbers: processes, or a process's threads.
std::vector<pid_t> numbered_entries(const fs::path& folder) {
  std::vector<pid_t> ids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      ids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return ids;
}

}  // namespace

std::optional<fs::path> roaming_app_data_dir() { return xdg_base_dir("XDG_DATA_HOME", fs::path(".local") / "share"); }

std::optional<fs::path> user_cache_dir() { return xdg_base_dir("XDG_CACHE_HOME", ".cache"); }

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

void forgo_realtime_scheduling() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_RTPRIO, &none);
  // Out of the bounding set, a program started as root does not get it back. Dropping it there needs CAP_SETPCAP,
  // which root has; the programs a process without it starts gain no capability anyway (but from their file's).
  ::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, sets) != 0) return;
  constexpr unsigned kWord = CAP_SYS_NICE / 32;
  constexpr std::uint32_t kBit = 1U << (CAP_SYS_NICE % 32);
  if (((sets[kWord].effective | sets[kWord].permitted | sets[kWord].inheritable) & kBit) == 0) return;
  sets[kWord].effective &= ~kBit;
  sets[kWord].permitted &= ~kBit;
  sets[kWord].inheritable &= ~kBit;
  ::syscall(SYS_capset, &header, sets);
}

std::size_t move_started_programs_to_background(std::string_view program) {
  errno = 0;
  const int host = ::getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return 0;
  const int background = std::min(host + kBackgroundNiceSteps, kNicest);
  std::vector<RunningProcess> running;
  for (pid_t pid : numbered_entries("/proc"))
    if (auto process = read_process(pid)) running.push_back(std::move(*process));
  // This process's descendants: whoever's parent is one of them, until none is added.
  std::set<pid_t> ours{::getpid()};
  for (bool added = true; added;) {
    added = false;
    for (const auto& process : running)
      if (ours.count(process.parent) != 0 && ours.insert(process.pid).second) added = true;
  }
  const std::string_view shown = program.substr(0, 15);
  std::size_t moved = 0;
  for (const auto& process : running) {
    if (process.pid == ::getpid() || ours.count(process.pid) == 0 || process.name != shown) continue;
    for (pid_t thread : numbered_entries(fs::path("/proc") / std::to_string(process.pid) / "task")) {
      errno = 0;
      const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
      if (errno == 0 && now < background && ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), background) == 0)
        ++moved;
    }
  }
  return moved;
}

std::vector<std::pair<std::string, std::string>> frame_encoder_environment() {
  // glibc's allocator gives a freed block of a few megabytes back to the system at once, so the next frame's
  // block faults in afresh. Fixed thresholds above a frame's size keep the block; huge pages back it. Tunables
  // the user set stay after these, so theirs win.
  std::string tunables =
      "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=536870912:"
      "glibc.malloc.top_pad=33554432";
  if (const char* own = std::getenv("GLIBC_TUNABLES"); own != nullptr && *own != '\0') {
    tunables += ':';
    tunables += own;
  }
  return {{"GLIBC_TUNABLES", std::move(tunables)}};
}

void LargeBufferRelease::operator()(std::uint8_t* data) const {
  if (data != nullptr) ::munmap(data, bytes);
}

LargeBuffer allocate_large_buffer(std::size_t bytes) {
  if (bytes == 0) return LargeBuffer(nullptr, LargeBufferRelease{});
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return LargeBuffer(nullptr, LargeBufferRelease{});
  // Advice only: a system without transparent huge pages keeps small ones.
  (void)::madvise(p, bytes, MADV_HUGEPAGE);
  return LargeBuffer(static_cast<std::uint8_t*>(p), LargeBufferRelease{bytes});
}

}  // namespace mirolune::platform
