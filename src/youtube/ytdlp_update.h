// The downloader's version and its self-update from the project's release feed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/host.h"
#include "lib/http_fetch.h"

namespace mirolune {

struct SelfUpdateResult {
  bool updated = false;
  std::string version;  // the newest release's tag; empty when an import was running
};

struct GithubAsset {
  std::string name;
  std::string browser_download_url;
};

struct GithubRelease {
  std::string tag_name;
  std::vector<GithubAsset> assets;
};

// The release asset that holds the downloader for this platform; nullopt on a platform without one.
std::optional<std::string_view> ytdlp_release_asset_name();
// The release asset that lists the SHA-256 of every other asset.
inline constexpr std::string_view kReleaseChecksumAsset = "SHA2-256SUMS";

Result<GithubRelease> parse_github_release(std::string_view body);

// The SHA-256 (lower-case hex) that a "SHA2-256SUMS" file lists for `name`.
std::optional<std::string> find_checksum(std::string_view sums, std::string_view name);

// How long the downloader may take to print its version before it is stopped.
inline constexpr std::chrono::seconds kVersionQueryLimit{30};

// The installed downloader's "--version" output, trimmed. A downloader that has not ended its output within
// `limit` is stopped with whatever it started, and the query fails.
Result<std::string> query_ytdlp_version(const Host& host, std::chrono::seconds limit = kVersionQueryLimit);

// Installs the newest release when it differs from the installed version. Refused (not an error) while an
// import runs; the installed program stays byte for byte when anything fails.
Result<SelfUpdateResult> youtube_self_update(Host& host);

Json serialize_self_update_result(const SelfUpdateResult& result);

}  // namespace mirolune
