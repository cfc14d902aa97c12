#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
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
