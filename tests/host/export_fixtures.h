// Small builders shared by the export tests: a host, PNG slices, sprite upload bodies, fake encoders and the
// real encoder's tools.
#pragma once

#include <gtest/gtest.h>
#include <spng.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/host.h"
#include "lib/json.h"
#include "test_support.h"

namespace mirolune::testing {

// Encodes pixels as stored (no conversion) with the given colour type and bit depth.
inline Bytes encode_png(std::uint32_t width, std::uint32_t height, std::uint8_t color_type, std::uint8_t bit_depth,
                        const Bytes& pixels) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.color_type = color_type;
  ihdr.bit_depth = bit_depth;
  spng_set_ihdr(ctx, &ihdr);
  if (color_type == SPNG_COLOR_TYPE_INDEXED) {
    spng_plte plte{};
    plte.n_entries = 2;
    plte.entries[1] = {255, 255, 255, 0};
    spng_set_plte(ctx, &plte);
  }
  Bytes out;
  if (spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
    std::size_t len = 0;
    int err = 0;
    auto* buf = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &len, &err));
    if (buf != nullptr) out.assign(buf, buf + len);
    std::free(buf);
  }
  spng_ctx_free(ctx);
  return out;
}

inline Bytes rgba_png(std::uint32_t width, std::uint32_t height, const Bytes& pixels) {
  return encode_png(width, height, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, pixels);
}

// A bitmap of one colour.
inline Bytes solid_pixels(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                          std::uint8_t a) {
  Bytes px;
  px.reserve(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) px.insert(px.end(), {r, g, b, a});
  return px;
}

inline void append_floats_le(Bytes& out, const std::vector<float>& values) {
  for (float v : values) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
}

// The upload body of one sprite: idle, base, active PNGs, then state, y, fillX and alpha for every frame.
struct SpriteChannels {
  std::vector<std::uint8_t> state;
  std::vector<float> y;
  std::vector<float> fillX;
  std::vector<std::uint8_t> alpha;
};

inline Bytes upload_body(const Bytes& idle, const Bytes& base, const Bytes& active, const SpriteChannels& ch) {
  Bytes out;
  for (const Bytes* png : {&idle, &base, &active}) out.insert(out.end(), png->begin(), png->end());
  out.insert(out.end(), ch.state.begin(), ch.state.end());
  append_floats_le(out, ch.y);
  append_floats_le(out, ch.fillX);
  out.insert(out.end(), ch.alpha.begin(), ch.alpha.end());
  return out;
}

inline Json sprite_meta(std::int64_t x, std::uint32_t w, std::uint32_t h, std::uint32_t pad, const Bytes& idle,
                        const Bytes& base, const Bytes& active) {
  return Json{{"x", x},
              {"bmpWidth", w},
              {"bmpHeight", h},
              {"padPx", pad},
              {"idleLen", idle.size()},
              {"baseLen", base.size()},
              {"activeLen", active.size()}};
}

// Copies a fake encoder script from the test data as "ffmpeg" into `dir`, executable.
inline void install_fake_ffmpeg(const std::filesystem::path& dir, const std::string& script) {
  auto target = dir / "ffmpeg";
  std::filesystem::copy_file(std::filesystem::path(MIROLUNE_TEST_DATA) / "export" / script, target,
                             std::filesystem::copy_options::overwrite_existing);
  ::chmod(target.c_str(), 0755);
}

// A fake encoder script installed as "ffmpeg" in a folder of its own, `bin`.
struct FakeEncoder {
  TempDir bin;
  explicit FakeEncoder(const std::string& script) { install_fake_ffmpeg(bin.path(), script); }
};

// The folder of the test binary, where the build links the real ffmpeg.
inline std::filesystem::path build_dir() { return std::filesystem::path(MIROLUNE_HOSTCTL).parent_path(); }

// ffprobe comes with the encoder that the build links beside the executables.
inline std::filesystem::path ffprobe_path() {
  return std::filesystem::canonical(build_dir() / "ffmpeg").parent_path() / "ffprobe";
}

// Runs a tool (ffmpeg, ffprobe) and answers its standard output; fails the test on a non-zero exit.
inline std::string run_tool(const std::filesystem::path& program, const std::vector<std::string>& args) {
  ProgramRun run = run_program(program, args);
  EXPECT_TRUE(run.status.success()) << program;
  return run.out;
}

// A host whose executable folder is `exe_dir` (a fake encoder, or the build folder with the real one; by default
// its own empty folder). At the end it closes as the window does, which stops a running export, and waits for a
// sprite worker's final event.
struct ExportTestHost {
  TempDir dir;
  RecordingEvents events;
  Host host;
  explicit ExportTestHost(std::optional<std::filesystem::path> exe_dir = std::nullopt)
      : host(HostFolders{dir / "data", dir.path(), exe_dir ? *exe_dir : dir.path()}, events) {}
  ~ExportTestHost() {
    host.shutdown();
    host.jobs().wait_idle(std::chrono::seconds(30));
  }

  bool has_export_session() {
    std::lock_guard lock(host.export_session.mutex);
    return host.export_session.process != nullptr;
  }
  bool has_sprite_job() {
    std::lock_guard lock(host.sprite_export.mutex);
    return host.sprite_export.job != nullptr;
  }
  // Waits for the sprite job's final event and answers it.
  RecordedEvent final_event() {
    EXPECT_TRUE(host.jobs().wait_idle(std::chrono::seconds(30)));
    auto all = events.events();
    EXPECT_FALSE(all.empty());
    if (all.empty()) return {};
    return all.back();
  }
  std::vector<int> progress() const {
    std::vector<int> out;
    for (const auto& e : events.events())
      if (e.name == "export://progress") out.push_back(e.payload->get<int>());
    return out;
  }
};

// A host whose encoder is the fake `script` (its folder is `bin`).
struct FakeEncoderHost : FakeEncoder, ExportTestHost {
  explicit FakeEncoderHost(const std::string& script) : FakeEncoder(script), ExportTestHost(bin.path()) {}
};

}  // namespace mirolune::testing
