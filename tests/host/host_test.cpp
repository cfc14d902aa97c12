/*
 * Checks Host, its folder set and its commands against throwaway folders, with a recording event
 * sink in place of a real listener. A Host is handed its data, temporary and executable folders up
 * front; setup() then starts clearing import leftovers, and wait_for_cleanup() has to return
 * before the disk or the events are looked at. Failures come back as results whose exact text is
 * compared. The XDG test changes environment variables shared by the whole process, so it saves
 * them first and puts them back before it goes on.
 */
#include "lib/host.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "export/encoder_util.h"
#include "test_support.h"
#include "youtube/ytdlp_location.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::RecordingEvents;
using testing::TempDir;

TEST(Host, SetupRemovesLeftoversOfEarlierImportsInTheBackground) {
  TempDir dir;
  fs::create_directories(dir / "mirolune_yt/sub");
  testing::write_file(dir / "mirolune_yt/sub/old.m4a", "x");
  testing::write_file(dir / "other.txt", "keep");
  RecordingEvents events;
  // The braces fill HostFolders in order: application data, temporary and executable folder. The
  // data folder is named but not created, so the last check can tell whether start-up made it.
  Host host({dir / "data", dir.path(), dir.path()}, events);
  host.setup();
  // Removal runs in the background; without this wait the checks below would race with it.
  host.wait_for_cleanup();
  EXPECT_FALSE(fs::exists(dir / "mirolune_yt"));
  EXPECT_TRUE(fs::exists(dir / "other.txt"));
  EXPECT_FALSE(fs::exists(dir / "data"));  // start-up never creates the application data folder
}

TEST(Host, SetupWithoutLeftoversIsQuiet) {
  TempDir dir;
  RecordingEvents events;
  // The temporary folder itself does not exist here, so the cleanup finds nothing to open or
  // delete and must not report that as an event.
  Host host({std::nullopt, dir / "missing-temp", dir.path()}, events);
  host.setup();
  host.wait_for_cleanup();
  EXPECT_TRUE(events.events().empty());
}

TEST(Host, UnresolvedApplicationDataFolder) {
  TempDir dir;
  RecordingEvents events;
  Host host({std::nullopt, dir.path(), dir.path()}, events);
  auto r = host.app_data_dir();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "unknown path");
  Host resolved({dir / "com.mirolune.app", dir.path(), dir.path()}, events);
  EXPECT_EQ(resolved.app_data_dir().value(), dir / "com.mirolune.app");
}

TEST(Host, DataAndTemporaryFoldersFollowTheXdgRules) {
  // The temporary folder lies in the user's own cache folder, never in the shared temporary folder.
  const char* names[] = {"XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME", "TMPDIR"};
  // An optional keeps "unset" apart from "set to an empty text", so each variable can be put back
  // exactly as it was.
  std::vector<std::optional<std::string>> saved;
  // The value is copied into a string at once, because a later setenv may invalidate the pointer
  // that getenv returned.
  for (const char* name : names)
    saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
  struct Case {
    const char* xdg;  // XDG_DATA_HOME and XDG_CACHE_HOME, each with its own last part; nullptr: unset
    const char* home;
    std::optional<fs::path> app_data;
    fs::path temp;
  } cases[] = {
      {"/xdg", "/home/u", fs::path("/xdg/data/com.mirolune.app"), fs::path("/xdg/cache/com.mirolune.app/tmp")},
      {"relative", "/home/u", fs::path("/home/u/.local/share/com.mirolune.app"),
       fs::path("/home/u/.cache/com.mirolune.app/tmp")},
      {"", "/home/u", fs::path("/home/u/.local/share/com.mirolune.app"),
       fs::path("/home/u/.cache/com.mirolune.app/tmp")},
      {nullptr, "/home/u", fs::path("/home/u/.local/share/com.mirolune.app"),
       fs::path("/home/u/.cache/com.mirolune.app/tmp")},
      {nullptr, nullptr, std::nullopt, fs::path()},
      {nullptr, "", std::nullopt, fs::path()},
  };
  ::setenv("TMPDIR", "/shared-tmp", 1);
  // TMPDIR now names a folder that no row expects, so any use of it would show up as a wrong temp
  // path.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    auto set = [&](const char* name, const char* last) {
      if (c.xdg == nullptr) {
        ::unsetenv(name);
      } else {
        // "/xdg" with "data" gives "/xdg/data". An empty value stays empty; joining it would give
        // "/data", an absolute path, and the row would no longer test an empty variable.
        std::string value = *c.xdg == '\0' ? std::string() : std::string(c.xdg) + "/" + last;
        ::setenv(name, value.c_str(), 1);
      }
    };
    set("XDG_DATA_HOME", "data");
    set("XDG_CACHE_HOME", "cache");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    auto folders = HostFolders::from_system();
    // A relative or empty XDG value counts as unset: "relative/data" is ignored and the path is
    // built from HOME. With no usable HOME either, app_data is nullopt and temp is an empty path.
    EXPECT_EQ(folders.app_data, c.app_data);
    EXPECT_EQ(folders.temp, c.temp);
  }
  // The loop above uses EXPECT, which does not leave the test, so a failing row still reaches this
  // restore and later tests see the old environment.
  for (std::size_t i = 0; i < saved.size(); ++i)
    saved[i] ? ::setenv(names[i], saved[i]->c_str(), 1) : ::unsetenv(names[i]);

  TempDir dir;
  RecordingEvents events;
  // An empty temporary path stands for "unresolved". The accessor turns it into an error, and the
  // command that needs the folder passes on the same text.
  Host unresolved({std::nullopt, fs::path(), dir.path()}, events);
  EXPECT_EQ(unresolved.temp_dir().error(), "unknown path");
  EXPECT_EQ(testing::call(unresolved, "export_temp_open", Json{{"name", "bg.png"}}).error(), "unknown path");
}

TEST(Host, UnknownExecutableFolderIsReportedNeverTheCurrentFolder) {
  // Every program beside the executable is refused with the cause; nothing runs from the working folder.
  TempDir dir;
  RecordingEvents events;
  struct Case {
    const char* label;
    HostFolders folders;
    std::string expected;
  };
  // The fourth field holds the cause of the failed lookup. When it is empty and the executable
  // folder is empty too, the fixed "no parent directory" text is reported instead.
  const Case cases[] = {
      {"unreadable",
       {dir / "data", dir.path(), {}, "No such file or directory (os error 2)"},
       "No such file or directory (os error 2)"},
      {"no parent folder", {dir / "data", dir.path(), {}, ""}, "executable has no parent directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Host host(c.folders, events);
    EXPECT_EQ(ffmpeg_path(host).error(), c.expected);
    EXPECT_EQ(ytdlp_path(host).error(), c.expected);
    EXPECT_EQ(testing::call(host, "youtube_get_version", Json::object()).error(), c.expected);
    // The request carries a size, a rate and an output path, so the missing executable folder is
    // what answers and not a missing argument.
    EXPECT_EQ(testing::call(host, "export_start",
                            Json{{"width", 2}, {"height", 2}, {"fps", 1}, {"outputPath", (dir / "a.mp4").string()}})
                  .error(),
              c.expected);
    EXPECT_EQ(
        testing::call(host, "youtube_import_start", Json{{"url", "https://youtu.be/x"}, {"audioOnly", true}}).error(),
        c.expected);
  }
}

TEST(Host, ManagedStatesStartEmpty) {
  TempDir dir;
  RecordingEvents events;
  Host host({std::nullopt, dir.path(), dir.path()}, events);
  EXPECT_EQ(host.export_session.process, nullptr);
  EXPECT_EQ(host.sprite_export.job, nullptr);
  EXPECT_EQ(host.temp_file.file, nullptr);
  EXPECT_FALSE(*host.youtube.cancelled);
  EXPECT_FALSE(*host.youtube.running);
  // The holder of the child process exists from the start; only the process inside it is null.
  EXPECT_EQ(host.youtube.child->child, nullptr);
}

TEST(Host, CancelHooksRunAtEveryCancelAndAtShutdownOnce) {
  TempDir dir;
  RecordingEvents events;
  Host host({std::nullopt, dir.path(), dir.path()}, events);
  int runs = 0;
  host.on_cancel_jobs([&] { ++runs; });
  host.cancel_jobs();
  host.cancel_jobs();
  EXPECT_EQ(runs, 2);
  host.shutdown();
  host.shutdown();
  host.cancel_jobs();
  // Two cancels give 2 and the first shutdown makes it 3. The second shutdown and the cancel after
  // it must add nothing.
  EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace mirolune
