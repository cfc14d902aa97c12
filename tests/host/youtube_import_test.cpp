// The YouTube import against a fake downloader: its exact arguments, progress, the three outcomes, cancel,
// the window closing, and reading the download back in pieces.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "lib/host.h"
#include "platform/child_process.h"
#include "test_support.h"
#include "youtube/import_dir.h"
#include "youtube_fixture.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::RecordedEvent;
using testing::TempDir;

const std::string kUrl = "https://www.youtube.com/watch?v=vid123";

// Builds the complete command line in order. Tests compare it as a whole list, so an extra,
// missing or moved argument fails them.
std::vector<std::string> expected_arguments(const fs::path& folder, const fs::path& exe_dir, bool audio_only,
                                            const std::string& url) {
  // The after_move line is written to last_import.txt once the file has its final name; it carries
  // the title and path, joined by "|||".
  std::vector<std::string> args = {"--no-playlist",
                                   "--newline",
                                   "--no-warnings",
                                   "--force-overwrites",
                                   "--no-simulate",
                                   "--print-to-file",
                                   "after_move:%(title)s|||%(filepath)s",
                                   (folder / "last_import.txt").string(),
                                   "--progress",
                                   "--progress-template",
                                   "download:[download] %(progress._percent_str)s",
                                   "-o",
                                   (folder / "%(id)s.%(ext)s").string(),
                                   "--ffmpeg-location",
                                   (exe_dir / "ffmpeg").string()};
  // Each format list is tried from left to right. Audio prefers m4a, then other audio, then a
  // combined file from which -x takes the sound. Video prefers mp4 of at most 1080 lines joined
  // with m4a, then a ready-made mp4, then whatever is best.
  if (audio_only)
    args.insert(args.end(), {"-f", "ba[ext=m4a]/ba/b", "-x", "--audio-format", "m4a"});
  else
    args.insert(args.end(),
                {"-f", "bv*[ext=mp4][height<=1080]+ba[ext=m4a]/b[ext=mp4]/b", "--merge-output-format", "mp4"});
  args.push_back(url);
  return args;
}

TEST_F(YoutubeFixture, DownloaderGetsItsArgumentsAsOneListEachUrlByteIntact) {
  install_fake(Json::object());
  // Quotes, a space, a backslash, a semicolon and a command substitution: a shell or a joined
  // command line would split, alter or run parts of this, while an argument list passes it on
  // unchanged.
  const std::string tricky = "https://www.youtube.com/watch?v=a\"b c\\d'e;$(touch x)&list=1";
  for (bool audio_only : {true, false}) {
    ASSERT_TRUE(start(tricky, audio_only).ok());
    EXPECT_EQ(wait_final().name, "youtube://done");
  }
  auto log = fake_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["args"].get<std::vector<std::string>>(),
            expected_arguments(import_folder(), exe_dir(), true, tricky));
  EXPECT_EQ(log[1]["args"].get<std::vector<std::string>>(),
            expected_arguments(import_folder(), exe_dir(), false, tricky));
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(YoutubeFixture, DoneReportsTheMarkersTitleAndPathWithTheRealSizeOnce) {
  // The title contains the same "|||" that separates it from the path. Cutting at the first one
  // would give the title "A " and a broken path, so the expected result needs the cut at the last
  // one.
  install_fake({{"title", "A ||| B"}, {"size", 123457}});
  ASSERT_TRUE(start(kUrl, true).ok());
  RecordedEvent final_event = wait_final();
  host_.jobs().wait_idle(std::chrono::seconds(10));

  const fs::path file = import_folder() / "vid123.m4a";
  EXPECT_EQ(final_event.name, "youtube://done");
  // With its modification time in whole seconds, the time the page's file of it carries.
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Dumped texts are compared because == on Json values takes an integer and an equal floating
  // number as the same, while their texts differ. The time is cut to whole seconds first and then
  // given in milliseconds, so it ends in 000.
  EXPECT_EQ(final_event.payload->dump(), Json({{"path", file.string()},
                                               {"title", "A ||| B"},
                                               {"size", 123457},
                                               {"modified", static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000}})
                                             .dump());
  // The values arrive over two streams, so their order is not fixed. A multiset ignores the order
  // but still notices a value that was sent twice.
  std::multiset<double> progress;
  auto events = events_.events();
  for (const auto& e : events)
    if (e.name == "youtube://progress") progress.insert(e.payload->get<double>());
  EXPECT_EQ(progress, (std::multiset<double>{10.0, 55.5, 100.0}));  // from both streams
  // The final event must come after the last progress, or a page could show an import as running
  // after it had ended.
  EXPECT_EQ(events.back().name, "youtube://done");
  EXPECT_EQ(final_events(), 1);
  EXPECT_FALSE(host_.youtube.running->load());

  // The page pulls the file in pieces until it has `size` bytes; a piece at the end is empty.
  std::string whole;
  // The offset grows by what was received, not by what was asked for: 50000, 50000 and 23457
  // bytes, then an empty piece at 123457 ends the loop.
  for (std::uint64_t offset = 0;;) {
    auto piece = read_chunk(file.string(), offset, 50000);
    ASSERT_TRUE(piece.ok()) << piece.error();
    if (piece->empty()) break;
    whole.append(piece->begin(), piece->end());
    offset += piece->size();
  }
  EXPECT_EQ(whole, testing::read_file(file));
  EXPECT_EQ(whole.size(), 123457u);
}

TEST_F(YoutubeFixture, FailureCarriesTheLastFourErrorLinesNewestFirst) {
  struct Case {
    std::vector<std::string> error_lines;
    std::string text;
  };
  // Of five lines the oldest, e1, is dropped and the rest are joined from the last to the first.
  // In the second case the empty line keeps its place, which leaves two spaces between the bars.
  // With no lines at all the prefix stands alone.
  const Case cases[] = {
      {{"e1", "e2", "ERROR: [youtube] vid123: Video unavailable", "e4", "e5"},
       "yt-dlp failed: e5 | e4 | ERROR: [youtube] vid123: Video unavailable | e2"},
      // Empty lines count; lines end at "\n" only, and the "\r" of a "\r\n" ending is not part of the text.
      {{"e1", "ERROR: x", "", "half\rline", "WARNING: w\r"}, "yt-dlp failed: WARNING: w | half\rline |  | ERROR: x"},
      {{}, "yt-dlp failed: "},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    install_fake({{"mode", "fail"}, {"errorLines", c.error_lines}});
    ASSERT_TRUE(start(kUrl, false).ok());
    // Events of earlier rounds stay recorded, so round i has to wait for final event number i;
    // without the number it would get the first round's event again.
    RecordedEvent final_event = wait_final(i);
    EXPECT_EQ(final_event.name, "youtube://error");
    EXPECT_EQ(final_event.payload, Json(c.text));
  }
}

TEST_F(YoutubeFixture, SuccessWithoutAReadableOutputIsAnError) {
  // The downloader succeeds but reports no file, so a good exit status alone does not make an
  // import done.
  install_fake({{"mode", "no-marker"}});
  ASSERT_TRUE(start(kUrl, true).ok());
  RecordedEvent final_event = wait_final();
  EXPECT_EQ(final_event.name, "youtube://error");
  EXPECT_EQ(final_event.payload, Json("yt-dlp did not report an output file"));

  // Here a file is reported but does not exist. The size and time in the done event come from the
  // real file, so the import fails with the system's own error text.
  install_fake({{"reportedPath", (import_folder() / "gone.m4a").string()}});
  ASSERT_TRUE(start(kUrl, true).ok());
  final_event = wait_final(1);
  EXPECT_EQ(final_event.name, "youtube://error");
  EXPECT_EQ(final_event.payload, Json("downloaded file missing: No such file or directory (os error 2)"));
}

TEST_F(YoutubeFixture, CancelStopsAHangingDownloaderAndWhatItStarted) {
  install_fake({{"mode", "hang"}});
  ASSERT_TRUE(start(kUrl, true).ok());
  // The log record holds the process ids of the downloader and of its child, which are needed
  // below to see that both are gone.
  Json entry = wait_fake_started();
  wait_for_event("youtube://progress");

  // A second start is refused and leaves the first running.
  auto second = start(kUrl, true);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "a YouTube import is already running");
  // The refusal must come before anything of the running import is touched.
  EXPECT_TRUE(process_alive(entry["pid"].get<int>()));

  ASSERT_TRUE(call(host_, "youtube_import_cancel", Json::object()).ok());
  RecordedEvent final_event = wait_final();
  EXPECT_EQ(final_event.name, "youtube://cancelled");
  // There is no payload at all, which differs from a payload holding a JSON null.
  EXPECT_FALSE(final_event.payload.has_value());
  EXPECT_EQ(final_events(), 1);
  EXPECT_FALSE(process_alive(entry["pid"].get<int>()));
  // The downloader is the host's own child and is gone when the import ends. Its child is not the
  // host's to wait for, so it gets a moment to leave the process table.
  EXPECT_TRUE(process_ends(entry["children"][0].get<int>()));
  // The refused start launched no second downloader.
  EXPECT_EQ(fake_log().size(), 1u);
}

TEST_F(YoutubeFixture, StartFailuresLeaveNoImportRunning) {
  // No downloader in either place: the start fails, and so does the next one, with the same text.
  for (int i = 0; i < 2; ++i) {
    // Repeating the start shows that a failed one resets the running state; otherwise the second
    // answer would be that an import is already running.
    auto r = start(kUrl, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "failed to start yt-dlp: No such file or directory (os error 2)");
  }
  // The host name merely begins with the right one, so a prefix comparison would accept it. The
  // URL is refused before the downloader is looked for, since none is installed here and the text
  // differs.
  auto bad = start("https://www.youtube.com.evil.example/watch?v=1", true);
  EXPECT_EQ(bad.error(), "not a YouTube URL");
  // A start that fails is reported through its answer alone, with no error event on top.
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(YoutubeFixture, ChunkReadsStayInsideTheImportFolder) {
  EXPECT_EQ(read_chunk((dir_ / "tmp" / "mirolune_yt" / "a.m4a").string(), 0, 10).error(),
            "No such file or directory (os error 2)");  // before any import made the folder
  make_import_folder();
  testing::write_file(import_folder() / "a.m4a", "0123456789");
  // This folder's name begins with the import folder's name. Comparing paths as plain text would
  // let it through; whole path components have to match.
  fs::create_directories(dir_ / "tmp" / "mirolune_yt_other");
  testing::write_file(dir_ / "tmp" / "mirolune_yt_other" / "b.m4a", "secret");
  testing::write_file(dir_ / "tmp" / "c.m4a", "secret");
  // The link lies inside the import folder but leads out of it, so the path has to be judged after
  // links are resolved.
  fs::create_symlink(dir_ / "tmp" / "c.m4a", import_folder() / "link.m4a");

  const std::string outside = "path outside the import directory";
  EXPECT_EQ(read_chunk((import_folder() / ".." / "c.m4a").string(), 0, 10).error(), outside);
  EXPECT_EQ(read_chunk((import_folder() / "link.m4a").string(), 0, 10).error(), outside);
  EXPECT_EQ(read_chunk((dir_ / "tmp" / "mirolune_yt_other" / "b.m4a").string(), 0, 10).error(), outside);
  // A missing file inside the folder gets the system's error, not the refusal for paths outside.
  EXPECT_EQ(read_chunk((import_folder() / "missing.m4a").string(), 0, 10).error(),
            "No such file or directory (os error 2)");

  const std::string file = (import_folder() / "a.m4a").string();
  EXPECT_EQ(read_chunk(file, 3, 4).value(), "3456");
  // 7 + 0xFFFFFFFF does not fit in 32 bits and would wrap to 6, an end before the start.
  EXPECT_EQ(read_chunk(file, 7, 0xFFFFFFFFu).value(), "789");  // a huge len gives what is left
  // Offsets at or past the end give an empty piece, not an error; a reader uses this to notice the
  // end.
  EXPECT_EQ(read_chunk(file, 10, 4).value(), "");
  EXPECT_EQ(read_chunk(file, 1u << 20, 4).value(), "");
  EXPECT_EQ(call(host_, "youtube_read_chunk", Json{{"path", file}, {"offset", 0u}}).error(),
            "invalid args `len` for command `youtube_read_chunk`: command youtube_read_chunk missing required key len");
}

// Folders that another account could have made first, or could swap: each is refused by every command, and the
// start-up clean-up leaves what it does not own alone.
class YoutubeForeignFolder : public YoutubeFixture {
 protected:
  fs::path temp() const { return dir_.path() / "tmp"; }
  // Lies beside the temporary folder, not in it, so that links can lead out of it.
  fs::path elsewhere() const { return dir_.path() / "elsewhere"; }
  static void private_folder(const fs::path& folder) {
    fs::create_directories(folder);
    // Replaces the permissions of the last folder, leaving it to its owner alone; parents made on
    // the way keep the default ones.
    fs::permissions(folder, fs::perms::owner_all);
  }

  // `make` plants the folder in a fresh private temporary folder; `refused` is the folder the refusal names and
  // `ours` says whether the clean-up removes it.
  void expect_refused(bool ours, const fs::path& refused, const std::function<void()>& make) {
    std::error_code ec;
    // Takes away a link left by the case before. On a folder with contents it fails, which the
    // error code swallows, and the next line clears the folder.
    fs::remove(temp(), ec);  // a link
    fs::remove_all(temp(), ec);
    fs::remove_all(elsewhere(), ec);
    // Starts from a folder that would be accepted, so what the case plants is the sole reason for
    // a refusal.
    private_folder(temp());
    make();
    // Resolved now, while links are still in place, because the path is needed again after the
    // clean-up.
    const fs::path inside = fs::canonical(import_folder());  // where a planted file lies
    testing::write_file(inside / "a.m4a", "planted");
    const std::string refusal = "refusing to use " + refused.string() + ": it is not a private folder of this user";
    // The start puts its own words before the refusal, while the two commands below answer with it
    // bare.
    EXPECT_EQ(start(kUrl, true).error(), "failed to create download dir: " + refusal);
    EXPECT_EQ(call(host_, "youtube_list_subtitles", Json{{"url", kUrl}}).error(), refusal);
    // The file exists and could be read, so the answer shows that the folder is checked before the
    // file is served.
    EXPECT_EQ(read_chunk((import_folder() / "a.m4a").string(), 0, 10).error(), refusal);
    clear_import_dir(temp());
    // The clean-up removes a folder of this user even when its permissions are too wide, but
    // leaves what is reached through a link or through a temporary folder that is itself refused.
    EXPECT_EQ(fs::exists(inside), !ours);
    if (!ours) {
      EXPECT_EQ(testing::read_file(inside / "a.m4a"), "planted");
    }
  }
};

TEST_F(YoutubeForeignFolder, ImportFolderIsMadePrivateAndAnyOtherIsRefused) {
  install_fake(Json::object());
  ASSERT_TRUE(start(kUrl, true).ok());
  EXPECT_EQ(wait_final().name, "youtube://done");
  // The permissions must be exactly the owner's, with nothing for the group or others.
  EXPECT_EQ(fs::status(import_folder()).permissions(), fs::perms::owner_all);

  struct Case {
    const char* label;
    bool ours;
    fs::path refused;
    std::function<void()> make;
  };
  // The refusal names the folder at fault: the import folder in the first two cases, the temporary
  // folder above it in the last two, even though the import folder itself is private there.
  const Case cases[] = {
      {"a folder others may enter", true, import_folder(),
       [&] {
         fs::create_directories(import_folder());
         fs::permissions(import_folder(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
       }},
      {"a link to a private folder", false, import_folder(),
       [&] {
         // The target is private and belongs to this user, so being reached through a link is the
         // one thing wrong with it.
         private_folder(elsewhere());
         fs::create_directory_symlink(elsewhere(), import_folder());
       }},
      {"a temporary folder others may write into", false, temp(),
       [&] {
         private_folder(import_folder());
         // Whoever may write into the parent can rename or replace the import folder, however
         // private that is. perms::all does not include the sticky bit, which would prevent this.
         fs::permissions(temp(), fs::perms::all);
       }},
      {"a temporary folder that is a link", false, temp(),
       [&] {
         // The fresh temporary folder has to go first, since a link cannot be made under a name
         // already taken.
         fs::remove_all(temp());
         private_folder(elsewhere() / "mirolune_yt");
         fs::create_directory_symlink(elsewhere(), temp());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expect_refused(c.ours, c.refused, c.make);
  }
  // The one record comes from the ordinary import at the top of this test.
  EXPECT_EQ(fake_log().size(), 1u);  // the downloader never ran for a refused folder
}

TEST_F(YoutubeForeignFolder, AnotherAccountsImportFolderIsRefusedAndLeftAlone) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder to another account; as an ordinary user the planted folder would "
                    "be this user's own";
  install_fake(Json::object());
  expect_refused(false, import_folder(), [&] {
    // Made private before it changes hands, so the owner is the only thing that is wrong; a check
    // of permissions alone would accept it.
    private_folder(import_folder());
    testing::hand_to_ordinary_user(import_folder());
  });
  EXPECT_TRUE(fake_log().empty());
}

TEST(YoutubeHostctl, ImportEmitsProgressAndDoneAndTheFileReadsBackWhole) {
  TempDir dir;
  // 2097152 + 12345 = 2109497 bytes, so reading 1 MiB at a time takes two full pieces and a short
  // one, requests 2 to 4.
  install_fake_in(dir / "appdata", {{"size", (2 << 20) + 12345}});
  testing::HostctlSession ctl({"--app-data", (dir / "appdata").string(), "--temp", (dir / "tmp").string(), "--exe-dir",
                               (dir / "exe").string()});
  ctl.send({{"id", 1}, {"cmd", "youtube_import_start"}, {"args", {{"url", kUrl}, {"audioOnly", true}}}});
  EXPECT_EQ(ctl.next_answer(1)["value"], nullptr);
  Json done = ctl.wait_event("youtube://done");
  // Events are counted as their lines are read, so this covers the progress printed before the
  // done line.
  EXPECT_GE(ctl.count("youtube://progress"), 3);
  const std::uint64_t size = done["payload"]["size"];
  EXPECT_EQ(size, (2u << 20) + 12345);

  std::string whole;
  for (int id = 2; whole.size() < size; ++id) {
    ctl.send({{"id", id},
              {"cmd", "youtube_read_chunk"},
              {"args", {{"path", done["payload"]["path"]}, {"offset", whole.size()}, {"len", 1 << 20}}}});
    Json piece = ctl.next_answer(id);
    ASSERT_TRUE(piece.contains("rawBase64")) << piece.dump();
    std::string bytes = testing::from_base64(piece["rawBase64"]);
    // An empty piece before the full size would leave the offset unchanged and the loop without an
    // end.
    ASSERT_FALSE(bytes.empty());
    whole += bytes;
  }
  EXPECT_EQ(whole, testing::read_file(done["payload"]["path"].get<std::string>()));
  EXPECT_EQ(ctl.finish(), 0);
}

// What another local account can plant at the name in the shared temporary folder may neither block an import
// nor receive a byte of it. `plant` makes the planted folder (or link to `target`).
void expect_download_in_own_cache(const std::function<void(const fs::path& planted, const fs::path& target)>& plant) {
  TempDir dir;
  const fs::path shared = dir / "shared";
  const fs::path planted = shared / "mirolune_yt";
  const fs::path target = dir / "target";
  // Only the shared folder is made here; creating the planted entry, and the target if it is
  // needed, is left to the caller.
  fs::create_directories(shared);
  plant(planted, target);
  // The folder where stray files would show up: the link's target, or the planted folder itself.
  const fs::path seen = fs::is_symlink(planted) ? target : planted;
  install_fake_in(dir / "appdata", {{"size", 4096}});
  testing::write_file(dir / "audio.wav", "RIFF");

  // The folders as the program finds them itself, the start-up clean-up included.
  testing::HostctlSession ctl({"--app-data", (dir / "appdata").string(), "--exe-dir", (dir / "exe").string()},
                              {{"XDG_CACHE_HOME", (dir / "cache").string()}, {"TMPDIR", shared.string()}});
  ctl.send({{"id", 1}, {"cmd", "youtube_import_start"}, {"args", {{"url", kUrl}, {"audioOnly", true}}}});
  EXPECT_EQ(ctl.next_answer(1)["value"], nullptr);
  Json done = ctl.wait_event("youtube://done");
  // The audio export writes a temporary file as well, so it is checked for using the same private
  // folder.
  ctl.send({{"id", 2}, {"cmd", "export_write_audio"}, {"rawFile", (dir / "audio.wav").string()}});
  Json audio = ctl.next_answer(2);
  // The program has to end before the folders are inspected, so that nothing is still being
  // written or cleaned up.
  EXPECT_EQ(ctl.finish(), 0);

  // No temporary folder is passed on the command line. The expected one lies under XDG_CACHE_HOME,
  // although TMPDIR points to the shared folder.
  const fs::path temp = dir / "cache" / "com.mirolune.app" / "tmp";
  const fs::path file = done["payload"]["path"].get<std::string>();
  EXPECT_EQ(file.parent_path(), temp / "mirolune_yt");
  EXPECT_EQ(fs::file_size(file), 4096u);
  EXPECT_EQ(fs::status(temp).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(temp / "mirolune_yt").permissions(), fs::perms::owner_all);
  EXPECT_EQ(audio["value"], (temp / "mirolune_export_audio.wav").string()) << audio.dump();

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(seen)) left.push_back(entry.path().filename().string());
  // An exact match works both ways: a file added by the import and a planted file removed by the
  // clean-up would both fail it.
  EXPECT_EQ(left, std::vector<std::string>{"planted"});
  // symlink_status looks at the link itself, so this also notices a link that was removed while
  // its target stayed.
  EXPECT_TRUE(fs::exists(fs::symlink_status(planted)));
}

TEST(YoutubeHostctl, DownloadsLandInTheUsersOwnCachePastALinkInTheSharedTemporaryFolder) {
  expect_download_in_own_cache([](const fs::path& planted, const fs::path& target) {
    fs::create_directories(target);
    // The marker file shows later whether the clean-up followed the link.
    testing::write_file(target / "planted", "x");
    fs::create_directory_symlink(target, planted);
  });
}

TEST(YoutubeHostctl, DownloadsLandInTheUsersOwnCachePastAnotherAccountsFolderInTheSharedTemporaryFolder) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder to another account; as an ordinary user the planted folder would "
                    "be this user's own";
  expect_download_in_own_cache([](const fs::path& planted, const fs::path&) {
    fs::create_directories(planted);
    testing::write_file(planted / "planted", "x");
    // Open to everyone, so writing into it would succeed; staying out of it has to be the
    // program's choice.
    fs::permissions(planted, fs::perms::all);
    // Comes last because it also hands over the files already inside.
    testing::hand_to_ordinary_user(planted);
  });
}

TEST(YoutubeHostctl, ClosingTheWindowStopsTheDownloader) {
  TempDir dir;
  install_fake_in(dir / "appdata", {{"mode", "hang"}});
  // The fake hangs and no cancel is sent, so it is the end of the session that has to stop the
  // import. run_hostctl returns once the program's output has ended and it has exited.
  auto out = testing::run_hostctl(
      {{{"id", 1}, {"cmd", "youtube_import_start"}, {"args", {{"url", kUrl}, {"audioOnly", false}}}}},
      {"--app-data", (dir / "appdata").string(), "--temp", (dir / "tmp").string(), "--exe-dir", (dir / "exe").string(),
       "--wait-seconds", "1"});
  ASSERT_FALSE(out.empty());
  // The cancelled event must be the last line, so the program reports the outcome before it exits.
  // In this line form an event without payload is written with a null.
  EXPECT_EQ(out.back(), Json({{"event", "youtube://cancelled"}, {"payload", nullptr}}));
  auto log = read_fake_log(dir / "appdata" / "ytdlp");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(process_alive(log[0]["pid"].get<int>()));
  EXPECT_TRUE(process_ends(log[0]["children"][0].get<int>()));
}

}  // namespace
}  // namespace mirolune
