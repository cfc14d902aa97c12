// The downloader's self-update against a release feed served on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <future>
#include <map>

#include "test_support.h"
#include "tests/support/feed_server.h"
#include "youtube/ytdlp_update.h"
#include "youtube_fixture.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::call;

using testing::FeedServer;

std::string sha256_of(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Two hex digits for each of the 32 digest bytes plus the closing zero that sodium_bin2hex
  // writes make 65 characters. The digits are lower case, as in the checksum file.
  char hex[2 * sizeof digest + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// The new release's program: a script that reports the new version, so a test can run what was installed.
const std::string kNewProgram = "#!/bin/sh\necho 2025.02.02\n";

// Each test starts with a fake downloader of version 2024.01.01 in the app data folder and a host
// whose release feed is the local server. A test publishes a release, runs the update, then looks
// at three things: the answer, the paths the server was asked for, and the installed file.
class YoutubeSelfUpdate : public YoutubeFixture {
 protected:
  YoutubeSelfUpdate() {
    install_fake({{"version", "2024.01.01"}});
    // The bytes are kept before any update runs, as the reference for expect_old_program_kept.
    installed_before_ = testing::read_file(installed());
    // EXPECT is used because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(host_.youtube.set_release_feed_url(server_.url("/repos/yt-dlp/yt-dlp/releases/latest")).ok());
  }

  fs::path installed() const { return dir_.path() / "appdata" / "ytdlp" / "yt-dlp"; }

  // Publishes a release with the platform's asset and the checksum file listing `listed_sum` for it.
  void publish(const std::string& tag, const std::string& listed_sum) {
    const std::string asset = std::string(*ytdlp_release_asset_name());
    // The yt-dlp.exe entry is a decoy: it comes first both here and in the checksum file, where it
    // has a different sum. An updater that took the first entry instead of matching the name would
    // fail the tests.
    Json release = {{"tag_name", tag},
                    {"assets",
                     {{{"name", "yt-dlp.exe"}, {"browser_download_url", server_.url("/dl/yt-dlp.exe")}},
                      {{"name", asset}, {"browser_download_url", server_.url("/dl/asset")}},
                      {{"name", "SHA2-256SUMS"}, {"browser_download_url", server_.url("/dl/sums")}}}}};
    server_.set("/repos/yt-dlp/yt-dlp/releases/latest", {200, release.dump(), {}});
    server_.set("/dl/sums", {200, std::string(64, '0') + "  yt-dlp.exe\n" + listed_sum + "  " + asset + "\n", {}});
    server_.set("/dl/asset", {200, kNewProgram, {}});
  }

  Result<Answer> update() { return call(host_, "youtube_self_update", Json::object()); }

  // A failed or skipped update must leave the old program byte for byte as it was and must not
  // leave the partial file, which has .download added to the program's name.
  void expect_old_program_kept() {
    EXPECT_EQ(testing::read_file(installed()), installed_before_);
    EXPECT_FALSE(fs::exists(installed().string() + ".download"));
  }

  FeedServer server_;
  std::string installed_before_;
};

// The installed version comes from running the program and is compared with the release's tag.
// When they are equal the update ends after the feed request, so neither the checksums nor the
// program are fetched.
TEST_F(YoutubeSelfUpdate, SameTagDownloadsNothing) {
  publish("2024.01.01", sha256_of(kNewProgram));
  auto r = update();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->json.dump(), R"({"updated":false,"version":"2024.01.01"})");
  EXPECT_EQ(server_.requested(), std::vector<std::string>{"/repos/yt-dlp/yt-dlp/releases/latest"});
  expect_old_program_kept();
}

// The feed is read before the installed program is asked for its version, so one request is seen
// although the update fails. A missing program is an error; the update does not install a first
// copy.
TEST_F(YoutubeSelfUpdate, MissingDownloaderIsReportedAfterTheReleaseWasRead) {
  fs::remove(installed());  // and none beside the executable either
  publish("2025.02.02", sha256_of(kNewProgram));
  EXPECT_EQ(update().error(), "No such file or directory (os error 2)");
  EXPECT_EQ(server_.requested(), std::vector<std::string>{"/repos/yt-dlp/yt-dlp/releases/latest"});
  EXPECT_FALSE(fs::exists(installed()));
}

// The query must return at its own limit and end the program together with the child that program
// started. Stopping the program alone would leave the child running and fail the last check.
TEST_F(YoutubeSelfUpdate, AVersionQueryThatNeverEndsIsStoppedWithWhatItStartedAtItsLimit) {
  install_fake({{"mode", "version-hang"}});
  const auto started = std::chrono::steady_clock::now();
  // Long enough for the fake to have started its own child on a busy machine.
  EXPECT_EQ(query_ytdlp_version(host_, std::chrono::seconds(3)).error(),
            "yt-dlp did not print its version within 3 seconds");
  // The bound is far above the 3-second limit, so a slow machine passes while a query that waits
  // for the program to end does not.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  auto log = fake_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(process_alive(log[0]["pid"].get<int>()));
  EXPECT_TRUE(process_ends(log[0]["children"][0].get<int>()));
}

// The order of requests matters: the checksum file comes before the program, so the expected sum
// is known when the download is checked. The version query at the end runs the installed script,
// which proves that the file can be executed.
TEST_F(YoutubeSelfUpdate, NewTagInstallsTheVerifiedProgram) {
  publish("2025.02.02", sha256_of(kNewProgram));
  auto r = update();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->json.dump(), R"({"updated":true,"version":"2025.02.02"})");
  EXPECT_EQ(server_.requested(),
            (std::vector<std::string>{"/repos/yt-dlp/yt-dlp/releases/latest", "/dl/sums", "/dl/asset"}));
  EXPECT_EQ(testing::read_file(installed()), kNewProgram);
  EXPECT_FALSE(fs::exists(installed().string() + ".download"));
  // The new copy is executable and is the one every later run uses.
  EXPECT_EQ(call(host_, "youtube_get_version", Json::object())->json, "2025.02.02");
}

// Every row starts from a complete good release, spoils one answer and names the exact error
// expected, so each step of the update is shown to fail without touching the installed program.
TEST_F(YoutubeSelfUpdate, AnyFailureLeavesTheInstalledProgramUntouched) {
  struct Case {
    const char* name;
    std::function<void(FeedServer&)> arrange;  // breaks one part of a good release
    std::string error;
  };
  const std::string asset(*ytdlp_release_asset_name());
  const std::string feed_path = "/repos/yt-dlp/yt-dlp/releases/latest";
  const std::string feed = server_.url(feed_path);
  const std::vector<Case> cases = {
      {"wrong checksum",
       [&](FeedServer& s) {
         // The sum is well formed and listed under the right name, so the update gets as far as
         // downloading the program and fails at the comparison.
         s.set("/dl/sums", {200, std::string(64, 'f') + "  " + asset + "\n", {}});
       },
       "checksum mismatch for the downloaded " + asset},
      {"checksum not listed",
       [&](FeedServer& s) {
         // The checksum file is readable but lists another name. An asset without a listed sum is
         // refused, not installed unchecked.
         s.set("/dl/sums", {200, std::string(64, '0') + "  x\n", {}});
       },
       "the yt-dlp release's checksum file does not list " + asset},
      {"asset 404",
       [](FeedServer& s) {
         s.set("/dl/asset", {404, "gone", {}});
       },
       "failed to fetch " + server_.url("/dl/asset") + ": HTTP status 404"},
      {"feed 404",
       [&](FeedServer& s) {
         s.set(feed_path, {404, "", {}});
       },
       "failed to fetch " + feed + ": HTTP status 404"},
      {"feed not a release",
       [&](FeedServer& s) {
         // The status is 200 and the body is valid JSON, so only the check of the record's members
         // can refuse it.
         s.set(feed_path, {200, R"({"message":"rate limited"})", {}});
       },
       "failed to read the release record: missing field `tag_name`"},
      {"feed too large",
       [&](FeedServer& s) {
         // 4 << 20 is 4194304 bytes, exactly 4 MiB, and one more byte crosses the limit. The size
         // error comes instead of a JSON error, so the body is refused before it is parsed.
         s.set(feed_path, {200, std::string((4 << 20) + 1, ' '), {}});
       },
       "failed to fetch " + feed + ": the answer is larger than 4 MiB"},
      {"no platform asset",
       [&](FeedServer& s) {
         // An empty asset list is a valid record. The tag has to differ from the installed
         // version, because an equal tag ends the update before an asset is looked for.
         s.set(feed_path, {200, R"({"tag_name":"2025.02.02","assets":[]})", {}});
       },
       "no matching yt-dlp release asset for this platform"},
  };
  for (const auto& c : cases) {
    // Publishing again resets all three answers, so what the previous row spoiled does not carry
    // over.
    publish("2025.02.02", sha256_of(kNewProgram));
    c.arrange(server_);
    auto r = update();
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    expect_old_program_kept();
  }
}

// Two flags of the host keep the two jobs apart. A refused update is not an error: it answers
// updated false with an empty version, which differs from the answer for an equal tag. A refused
// import does return an error.
TEST_F(YoutubeSelfUpdate, ImportAndUpdateRefuseEachOther) {
  // During an import the update does nothing and fetches nothing.
  install_fake({{"mode", "hang"}, {"version", "2024.01.01"}});
  ASSERT_TRUE(start("https://www.youtube.com/watch?v=vid123", true).ok());
  publish("2025.02.02", sha256_of(kNewProgram));
  auto during_import = update();
  ASSERT_TRUE(during_import.ok()) << during_import.error();
  EXPECT_EQ(during_import->json.dump(), R"({"updated":false,"version":""})");
  EXPECT_TRUE(server_.requested().empty());
  // The import hangs until it is cancelled, and the update below can start only after the import
  // has ended, hence the wait for its final event.
  ASSERT_TRUE(call(host_, "youtube_import_cancel", Json::object()).ok());
  EXPECT_EQ(wait_final().name, "youtube://cancelled");

  // During an update (held at the program's download) an import is refused with its own text, and a
  // second update does nothing.
  std::promise<void> release_asset;
  // This replaces the published answer for the program with one that the server holds back until
  // the promise is fulfilled.
  server_.set("/dl/asset", {200, kNewProgram, 0, release_asset.get_future().share()});
  // The update blocks until it is finished, so it runs on its own thread. The loop then waits for
  // the third request: after the feed and the checksums, that is the held program download, so the
  // update is surely in progress.
  auto running_update = std::async(std::launch::async, [this] { return update(); });
  while (server_.requested().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(start("https://www.youtube.com/watch?v=vid123", true).error(),
            "the downloader is being updated; try again in a moment");
  // The refused import must not leave its running flag set, or later imports and updates would be
  // turned away.
  EXPECT_FALSE(host_.youtube.running->load());
  auto second = update();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->json.dump(), R"({"updated":false,"version":""})");
  // The promise has to be fulfilled before get() is called, because the update cannot finish while
  // its download is held.
  release_asset.set_value();
  auto finished = running_update.get();
  ASSERT_TRUE(finished.ok()) << finished.error();
  EXPECT_EQ(finished->json.dump(), R"({"updated":true,"version":"2025.02.02"})");
  EXPECT_FALSE(host_.youtube.updating.load());
  // Once the update has ended, an import starts.
  install_fake({{"version", "2025.02.02"}});
  // The fake had to be installed again first: the update replaced it with kNewProgram, which only
  // prints a version and cannot carry out an import.
  ASSERT_TRUE(start("https://www.youtube.com/watch?v=vid123", true).ok());
  EXPECT_EQ(wait_final(1).name, "youtube://done");
}

// Here the hostctl program runs as its own process and takes the feed address from its command
// line, so the option itself is tested rather than the setter the fixture calls.
TEST(YoutubeSelfUpdateHostctl, FeedAddressIsASettingOfTheTestDriverLimitedToHttpsOrLoopback) {
  testing::TempDir dir;
  install_fake_in(dir / "appdata", {{"version", "2024.01.01"}});
  FeedServer server;
  // The release has no assets at all, yet the update succeeds, since the tag equals the installed
  // version and nothing has to be chosen.
  server.set("/feed", {200, R"({"tag_name":"2024.01.01","assets":[]})", {}});
  auto out = testing::run_hostctl({{{"id", 1}, {"cmd", "youtube_self_update"}}},
                                  {"--app-data", (dir / "appdata").string(), "--temp", (dir / "tmp").string(),
                                   "--ytdlp-feed-url", server.url("/feed")});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["value"].dump(), R"({"updated":false,"version":"2024.01.01"})");

  // A plain http feed on another host is refused before anything runs.
  auto refused =
      testing::run_hostctl({{{"id", 1}, {"cmd", "youtube_self_update"}}},
                           {"--app-data", (dir / "appdata").string(), "--ytdlp-feed-url", "http://example.com/feed"});
  // Not even request 1 gets an answer, which shows that the address is checked before any command
  // is handled.
  EXPECT_TRUE(refused.empty());
}

}  // namespace
}  // namespace mirolune
