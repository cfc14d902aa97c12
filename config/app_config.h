// The compiled-in application configuration: identity, the one window, package information, updater.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace mirolune::config {

inline constexpr std::string_view kProductName = "MiroLune";
inline constexpr std::string_view kVersion = "1.4.0";
inline constexpr std::string_view kIdentifier = "com.mirolune.app";
inline constexpr std::string_view kDescription = "MiroLune karaoke synchronization editor";
inline constexpr std::string_view kPackageName = "mirolune";

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  bool operator==(const SemVer&) const = default;
};
// Parses "MAJOR.MINOR.PATCH" (digits only, no leading zeros).
Result<SemVer> parse_semver(std::string_view text);

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  double width, height;
  double min_width, min_height;
  bool maximized;
  Rgba background_color;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string description;
  std::string package_name;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64, 152 characters
};

// The updater's manifest address and signing key, fixed when the program is built. Each program links the
// definition built with its own settings (config/updater_settings.cpp).
UpdaterConfig updater_settings();

struct BundleConfig {
  std::vector<std::string> icons;
  std::vector<std::string> external_bin;
};

struct BuildConfig {
  std::string frontend_dist;
  std::string dev_url;
};

inline constexpr int kIconSizePx = 32;
using Icon = std::array<std::uint8_t, kIconSizePx * kIconSizePx * 4>;

// The default window icon: a green rounded square with a white microphone, a thin circle and a play triangle.
const Icon& default_window_icon();

// One embedded page file: its path ("/app.html", "/assets/...") and its Brotli-compressed bytes.
struct EmbeddedFile {
  std::string_view path;
  const std::uint8_t* data;
  std::size_t size;
};

struct AppContext {
  PackageInfo package;
  std::string identifier;
  std::vector<WindowConfig> windows;
  BuildConfig build;
  BundleConfig bundle;
  UpdaterConfig updater;
  const Icon* icon;
  std::vector<EmbeddedFile> assets;
};

// Builds the context from constants; a failure is a fault of the build.
Result<AppContext> build_context(std::vector<EmbeddedFile> assets);

// Builds the context on a thread with an 8 MiB stack and joins it at once.
// Failures: "unable to create thread with 8MiB stack", or the builder's own text.
Result<AppContext> build_context_on_large_stack(std::vector<EmbeddedFile> assets);

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kContextThreadFailure = "unable to create thread with 8MiB stack";

}  // namespace mirolune::config
