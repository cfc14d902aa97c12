#include "youtube/ytdlp_update.h"

#include <fcntl.h>
#include <poll.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "lib/os_files.h"
#include "platform/child_process.h"
#include "youtube/youtube_subtitles.h"
#include "youtube/ytdlp_location.h"
#include "youtube/ytdlp_output.h"

namespace mirolune {

namespace fs = std::filesystem;

namespace {

// Bounds of one download: how long to connect, how long the whole transfer may take, how large it may be.
struct FetchLimits {
  long connect_seconds;
  long total_seconds;
  std::size_t max_bytes;
};

constexpr FetchLimits kFeedLimits{30, 60, 4u << 20};
constexpr FetchLimits kChecksumLimits{30, 60, 1u << 20};
// The downloader's standalone builds are a few tens of MiB.
constexpr FetchLimits kProgramLimits{30, 600, 256u << 20};

Result<Bytes> http_get(const std::string& url, const FetchLimits& limits) {
  HttpGet get;
  get.connect_seconds = limits.connect_seconds;
  get.total_seconds = limits.total_seconds;
  get.max_bytes = limits.max_bytes;
  get.too_large = "the answer is larger than " + std::to_string(limits.max_bytes >> 20) + " MiB";
  get.stop_on_http_error = false;
  return http_fetch(url, get);
}

std::string sha256_hex(const Bytes& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

const GithubAsset* find_asset(const GithubRelease& release, std::string_view name) {
  for (const auto& asset : release.assets)
    if (asset.name == name) return &asset;
  return nullptr;
}

// Writes the new program beside the old one and moves it over in one rename, so a failure at any step
// leaves the installed downloader as it was.
Result<void> install_program(const fs::path& dir, const Bytes& program) {
  fs::path target = dir / ytdlp_program_name();
  fs::path staged = dir / (ytdlp_program_name() + ".download");
  int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
  if (fd < 0) return fail(os_error_text(errno));
  if (int err = write_all_bytes(fd, program); err != 0) return abandon_temporary(fd, staged.c_str(), err);
  if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) return abandon_temporary(fd, staged.c_str(), errno);
  if (::close(fd) != 0) return abandon_temporary(-1, staged.c_str(), errno);
  if (::rename(staged.c_str(), target.c_str()) != 0) return abandon_temporary(-1, staged.c_str(), errno);
  return {};
}

// Clears the flag that a self-update holds while it works.
struct UpdatingGuard {
  std::atomic<bool>& updating;
  ~UpdatingGuard() { updating.store(false); }
};

}  // namespace

std::optional<std::string_view> ytdlp_release_asset_name() {
#if defined(_WIN32)
  return "yt-dlp.exe";
#elif defined(__linux__) && defined(__x86_64__)
  return "yt-dlp_linux";
#elif defined(__linux__) && defined(__aarch64__)
  return "yt-dlp_linux_aarch64";
#else
  return std::nullopt;
#endif
}

Result<GithubRelease> parse_github_release(std::string_view body) {
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded()) return fail("failed to read the release record: not JSON");
  auto text_field = [](const Json& object, const char* key) -> Result<std::string> {
    auto it = object.find(key);
    if (it == object.end()) return fail(std::string("failed to read the release record: missing field `") + key + "`");
    if (!it->is_string()) return fail(std::string("failed to read the release record: `") + key + "` is not a string");
    return it->get<std::string>();
  };
  if (!json.is_object()) return fail("failed to read the release record: not an object");
  GithubRelease release;
  auto tag = text_field(json, "tag_name");
  if (!tag) return std::move(tag).take_error();
  release.tag_name = *tag;
  auto assets = json.find("assets");
  if (assets == json.end()) return fail("failed to read the release record: missing field `assets`");
  if (!assets->is_array()) return fail("failed to read the release record: `assets` is not a list");
  for (const auto& item : *assets) {
    if (!item.is_object()) return fail("failed to read the release record: an asset is not an object");
    auto name = text_field(item, "name");
    if (!name) return std::move(name).take_error();
    auto address = text_field(item, "browser_download_url");
    if (!address) return std::move(address).take_error();
    release.assets.push_back({*name, *address});
  }
  return release;
}

std::optional<std::string> find_checksum(std::string_view sums, std::string_view name) {
  while (!sums.empty()) {
    auto end = sums.find('\n');
    std::string_view line = trim_white_space(sums.substr(0, end));
    sums = end == std::string_view::npos ? std::string_view() : sums.substr(end + 1);
    // "<64 hex digits>  <name>", the name marked with "*" in binary mode.
    auto gap = line.find_first_of(" \t");
    if (gap != 64) continue;
    std::string_view listed = trim_white_space(line.substr(gap));
    if (listed.starts_with('*')) listed.remove_prefix(1);
    if (listed != name) continue;
    std::string hex(line.substr(0, 64));
    for (char& c : hex) {
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return hex;
  }
  return std::nullopt;
}

Result<std::string> query_ytdlp_version(const Host& host, std::chrono::seconds limit) {
  auto command = ytdlp_command(host);
  if (!command) return std::move(command).take_error();
  command->args = {"--version"};
  command->out = Stdio::pipe;
  command->err = Stdio::null;
  command->new_process_group = true;  // a downloader that hangs is stopped with whatever it started
  auto child = ChildProcess::spawn(*command);
  if (!child) return fail(cause_after_colon(child.error()));
  // Read until the output ends, but never past the limit: a hung downloader must not hold the caller.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string output;
  int fd = (*child)->stdout_fd();
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      (*child)->terminate();
      (*child)->wait();
      return fail("yt-dlp did not print its version within " + std::to_string(limit.count()) + " seconds");
    }
    if (ready < 0 || !append_some(fd, output, 4096)) break;
  }
  // The exit code is not examined: whatever was printed is the answer. The output has ended, so the
  // process is ending too; it is still given the time left.
  if (!(*child)->wait_for(
          std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                   std::chrono::milliseconds(0)))) {
    (*child)->terminate();
    (*child)->wait();
  }
  return std::string(trim_white_space(utf8_lossy(output)));
}

Result<SelfUpdateResult> youtube_self_update(Host& host) {
  // The update's own flag refuses imports meanwhile (with their own text) and a second update; an import
  // that is running refuses the update. The flag is set before the import's is read (see YoutubeSession).
  YoutubeSession& session = host.youtube;
  if (session.running->load() || session.updating.exchange(true)) return SelfUpdateResult{false, ""};
  UpdatingGuard guard{session.updating};
  if (session.running->load()) return SelfUpdateResult{false, ""};

  auto feed = http_get(host.youtube.release_feed_url(), kFeedLimits);
  if (!feed) return std::move(feed).take_error();
  auto release = parse_github_release(std::string_view(reinterpret_cast<const char*>(feed->data()), feed->size()));
  if (!release) return std::move(release).take_error();
  auto installed = query_ytdlp_version(host);
  if (!installed) return std::move(installed).take_error();
  if (*installed == release->tag_name) return SelfUpdateResult{false, release->tag_name};

  auto asset_name = ytdlp_release_asset_name();
  const GithubAsset* asset = asset_name ? find_asset(*release, *asset_name) : nullptr;
  if (asset == nullptr) return fail("no matching yt-dlp release asset for this platform");
  const GithubAsset* sums_asset = find_asset(*release, kReleaseChecksumAsset);
  if (sums_asset == nullptr) return fail("the yt-dlp release publishes no checksum file");
  auto sums = http_get(sums_asset->browser_download_url, kChecksumLimits);
  if (!sums) return std::move(sums).take_error();
  auto expected =
      find_checksum(std::string_view(reinterpret_cast<const char*>(sums->data()), sums->size()), asset->name);
  if (!expected) return fail("the yt-dlp release's checksum file does not list " + asset->name);

  auto program = http_get(asset->browser_download_url, kProgramLimits);
  if (!program) return std::move(program).take_error();
  if (sha256_hex(*program) != *expected) return fail("checksum mismatch for the downloaded " + asset->name);

  auto dir = ytdlp_dir(host);
  if (!dir) return std::move(dir).take_error();
  if (auto installed_ok = install_program(*dir, *program); !installed_ok) return std::move(installed_ok).take_error();
  return SelfUpdateResult{true, release->tag_name};
}

Json serialize_self_update_result(const SelfUpdateResult& result) {
  return Json{{"updated", result.updated}, {"version", result.version}};
}

}  // namespace mirolune
