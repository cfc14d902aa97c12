#include "lib/host.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"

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
  Host host({dir / "data", dir.path(), dir.path()}, events);
  host.setup();
  host.wait_for_cleanup();
  EXPECT_FALSE(fs::exists(dir / "mirolune_yt"));
  EXPECT_TRUE(fs::exists(dir / "other.txt"));
  EXPECT_FALSE(fs::exists(dir / "data"));  // start-up never creates the application data folder
}

TEST(Host, SetupWithoutLeftoversIsQuiet) {
  TempDir dir;
  RecordingEvents events;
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

TEST(Host, ApplicationDataFolderFollowsTheXdgRules) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}};
  for (auto& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    std::optional<fs::path> expected;
  } cases[] = {
      {"/xdg/data", "/home/u", fs::path("/xdg/data/com.mirolune.app")},
      {"relative/data", "/home/u", fs::path("/home/u/.local/share/com.mirolune.app")},
      {"", "/home/u", fs::path("/home/u/.local/share/com.mirolune.app")},
      {nullptr, "/home/u", fs::path("/home/u/.local/share/com.mirolune.app")},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(HostFolders::from_system().app_data, c.expected);
  }
  for (auto& s : saved) s.value ? ::setenv(s.name, s.value->c_str(), 1) : ::unsetenv(s.name);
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
  EXPECT_EQ(host.youtube.child->child, nullptr);
}

TEST(Host, ShutdownHooksRunOnce) {
  TempDir dir;
  RecordingEvents events;
  Host host({std::nullopt, dir.path(), dir.path()}, events);
  int runs = 0;
  host.on_shutdown([&] { ++runs; });
  host.shutdown();
  host.shutdown();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace mirolune
