// mirolune-hostctl end to end, as a child process speaking JSON lines.
#include <gtest/gtest.h>

#include "test_support.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::run_hostctl;
using testing::TempDir;

// Points the child process at the test's own folders, so it touches neither the user's data nor
// the shared temporary folder. The temporary and the executable folder are the same one here.
std::vector<std::string> folders(const TempDir& dir) {
  return {"--app-data", (dir / "data").string(), "--temp", dir.path().string(), "--exe-dir", dir.path().string()};
}

TEST(Hostctl, AnswersJsonRawAndUnknownCommands) {
  TempDir dir;
  auto target = dir / "song.lrc";
  // Requests are carried out in the order given: id 5 finds the file only because id 4 has already
  // written it.
  auto out = run_hostctl(
      {
          Json{{"id", 1}, {"cmd", "path_exists"}, {"args", {{"path", dir.path().string()}}}},
          Json{{"id", 2}, {"cmd", "path_exists"}, {"rawBase64", "AAEC"}},
          Json{{"id", "three"}, {"cmd", "Path_Exists"}, {"args", Json::object()}},
          Json{{"id", 4},
               {"cmd", "write_text_file"},
               {"args", {{"path", target.string()}, {"contents", "[00:01.00]a"}}}},
          Json{{"id", 5}, {"cmd", "path_exists"}, {"args", {{"path", target.string()}}}},
          Json{{"id", 6}, {"cmd", "no_such_command"}},
      },
      folders(dir));
  // ASSERT stops the test here on a wrong count, since the lines below index into the answers.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].dump(), R"({"id":1,"ok":true,"value":true})");
  // A raw body is plain bytes without named values, so a command that needs `path` fails while
  // reading its arguments.
  EXPECT_EQ(
      out[1].dump(),
      R"({"id":2,"ok":false,"error":"invalid args `path` for command `path_exists`: command path_exists expected a value for key path but the IPC call used a bytes payload"})");
  // Command names are matched by exact case, and the id is echoed with its own type, here a
  // string.
  EXPECT_EQ(out[2].dump(), R"({"id":"three","ok":false,"error":"Command Path_Exists not found"})");
  // A command that succeeds without a result still answers with a value, namely null.
  EXPECT_EQ(out[3].dump(), R"({"id":4,"ok":true,"value":null})");
  EXPECT_EQ(out[4].dump(), R"({"id":5,"ok":true,"value":true})");
  EXPECT_EQ(out[5].dump(), R"({"id":6,"ok":false,"error":"Command no_such_command not found"})");
  EXPECT_EQ(testing::read_file(target), "[00:01.00]a");
}

TEST(Hostctl, RawFileBodyAndBadLines) {
  TempDir dir;
  testing::write_file(dir / "body.bin", "abc");
  auto out = run_hostctl(
      {
          Json{{"id", 1}, {"cmd", "write_text_file"}, {"rawFile", (dir / "body.bin").string()}},
          Json{{"id", 2}, {"cmd", "path_exists"}, {"rawFile", (dir / "missing.bin").string()}},
          Json{{"id", 3}},
          Json{{"id", 4}, {"cmd", "path_exists"}, {"rawFile", 7}},
      },
      folders(dir));
  ASSERT_EQ(out.size(), 4u);
  // This error comes from the command's argument reading, which shows that the file was found and
  // its bytes were passed on as the body.
  EXPECT_EQ(out[0]["error"],
            "invalid args `path` for command `write_text_file`: command write_text_file expected a value for key path "
            "but the IPC call used a bytes payload");
  EXPECT_EQ(out[1]["error"], "hostctl: cannot read rawFile");
  // A line without a command gets a failed answer of its own, and the next line is still handled.
  EXPECT_EQ(out[2]["ok"], false);
  // A rawFile that is not a string is treated like a file that cannot be read, and the id is still
  // echoed.
  EXPECT_EQ(out[3].dump(), R"({"id":4,"ok":false,"error":"hostctl: cannot read rawFile"})");
}

TEST(Hostctl, StartupClearsTheImportFolder) {
  TempDir dir;
  fs::create_directories(dir / "mirolune_yt");
  testing::write_file(dir / "mirolune_yt/last_import.txt", "x");
  // Even with no request at all, the leftovers are gone by the time the child process has ended.
  auto out = run_hostctl({}, folders(dir));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(fs::exists(dir / "mirolune_yt"));
  EXPECT_FALSE(fs::exists(dir / "data"));
}

}  // namespace
}  // namespace mirolune
