// What the host needs from the operating system, one small function each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace mirolune::platform {

// The executable suffix of the bundled programs ("ffmpeg" + suffix): ".exe" on Windows, empty here.
#ifdef _WIN32
inline constexpr std::string_view kExeSuffix = ".exe";
#else
inline constexpr std::string_view kExeSuffix = "";
#endif

// Windows' CREATE_NO_WINDOW creation flag for child processes; spawning ignores it on Linux.
inline constexpr unsigned kCreateNoWindow = 0x08000000;

// The user's roaming application data folder: $XDG_DATA_HOME, else ~/.local/share. nullopt when neither resolves.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The user's cache folder: $XDG_CACHE_HOME, else ~/.cache. nullopt when neither resolves.
std::optional<std::filesystem::path> user_cache_dir();

// The folder of the running executable; nullopt with the cause in `error` when its path cannot be read.
std::optional<std::filesystem::path> executable_dir(std::error_code& error);

// The machine's available parallelism; 0 when it cannot be read.
unsigned available_parallelism();

// Ignore SIGPIPE so a child that closes its input turns writes into errors instead of killing the host.
void ignore_sigpipe();

// Gives up, for this process and every program it starts, the right to make threads real-time by itself (root's
// CAP_SYS_NICE, a real-time priority limit). Call before any thread starts: threads take the caller's rights.
void forgo_realtime_scheduling();

// The priority of work in the background: this many steps nicer than the host (never nicer than the nicest
// there is), so that it takes the CPU from the window only when the window leaves some.
inline constexpr int kBackgroundNiceSteps = 10;
inline constexpr int kNicest = 19;

// Moves every thread of the running programs called `program` that this process started, itself or through
// them, to the background's priority. A thread already as nice keeps its own; the threads they start later take
// it from the thread that starts them. Answers how many threads it moved.
std::size_t move_started_programs_to_background(std::string_view program);

// Variables added to the environment of an encoder that reads megabyte frames from a pipe: its allocator
// keeps the freed frame memory for the next frame and backs it with large pages, instead of handing it back
// and taking fresh pages (a page fault every few kilobytes) for every frame. Empty where nothing applies.
std::vector<std::pair<std::string, std::string>> frame_encoder_environment();

struct LargeBufferRelease {
  std::size_t bytes = 0;
  void operator()(std::uint8_t* data) const;
};
using LargeBuffer = std::unique_ptr<std::uint8_t[], LargeBufferRelease>;

// `bytes` of zeroed memory for frames that are drawn again and again and then handed to a pipe by reference,
// backed by large pages where the system offers them (fewer page-table walks on both sides of the pipe).
// Null when the memory cannot be had.
LargeBuffer allocate_large_buffer(std::size_t bytes);

}  // namespace mirolune::platform
