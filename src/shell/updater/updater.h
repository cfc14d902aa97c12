// The application updater without the window: the update manifest, version order, minisign signatures
// (Ed25519 through libsodium), bounded downloads and the atomic replacement of the executable.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "lib/http_fetch.h"
#include "lib/json.h"
#include "lib/result.h"

namespace mirolune::updater {

// -- versions

struct Version {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre;  // "beta.1" of "1.5.0-beta.1"; empty for a release
};

// "1.5.0", "v1.5.0", "1.5.0-beta.1+build.7" (build metadata is ignored).
Result<Version> parse_version(std::string_view text);
// Semantic-version precedence: negative, zero or positive as a is older, equal or newer than b.
int compare_versions(const Version& a, const Version& b);
std::string version_text(const config::SemVer& v);

// -- the manifest

// This machine's entry in the manifest's "platforms": "linux-x86_64" or "linux-aarch64".
std::string_view platform_key();

struct Manifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
  Json raw;
};

Result<Manifest> parse_manifest(std::string_view body, std::string_view platform);

// -- signatures

struct PublicKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> key;
};

// The configured key: base64 of a minisign public key file, the file's text, or its key line alone.
Result<PublicKey> parse_public_key(std::string_view text);

// Checks a package against a minisign signature (base64 of the signature file, or the file's text): the
// key id, the signature over the bytes (legacy "Ed") or over their BLAKE2b-512 hash (prehashed "ED"), and
// the global signature over the trusted comment.
Result<void> verify_signature(const PublicKey& key, std::string_view signature, const Bytes& package);

// -- downloads

// Only https addresses are fetched; plain http only from a loopback host (a feed served by tests).
using mirolune::check_fetch_url;

struct FetchLimits {
  long connect_seconds;
  long total_seconds;
  std::size_t max_bytes;
};

inline constexpr FetchLimits kManifestLimits{30, 60, 1024 * 1024};
inline constexpr FetchLimits kPackageLimits{30, 30 * 60, 512 * 1024 * 1024};

struct FetchObserver {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
};

// GET with the limits; a status outside 200..299, a size over the cap or a broken-off body fail.
Result<Bytes> fetch(const std::string& url, const FetchLimits& limits, const FetchObserver& observer = {});

// -- the two operations

struct Offer {
  std::string current_version;
  Manifest manifest;
};

// The manifest's offer when its version is newer than `current`, else nullopt.
Result<std::optional<Offer>> check_for_update(const std::string& endpoint, const config::SemVer& current);

// The answer of a check: {rid, currentVersion, version, date, body, rawJson}.
Json offer_json(const Offer& offer, std::uint32_t rid);

using ProgressSink = std::function<void(Json message)>;

// Downloads the offer's package, verifies it against `pubkey` and only then replaces `target` atomically.
// Reports {"event": "Started"|"Progress"|"Finished", "data": {...}} through `sink`.
Result<void> download_and_install(const Offer& offer, std::string_view pubkey, const std::filesystem::path& target,
                                  const ProgressSink& sink);

// Writes `bytes` beside `target` in a temporary file with the target's mode, then renames it over `target`.
Result<void> replace_file_atomically(const std::filesystem::path& target, const Bytes& bytes);

}  // namespace mirolune::updater
