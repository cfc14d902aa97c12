// The shell's logic that needs no window: address rules, page files, event listeners and channel references,
// and which page an event reaches.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/support/event_hub.h"
#include "shell/support/page_events.h"
#include "shell/support/page_server.h"
#include "shell/support/save_path.h"
#include "shell/support/software_gl.h"
#include "shell/support/view_restarts.h"
#include "shell/support/web_rules.h"

namespace mirolune::shell {
namespace {

TEST(WebRules, OnlyHttpHttpsMailtoAndTelAreOpened) {
  struct Case {
    const char* address;
    bool openable;
  };
  // Schemes match in either case, but a scheme alone is not enough: "https:" and
  // "https:/example.com" lack the two slashes, and "mailto:" has nothing after it. A space or line
  // break makes an address unopenable wherever it stands, even when the rest is a proper https
  // address.
  const Case cases[] = {
      {"https://example.com/account", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:help@example.com", true},
      {"tel:+15551234", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mirolune://localhost/app.html", false},
      {"smb://server/share", false},
      {"https:", false},
      {"https:/example.com", false},
      {"mailto:", false},
      {"/usr/bin/xterm", false},
      {"", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n", false},
  };
  // The address is streamed into the failure message because the loop shares one EXPECT line,
  // which alone would not tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(is_openable_address(c.address), c.openable) << c.address;
}

TEST(WebRules, OwnPageIsTheSchemeOnLocalhostOnly) {
  struct Case {
    const char* address;
    bool own;
  };
  const Case cases[] = {
      {"mirolune://localhost/app.html", true},
      {"mirolune://localhost", true},
      {"mirolune://localhost/assets/app.js?v=1", true},
      {"mirolune://localhost.evil.com/app.html", false},
      {"mirolune://localhost:8080/app.html", false},
      {"mirolune://other/app.html", false},
      {"http://localhost/app.html", false},
      {"about:blank", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_page(c.address), c.own) << c.address;
}

TEST(WebRules, PercentDecodingRefusesBrokenEscapesAndNul) {
  EXPECT_EQ(percent_decode("plugin%3Adialog%7Copen"), "plugin:dialog|open");
  EXPECT_EQ(percent_decode("/assets/a%20b.png"), "/assets/a b.png");
  // Three escapes become the three bytes of one UTF-8 character. The hex digits here are lower
  // case, those of "%3A" and "%7C" above are upper case, and both must decode.
  EXPECT_EQ(percent_decode("%e2%99%aa"), "\xe2\x99\xaa");
  // A broken escape fails the whole text instead of being passed through: here no digit follows
  // the percent sign, next only one does, then two that are not hex. "%00" is well formed but
  // refused as well, since a NUL would end the text early for code that reads C strings.
  EXPECT_EQ(percent_decode("100%"), std::nullopt);
  EXPECT_EQ(percent_decode("%4"), std::nullopt);
  EXPECT_EQ(percent_decode("%zz"), std::nullopt);
  EXPECT_EQ(percent_decode("a%00b"), std::nullopt);
}

TEST(PageServer, ContentTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // Only what follows the last dot of the file name counts, in either case: "peaks.worker-9f.js"
  // is a script and "Night.JPG" a JPEG. In "/v1.2/LICENSE" the dot belongs to a directory, so the
  // file has no extension and gets the same general type as the unknown ".bin".
  const Case cases[] = {
      {"/app.html", "text/html; charset=utf-8"},
      {"/assets/app-1a2b.js", "text/javascript; charset=utf-8"},
      {"/assets/peaks.worker-9f.js", "text/javascript; charset=utf-8"},
      {"/assets/app.css", "text/css; charset=utf-8"},
      {"/site.webmanifest", "application/manifest+json"},
      {"/assets/inter-latin-400.woff2", "font/woff2"},
      {"/favicon_io/favicon.ico", "image/x-icon"},
      {"/sample_background/Night.JPG", "image/jpeg"},
      {"/icons/logo.svg", "image/svg+xml"},
      {"/v1.2/LICENSE", "application/octet-stream"},
      {"/data.bin", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

// Compresses in one call. The function returns a value, so a failure is reported with EXPECT_TRUE;
// ASSERT_TRUE would need a void function.
std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the room available in the buffer and comes back as the number of bytes written,
  // which is why the buffer is cut to it only after the call.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(PageServer, DecompressesFilesAndAnswersMissingOrDamagedOnes) {
  // The text repeats itself every 182 characters, so it compresses to a small part of its 300000
  // bytes. The body must come back whole even though its length is far from that of the stored
  // data.
  std::string big(300000, 'x');
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  auto html = brotli("<!doctype html><div id=\"root\"></div>");
  auto script = brotli(big);
  auto empty = brotli("");
  // Dropping the last three bytes leaves a stream that starts correctly and never reaches its end,
  // so the damage shows only once decompression runs out of input.
  std::vector<std::uint8_t> damaged(html.begin(), html.end() - 3);
  std::vector<config::EmbeddedFile> files = {
      {"/app.html", html.data(), html.size()},
      {"/assets/app.js", script.data(), script.size()},
      {"/empty.txt", empty.data(), empty.size()},
      {"/broken.css", damaged.data(), damaged.size()},
  };

  // The result has two layers: an error means the stored data is damaged, while success with no
  // value means there is no such file. Both are asserted before the body is read, because the
  // reads below dereference both.
  auto page = serve_page_file(files, "/app.html");
  ASSERT_TRUE(page.ok());
  ASSERT_TRUE(page->has_value());
  EXPECT_EQ(std::string((*page)->body.begin(), (*page)->body.end()), "<!doctype html><div id=\"root\"></div>");
  EXPECT_EQ((*page)->content_type, "text/html; charset=utf-8");

  auto js = serve_page_file(files, "/assets/app.js");
  ASSERT_TRUE(js.ok() && js->has_value());
  EXPECT_EQ(std::string((*js)->body.begin(), (*js)->body.end()), big);

  // A file of no bytes is still found: it gives a page with an empty body, not the missing value
  // that an unknown path gives.
  auto none = serve_page_file(files, "/empty.txt");
  ASSERT_TRUE(none.ok() && none->has_value());
  EXPECT_TRUE((*none)->body.empty());

  auto missing = serve_page_file(files, "/assets/other.js");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  // Paths are matched with their leading slash, so "app.html" is not found although "/app.html" is
  // in the list.
  EXPECT_FALSE(serve_page_file(files, "app.html")->has_value());

  auto broken = serve_page_file(files, "/broken.css");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "embedded page file /broken.css is damaged");
}

TEST(SavePath, AddsTheChosenTypesExtensionAndFlagsAFileItWouldReplace) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("mirolune-save-path-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "v1.2");
  // The temporary stream is closed at the end of this statement, so the file is on disk before any
  // row asks whether it would be replaced.
  std::ofstream(dir / "taken.mp4") << "an earlier export";
  const std::string d = dir.string();
  const std::vector<std::string> mp4{"mp4"}, json{"json"}, fonts{"ttf", "otf"}, none{};
  struct Case {
    std::string chosen;
    // A reference, so each row borrows one of the four lists named above; they outlive the table.
    const std::vector<std::string>& extensions;
    std::string path;
    bool replaces;
  };
  // The extension is completed first and the existing file looked for afterwards: "taken" does not
  // exist, but it becomes "taken.mp4", which does. A name already ending in one of the listed
  // extensions is kept, in either case. ".mp4" is a name that begins with a dot, not an extension,
  // so it gets one added. With no extensions the path stays as chosen, and an empty choice stays
  // empty instead of turning into ".mp4".
  const Case cases[] = {
      {d + "/song", mp4, d + "/song.mp4", false},
      {d + "/taken", mp4, d + "/taken.mp4", true},
      {d + "/taken.mp4", mp4, d + "/taken.mp4", true},
      {d + "/SONG.MP4", mp4, d + "/SONG.MP4", false},
      {d + "/Mr. Brightside", mp4, d + "/Mr. Brightside.mp4", false},
      {d + "/song v1.2", json, d + "/song v1.2.json", false},
      {d + "/song.mov", mp4, d + "/song.mov.mp4", false},  // another type's extension is part of the name
      {d + "/font.OTF", fonts, d + "/font.OTF", false},
      {d + "/.mp4", mp4, d + "/.mp4.mp4", false},
      {d + "/v1.2/song", json, d + "/v1.2/song.json", false},
      {d + "/song", none, d + "/song", false},
      {d + "/taken.mp4", none, d + "/taken.mp4", true},
      {"", mp4, "", false},
  };
  // EXPECT rather than ASSERT lets the loop run on after a failed row, so the directory is still
  // removed below.
  for (const auto& c : cases) {
    SavePath got = complete_save_path(c.chosen, c.extensions);
    EXPECT_EQ(got.path, c.path) << c.chosen;
    EXPECT_EQ(got.replaces, c.replaces) << c.chosen;
  }
  std::filesystem::remove_all(dir);
}

TEST(EventHub, ListensOnlyToValidNamesAndForgetsRemovedListeners) {
  EventHub hub;
  auto bad = hub.listen("youtube progress", 3);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(),
            "invalid event name `youtube progress`: only letters, digits, `-`, `/`, `:` and `_` are allowed");
  EXPECT_FALSE(hub.listen("", 3).ok());

  auto first = hub.listen("export://progress", 3);
  auto second = hub.listen("export://progress", 4);
  ASSERT_TRUE(first.ok() && second.ok());
  // Two listeners on one event need different ids, because unlisten tells them apart by id.
  EXPECT_NE(*first, *second);
  // With nobody listening to the name there is no script to run in the page, whether or not the
  // event has a payload.
  EXPECT_FALSE(hub.delivery_script("export://done", std::nullopt).has_value());
  EXPECT_TRUE(hub.delivery_script("export://progress", Json(5)).has_value());

  hub.unlisten("export://done", *first);  // another event's name removes nothing
  EXPECT_TRUE(hub.delivery_script("export://progress", Json(5)).has_value());
  hub.unlisten("export://progress", *first);
  hub.unlisten("export://progress", *second);
  EXPECT_FALSE(hub.delivery_script("export://progress", Json(5)).has_value());
}

TEST(EventHub, ChannelScriptsCarryTheIndexThePageOrdersBy) {
  // A channel's messages are numbered from 0; the end marker carries the index after the last message.
  EXPECT_EQ(channel_message_script(7, 0, Json{{"event", "Started"}}),
            "window.__MIROLUNE_IPC__.runCallback(7, {\"index\":0,\"message\":{\"event\":\"Started\"}})");
  // Index 2 stands for a channel that sent two messages, numbered 0 and 1.
  EXPECT_EQ(channel_end_script(7, 2), "window.__MIROLUNE_IPC__.runCallback(7, {\"index\":2,\"end\":true})");
}

TEST(EventHub, ChannelReferences) {
  // A reference is a JSON string made of the prefix and then decimal digits to the very end. No
  // digits, a trailing letter, a sign, a missing prefix or a plain JSON number all give no
  // channel.
  EXPECT_EQ(parse_channel_reference(Json("__CHANNEL__:17")), 17u);
  EXPECT_EQ(parse_channel_reference(Json("__CHANNEL__:")), std::nullopt);
  EXPECT_EQ(parse_channel_reference(Json("__CHANNEL__:17x")), std::nullopt);
  EXPECT_EQ(parse_channel_reference(Json("__CHANNEL__:-1")), std::nullopt);
  EXPECT_EQ(parse_channel_reference(Json("17")), std::nullopt);
  EXPECT_EQ(parse_channel_reference(Json(17)), std::nullopt);
}

TEST(PageEvents, AJobsEventsReachOnlyThePageThatStartedIt) {
  // The main loop, drained when the test says; the page shown; what each page was handed.
  std::vector<std::function<void()>> loop;
  PageId shown = 1;
  std::vector<std::pair<PageId, std::string>> handed;
  // The last callback notes the page shown at the moment of delivery, not the one named in emit,
  // so an event that reaches the wrong page appears in the list under that page's number.
  PageEvents events([&](std::function<void()> fn) { loop.push_back(std::move(fn)); }, [&] { return shown; },
                    [&](const std::string& name, const std::optional<Json>&) { handed.emplace_back(shown, name); });
  auto drain = [&] {
    // The queue is emptied before anything runs: a function that posts another one then adds to a
    // fresh queue, not to the vector being looped over. The clear is needed because a moved-from
    // vector has no promised content.
    auto batch = std::move(loop);
    loop.clear();
    for (auto& fn : batch) fn();
  };

  events.emit(1, "export://progress", Json(40));
  drain();
  // Queued for page 1, then a new document came before the loop ran.
  events.emit(1, "export://progress", Json(50));
  shown = 2;
  drain();
  // Page 1's job outlived its page: its last event comes while page 2 is shown, whose own job runs too.
  events.emit(2, "youtube://progress", Json(5.0));
  events.emit(1, "export://cancelled", std::nullopt);
  events.emit(2, "youtube://done", Json::object());
  drain();

  // Of the five events emitted three arrive, in the order they were emitted; the second progress
  // event and the cancellation of page 1 are dropped.
  const std::vector<std::pair<PageId, std::string>> expected = {
      {1, "export://progress"}, {2, "youtube://progress"}, {2, "youtube://done"}};
  EXPECT_EQ(handed, expected);
}

TEST(ViewRestarts, AllowsThreeRestartsWithinAMinuteAndCountsOnlyThoseAllowed) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, bool>> ends;  // seconds since the first end, restart allowed
  };
  // An end is allowed while fewer than three allowed restarts lie less than 60 seconds back. In
  // the last row 59.5 is refused because of 0, 30 and 59. At 61 only 30 and 59 count; had the
  // refused end counted too, this one would fail. At 89 the three are 30, 59 and 61, and at 90 the
  // one at 30 is exactly a minute old and drops out.
  const Case cases[] = {
      {"a fourth end within a minute stays dead", {{0, true}, {1, true}, {2, true}, {3, false}}},
      {"an end a minute after the first one counts no more",
       {{0, true}, {1, true}, {2, true}, {59.9, false}, {60, true}}},
      {"ends far apart are always restarted", {{0, true}, {100, true}, {200, true}, {300, true}, {400, true}}},
      {"a refused end does not hold the next one back",
       {{0, true}, {30, true}, {59, true}, {59.5, false}, {61, true}, {89, false}, {90, true}}},
  };
  for (const auto& c : cases) {
    ViewRestarts restarts;
    // Time reaches the counter only through the argument of allow, so the test never sleeps.
    // Starting an hour after the clock's zero keeps a moment one minute before the first end above
    // zero.
    const auto start = ViewRestarts::Clock::time_point{} + std::chrono::hours(1);
    for (const auto& [at, allowed] : c.ends) {
      auto now = start + std::chrono::duration_cast<ViewRestarts::Clock::duration>(std::chrono::duration<double>(at));
      EXPECT_EQ(restarts.allow(now), allowed) << c.name << ", at " << at << " s";
    }
  }
}

}  // namespace
}  // namespace mirolune::shell

TEST(SoftwareGl, OnlyMesasRasterizersAreSoftware) {
  // The word LLVM decides nothing: the Radeon driver names the same LLVM 15.0.6 as llvmpipe does,
  // yet draws on hardware.
  const std::pair<const char*, bool> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      // Hardware drivers, some of them built with LLVM too.
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1660/PCIe/SSE2", false},
      {"virgl (NVIDIA GeForce GTX 1660/PCIe/SSE2)", false},
      // No context could be made: the engine falls back on its own.
      {"", false},
  };
  for (const auto& [renderer, software] : cases)
    EXPECT_EQ(mirolune::shell::is_software_renderer(renderer), software) << renderer;
}

// The engine's web process draws through GBM on the machine's render node where one opens and without a window
// only otherwise: the GL asked about is the one on that road, and the other road is not asked at all.
TEST(SoftwareGl, TheEnginesOwnRoadDecidesCpuPainting) {
  using mirolune::shell::GlRoad;
  using mirolune::shell::RenderNode;
  constexpr const char* kLlvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  struct Case {
    const char* machine;
    RenderNode render_node;
    const char* on_render_node;  // what each road's context would say of its renderer ("": none made)
    const char* surfaceless;
    bool cpu;
  };
  // The vendor driver row shows why the road matters: its node opens and answers with the GeForce,
  // so painting stays on the GPU although the windowless road would say llvmpipe. In the last row
  // the opened node gives an empty name; that is final, and llvmpipe on the other road does not
  // turn CPU painting on. A node that is absent or unusable leads to the windowless answer.
  const Case cases[] = {
      // A GPU driver with an EGL of its own: the windowless platform falls to Mesa's rasterizer.
      {"vendor driver", RenderNode::kOpened, "NVIDIA GeForce RTX 3060/PCIe/SSE2", kLlvmpipe, false},
      {"Mesa AMD driver", RenderNode::kOpened,
       "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)",
       "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"Mesa Intel driver", RenderNode::kOpened, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)",
       "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"llvmpipe, no render node", RenderNode::kNone, "", kLlvmpipe, true},
      {"virtual GPU whose render node answers with llvmpipe", RenderNode::kOpened, kLlvmpipe, kLlvmpipe, true},
      {"virtual GPU whose render node answers with softpipe", RenderNode::kOpened, "softpipe", kLlvmpipe, true},
      {"render node that does not open", RenderNode::kUnusable, "", kLlvmpipe, true},
      // No context on the engine's road: it falls back on its own, nothing is changed.
      {"render node without GBM in EGL", RenderNode::kOpened, "", kLlvmpipe, false},
  };
  for (const Case& c : cases) {
    // Records each road asked about, since the returned name cannot show a second question whose
    // answer was thrown away, as in the Mesa rows where both roads say the same.
    std::vector<GlRoad> asked;
    std::string renderer = mirolune::shell::engine_gl_renderer(c.render_node, [&](GlRoad road) {
      asked.push_back(road);
      return std::string(road == GlRoad::kRenderNode ? c.on_render_node : c.surfaceless);
    });
    EXPECT_EQ(mirolune::shell::is_software_renderer(renderer), c.cpu) << c.machine << ": " << renderer;
    EXPECT_EQ(asked.size(), 1u) << c.machine;
  }
}
