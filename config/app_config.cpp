/*
 * Assembles the compiled-in application context and draws the window icon pixel by pixel.
 * build_context parses the version constant first and gives up there if it is malformed, then
 * fills the context from constants, the updater settings, the shared icon and the caller's asset
 * list. build_context_on_large_stack runs the same function on a thread of its own and hands back
 * its result or error. The icon is computed on first request and kept, so contexts point to the
 * same pixels.
 */
#include "config/app_config.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace mirolune::config {

Result<SemVer> parse_semver(std::string_view text) {
  unsigned parts[3] = {0, 0, 0};
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    std::size_t start = i;
    unsigned long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // Checked after each digit, so value is still bounded when it is next multiplied by ten.
      // 4294967295 passes and 4294967296 is refused, which keeps the cast to unsigned below
      // lossless.
      if (value > 0xFFFFFFFFul) return fail("invalid version: " + std::string(text));
      ++i;
    }
    // An empty part, as in "1..2", leaves i at start. A zero is fine alone, but "01" is two digits
    // beginning with zero and is refused.
    if (i == start || (i - start > 1 && text[start] == '0')) return fail("invalid version: " + std::string(text));
    parts[k] = static_cast<unsigned>(value);
    if (k < 2) {
      if (i >= text.size() || text[i] != '.') return fail("invalid version: " + std::string(text));
      ++i;
    }
  }
  // Text left after the third number, such as "-beta" or ".1", makes the whole version invalid.
  if (i != text.size()) return fail("invalid version: " + std::string(text));
  return SemVer{parts[0], parts[1], parts[2]};
}

namespace {

// Signed distance helpers for drawing the icon with smooth edges.
float coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// Negative inside, zero on the outline, positive outside, in pixels. For the background box, the
// centre of the corner pixel (0.5, 0.5) gives qx = qy = 5.5, so the distance is about 7.78 - 6 =
// 1.78 and coverage turns it into 0: the corner is transparent.
float rounded_box(float px, float py, float cx, float cy, float hw, float hh, float r) {
  float qx = std::fabs(px - cx) - (hw - r);
  float qy = std::fabs(py - cy) - (hh - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float triangle(float px, float py, float ax, float ay, float bx, float by, float cx, float cy) {
  auto edge = [&](float x0, float y0, float x1, float y1) {
    float ex = x1 - x0, ey = y1 - y0;
    float len = std::sqrt(ex * ex + ey * ey);
    return ((px - x0) * ey - (py - y0) * ex) / len;  // positive outside for clockwise points
  };
  return std::max({edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)});
}

Icon draw_icon() {
  Icon icon{};
  for (int y = 0; y < kIconSizePx; ++y) {
    for (int x = 0; x < kIconSizePx; ++x) {
      float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      float bg = coverage(rounded_box(px, py, 16, 16, 16, 16, 6));
      float ring_d = std::fabs(std::hypot(px - 16, py - 16) - 11.5f) - 0.6f;
      float ring = coverage(ring_d) * 0.55f;
      float head = coverage(rounded_box(px, py, 14, 12.5f, 3.2f, 5.5f, 3.2f));
      float stem = coverage(rounded_box(px, py, 14, 21, 0.8f, 2.5f, 0.4f));
      float base = coverage(rounded_box(px, py, 14, 23.5f, 3.2f, 0.8f, 0.4f));
      float play = coverage(triangle(px, py, 20, 16, 20, 24, 26.5f, 20));
      // The strongest mark wins; adding them could push white past 1 where marks overlap, and the
      // channels past 255.
      float white = std::max({ring, head, stem, base, play});
      // Green (#1DB954-like) under white marks.
      float r = 29 + (255 - 29) * white, g = 185 + (255 - 185) * white, b = 84 + (255 - 84) * white;
      std::size_t i = (static_cast<std::size_t>(y) * kIconSizePx + x) * 4;
      icon[i + 0] = static_cast<std::uint8_t>(std::lround(r));
      icon[i + 1] = static_cast<std::uint8_t>(std::lround(g));
      icon[i + 2] = static_cast<std::uint8_t>(std::lround(b));
      icon[i + 3] = static_cast<std::uint8_t>(std::lround(255 * bg));
    }
  }
  return icon;
}

}  // namespace

const Icon& default_window_icon() {
  static const Icon icon = draw_icon();
  return icon;
}

Result<AppContext> build_context(std::vector<EmbeddedFile> assets) {
  auto version = parse_semver(kVersion);
  if (!version) return std::move(version).take_error();
  AppContext ctx;
  ctx.package = PackageInfo{std::string(kProductName), *version, std::string(kDescription), std::string(kPackageName)};
  ctx.identifier = std::string(kIdentifier);
  ctx.windows.push_back(WindowConfig{
      .label = "main",
      .url = "app.html",
      .title = std::string(kProductName),
      .width = 1440.0,
      .height = 900.0,
      .min_width = 1024.0,
      .min_height = 700.0,
      .maximized = true,
      .background_color = Rgba{0, 0, 0, 255},
  });
  ctx.build = BuildConfig{"../dist", "http://localhost:5174/app.html"};
  ctx.bundle = BundleConfig{
      {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"},
      {"binaries/ffmpeg", "binaries/yt-dlp"}};
  ctx.updater = updater_settings();
  ctx.icon = &default_window_icon();
  // The list moves, but its entries are views and raw pointers, so the embedded bytes must outlive
  // the context.
  ctx.assets = std::move(assets);
  return ctx;
}

Result<AppContext> build_context_on_large_stack(std::vector<EmbeddedFile> assets) {
  struct Job {
    std::vector<EmbeddedFile> assets;
    std::unique_ptr<Result<AppContext>> out;
  } job{std::move(assets), nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread;
  // The new thread works on job through a pointer into this stack frame, so once it has started,
  // this function must not return before the join.
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        pthread_setname_np(pthread_self(), "app-context");
        // No exception may leave a thread's start routine: it becomes the builder's failure instead.
        try {
          j->out = std::make_unique<Result<AppContext>>(build_context(std::move(j->assets)));
        } catch (const std::exception& e) {
          j->out = std::make_unique<Result<AppContext>>(fail(e.what()));
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  // Without a thread there is nothing to join and job.out is still null, so this return must come
  // first.
  if (rc != 0) return fail(std::string(kContextThreadFailure));
  pthread_join(thread, nullptr);
  return std::move(*job.out);
}

}  // namespace mirolune::config
