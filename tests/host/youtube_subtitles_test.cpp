// Subtitle listing and fetching, and the version query, against the fake downloader and Debian's real one.
#include <gtest/gtest.h>

#include <cstdio>

#include "test_support.h"
#include "youtube_fixture.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::call;

// The query part is there on purpose: the argument checks below expect the address to reach the
// downloader unchanged, as its last argument.
const std::string kUrl = "https://youtu.be/vid123?si=x";

class YoutubeSubtitles : public YoutubeFixture {
 protected:
  Result<Answer> list(const std::string& url = kUrl) {
    return call(host_, "youtube_list_subtitles", Json{{"url", url}});
  }
  // The flag chooses between automatic captions (--write-auto-subs) and uploaded subtitles
  // (--write-subs).
  Result<Answer> fetch(const std::string& lang, bool automatic) {
    return call(host_, "youtube_fetch_subtitle", Json{{"url", kUrl}, {"lang", lang}, {"auto", automatic}});
  }
  // Both spellings of the extension are collected so that a test notices if a file ending in .VTT
  // is deleted.
  std::vector<std::string> vtt_files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(import_folder()))
      if (e.path().extension() == ".vtt" || e.path().extension() == ".VTT") names.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted before they are compared. Capitals
    // sort before small letters, which puts KEEP.VTT first.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The answer is the downloader's text as one string, with both tables and the separator left in
// it; the command does not parse them.
TEST_F(YoutubeSubtitles, ListingAnswersWhatTheDownloaderWrote) {
  const std::string tables = R"({"en": [{"name": "English", "url": "u"}]} ||| {})";
  install_fake({{"subList", tables}});
  auto r = list();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->json, tables);
  auto log = fake_log();
  ASSERT_EQ(log.size(), 1u);
  // The whole argument list is compared, order included. The tables are printed to sub_list.txt in
  // the import folder, and that file is where the answer is read from.
  EXPECT_EQ(log[0]["args"].get<std::vector<std::string>>(),
            (std::vector<std::string>{"--no-playlist", "--no-warnings", "--skip-download", "--print-to-file",
                                      "%(subtitles)j|||%(automatic_captions)j",
                                      (import_folder() / "sub_list.txt").string(), kUrl}));

  // A later run that writes nothing does not answer the earlier list.
  install_fake({{"mode", "no-marker"}});
  EXPECT_EQ(list().error(), "yt-dlp reported no subtitle information");
  EXPECT_EQ(list("http://youtu.be/x").error(), "only https:// YouTube URLs are supported");
}

// A fetch clears earlier tracks from the import folder, so the file found after the run can only
// be the new one. The clearing goes by the lower-case .vtt extension, whatever the name, and
// leaves .VTT alone.
TEST_F(YoutubeSubtitles, FetchLeavesOnlyTheFetchedTrack) {
  install_fake({{"vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nxin ch\xC3\xA0o\n"}});
  make_import_folder();
  testing::write_file(import_folder() / "imported_sub.fr.vtt", "old");
  testing::write_file(import_folder() / "other.vtt", "old");
  testing::write_file(import_folder() / "KEEP.VTT", "capitals are not ours");

  auto r = fetch("vi", true);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->json, "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nxin ch\xC3\xA0o\n");
  EXPECT_EQ(vtt_files(), (std::vector<std::string>{"KEEP.VTT", "imported_sub.vi.vtt"}));
  auto log = fake_log();
  ASSERT_EQ(log.size(), 1u);
  // The output template names no language, yet the file is imported_sub.vi.vtt, because yt-dlp
  // puts the language code before the extension itself.
  EXPECT_EQ(log[0]["args"].get<std::vector<std::string>>(),
            (std::vector<std::string>{"--no-playlist", "--no-warnings", "--skip-download", "--write-auto-subs",
                                      "--sub-langs", "vi", "--sub-format", "vtt", "--convert-subs", "vtt", "-o",
                                      (import_folder() / "imported_sub.%(ext)s").string(), "--ffmpeg-location",
                                      (exe_dir() / "ffmpeg").string(), kUrl}));

  // The log grows with each run, so entry 1 is this second fetch, and its argument 3 is the
  // subtitle switch. The vi track of the first fetch must be gone afterwards.
  ASSERT_TRUE(fetch("pt-BR", false).ok());
  EXPECT_EQ(fake_log()[1]["args"][3], "--write-subs");
  EXPECT_EQ(vtt_files(), (std::vector<std::string>{"KEEP.VTT", "imported_sub.pt-BR.vtt"}));
}

// The language is checked first. A failing run is then reported with its last three error lines,
// newest first, so e1 and e2 are dropped.
TEST_F(YoutubeSubtitles, FetchFailures) {
  install_fake({{"mode", "fail"}, {"errorLines", {"e1", "e2", "e3", "e4", "e5"}}});
  EXPECT_EQ(fetch("-o/tmp/x", false).error(), "invalid subtitle language");
  EXPECT_EQ(fetch("en US", false).error(), "invalid subtitle language");
  EXPECT_TRUE(fake_log().empty());  // refused before the downloader runs
  EXPECT_EQ(fetch("en", false).error(), "yt-dlp failed: e5 | e4 | e3");
  EXPECT_EQ(list().error(), "yt-dlp failed: e5 | e4 | e3");
  // A carriage return at the end of a line is removed but one inside it stays. The empty line uses
  // up one of the three places, which pushes e1 out.
  install_fake({{"mode", "fail"}, {"errorLines", {"e1", "a\rb", "", "e4\r"}}});
  EXPECT_EQ(fetch("en", false).error(), "yt-dlp failed: e4 |  | a\rb");  // an empty line is a line

  // A run that does not fail but leaves no subtitle file is still an error, with its own text.
  install_fake({{"mode", "no-marker"}});
  EXPECT_EQ(fetch("en", false).error(), "no subtitle file was produced");
}

// No fake is installed here, so starting the program fails. Listing puts its own words before the
// system error, while the version query passes it on bare.
TEST_F(YoutubeSubtitles, MissingDownloaderIsReportedByEveryCommand) {
  EXPECT_EQ(list().error(), "failed to run yt-dlp: No such file or directory (os error 2)");
  EXPECT_EQ(call(host_, "youtube_get_version", Json::object()).error(), "No such file or directory (os error 2)");
}

// White space around the printed version is trimmed before it is answered.
TEST_F(YoutubeSubtitles, VersionOfTheUpdatedCopyWinsOverTheBundledOne) {
  install_fake({{"version", "  2031.12.24\n"}});
  auto r = call(host_, "youtube_get_version", Json::object());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->json, "2031.12.24");
}

TEST(YoutubeVersion, BundledDownloaderAnswersItsVersion) {
  std::string expected;
  // The expected text comes from the system's own copy, so this test needs /usr/bin/yt-dlp.
  // Without it the output stays empty and the check below stops the test.
  if (FILE* p = ::popen("/usr/bin/yt-dlp --version", "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) expected += buf;
    ::pclose(p);
  }
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' ')) expected.pop_back();
  ASSERT_FALSE(expected.empty());

  // The folder and the event recorder are declared before the host so that they outlive it. The
  // app data folder is new and holds no updated copy, which leaves the one beside the hostctl
  // program to answer.
  testing::TempDir dir;
  testing::RecordingEvents events;
  Host host(HostFolders{dir / "appdata", dir / "tmp", fs::path(MIROLUNE_HOSTCTL).parent_path()}, events);
  auto r = call(host, "youtube_get_version", Json::object());
  host.jobs().wait_idle(std::chrono::seconds(10));  // the task ends just after it answers
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->json, expected);
}

}  // namespace
}  // namespace mirolune
