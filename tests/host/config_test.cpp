/*
 * Pins the built-in application configuration to literal values: identity, window, bundle and
 * build settings, the updater's form, the window icon and version parsing. Each test builds or
 * fetches what it needs, so the tests can run in any order. Results are asserted with ok() or a
 * size check before they are dereferenced or indexed, since a failed expectation alone would let
 * the test run on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/app_config.h"

namespace mirolune::config {
namespace {

TEST(Config, IdentityWindowAndPackage) {
  auto ctx = build_context_on_large_stack({});
  ASSERT_TRUE(ctx.ok()) << ctx.error();
  EXPECT_EQ(ctx->identifier, "com.mirolune.app");
  EXPECT_EQ(ctx->package.name, "MiroLune");
  EXPECT_EQ(ctx->package.version, (SemVer{1, 4, 0}));
  EXPECT_EQ(ctx->package.description, "MiroLune karaoke synchronization editor");
  EXPECT_EQ(ctx->package.package_name, "mirolune");
  ASSERT_EQ(ctx->windows.size(), 1u);
  const auto& w = ctx->windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "app.html");
  EXPECT_EQ(w.title, "MiroLune");
  EXPECT_EQ(w.width, 1440.0);
  EXPECT_EQ(w.height, 900.0);
  EXPECT_EQ(w.min_width, 1024.0);
  EXPECT_EQ(w.min_height, 700.0);
  EXPECT_TRUE(w.maximized);
  EXPECT_EQ(w.background_color, (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(ctx->build.frontend_dist, "../dist");
  EXPECT_EQ(ctx->build.dev_url, "http://localhost:5174/app.html");
  EXPECT_EQ(ctx->bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                         "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(ctx->bundle.external_bin, (std::vector<std::string>{"binaries/ffmpeg", "binaries/yt-dlp"}));
}

TEST(Config, UpdaterSettingsHaveTheirFixedForm) {
  auto ctx = build_context({});
  ASSERT_TRUE(ctx.ok());
  ASSERT_EQ(ctx->updater.endpoints.size(), 1u);
  const std::string& url = ctx->updater.endpoints[0];
  // A search limited to position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  const std::string suffix = "/releases/latest/download/latest.json";
  // Guards the subtraction below: with a shorter url the unsigned difference would wrap and substr
  // would throw.
  ASSERT_GE(url.size(), suffix.size());
  EXPECT_EQ(url.substr(url.size() - suffix.size()), suffix);
  EXPECT_EQ(ctx->updater.pubkey.size(), 152u);
  EXPECT_EQ(ctx->updater.pubkey.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
}

TEST(Config, IconIsA32PxGreenSquareWithWhiteMarks) {
  const Icon& icon = default_window_icon();
  ASSERT_EQ(icon.size(), 4096u);
  // Rows of 32 pixels, four bytes each in RGBA order: px(3, 16) starts at byte (16 * 32 + 3) * 4 =
  // 2060.
  auto px = [&](int x, int y) { return &icon[(y * 32 + x) * 4]; };
  EXPECT_LT(px(0, 0)[3], 64);    // rounded corner: transparent
  EXPECT_EQ(px(3, 16)[3], 255);  // inside the square: opaque green
  EXPECT_GT(px(3, 16)[1], px(3, 16)[0]);
  EXPECT_EQ(px(14, 12)[0], 255);  // microphone head: white
  EXPECT_EQ(px(14, 12)[2], 255);
}

TEST(Config, SemverParsing) {
  EXPECT_EQ(parse_semver("1.4.0").value(), (SemVer{1, 4, 0}));
  EXPECT_EQ(parse_semver("10.20.30").value(), (SemVer{10, 20, 30}));
  // Parts missing or in excess, a leading zero, a letter, a suffix and a leading space are each
  // refused, and the error repeats the input unchanged.
  for (const char* bad : {"", "1.4", "1.4.0.1", "01.4.0", "1.a.0", "1.4.0-beta", " 1.4.0"}) {
    SCOPED_TRACE(bad);
    auto r = parse_semver(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("invalid version: ") + bad);
  }
}

}  // namespace
}  // namespace mirolune::config
