// The application updater against a manifest and packages served on loopback, signed by Debian's minisign.
#include "shell/updater/updater.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/support/feed_server.h"

namespace mirolune::updater {
namespace {

namespace fs = std::filesystem;

using mirolune::testing::FeedServer;

// A path that cannot be opened gives an empty string rather than an error, so a missing file shows
// up as a failed comparison in the caller.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary, so it is flushed and closed when the statement ends; a command run
// next, such as minisign in sign(), sees the whole file.
void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string base64(const std::string& text) {
  // The length from libsodium's macro counts the terminating NUL, which the encoder writes into
  // the buffer; the resize below cuts it off again so that it never ends up in the manifest.
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// ASSERT_EQ leaves only this helper when the command fails: the test is marked as failed, but the
// caller carries on with its next statement.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Key pairs and signatures come from the minisign program, so the check is against what publishers produce.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test programs running at the same time out of each other's folder. The
    // path lives on the heap from here to TearDownTestSuite, shared by the whole suite.
    dir_ = new fs::path(fs::temp_directory_path() / ("mirolune-updater-" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    // "good" stands for the configured key and "other" for a signer the updater must refuse. With
    // -W the secret keys have no password, so neither this step nor sign() stops at a prompt.
    for (const char* name : {"good", "other"})
      run("minisign -G -W -q -p " + (*dir_ / name).string() + ".pub -s " + (*dir_ / name).string() + ".key");
    // A package big enough for several progress steps, with every byte value.
    std::string package;
    // The bytes follow from the index alone: at i = 1000, 31000 + 142 = 31142, whose low byte is
    // 166. The total is 716800 bytes.
    for (int i = 0; i < 700 * 1024; ++i) package.push_back(static_cast<char>((i * 31 + i / 7) & 0xff));
    write_file(*dir_ / "package", package);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  // Each test gets a folder named after itself with a real executable in it as the installed
  // program. Its bytes are kept in old_program_ to prove later that a refused update changed
  // nothing.
  void SetUp() override {
    target_dir_ = *dir_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(target_dir_);
    target_ = target_dir_ / "mirolune";
    fs::copy_file("/bin/true", target_);
    old_program_ = read_file(target_);
  }

  static std::string package() { return read_file(*dir_ / "package"); }
  static std::string pubkey(const char* name = "good") {
    return base64(read_file(*dir_ / (std::string(name) + ".pub")));
  }

  // The signature file of `file` by key `name`, base64-encoded as the manifest carries it.
  static std::string sign(const std::string& bytes, const char* name = "good", bool legacy = false) {
    fs::path file = *dir_ / "to-sign";
    write_file(file, bytes);
    run("minisign -S -q " + std::string(legacy ? "-l " : "") + "-s " + (*dir_ / name).string() +
        ".key -t 'mirolune 1.5.0' -m " + file.string() + " -x " + file.string() + ".minisig");
    return base64(read_file(file.string() + ".minisig"));
  }

  // An empty `platform` means the one the test runs on; naming another yields a manifest without
  // an entry for this machine.
  std::string manifest(const std::string& version, const std::string& signature, const std::string& platform = "") {
    std::string key = platform.empty() ? std::string(platform_key()) : platform;
    return Json{{"version", version},
                {"notes", "Faster export"},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms", {{key, {{"url", server_.url("/pkg")}, {"signature", signature}}}}}}
        .dump();
  }

  // Publishes a manifest and asks as an installed 1.4.0. An empty result means no newer version; a
  // failed check also returns empty, but the EXPECT has then already failed the test.
  std::optional<Offer> check(const std::string& version, const std::string& signature) {
    server_.set("/latest.json", {200, manifest(version, signature)});
    auto offer = check_for_update(server_.url("/latest.json"), {1, 4, 0});
    EXPECT_TRUE(offer.ok()) << offer.error();
    return offer.ok() ? *offer : std::nullopt;
  }

  // Lists the folder of the installed program, so a partial download or backup left beside it
  // would appear as a second name.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(target_dir_)) names.push_back(e.path().filename().string());
    return names;
  }

  static fs::path* dir_;
  // GoogleTest builds a new fixture object for each test, so every test starts with its own
  // server, on its own port and with no answers set.
  FeedServer server_;
  fs::path target_dir_, target_;
  std::string old_program_;
};

fs::path* UpdaterTest::dir_ = nullptr;

// Each pair pins one rule: beta.2 comes before beta.10 because numeric parts compare as numbers,
// not text; a numeric part ranks below a word, so alpha is above 1; a pre-release ranks below its
// release; build data does not count; a leading "v" is accepted.
TEST(VersionOrder, FollowsSemanticVersionPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"1.5.0", "1.4.0", 1},         {"1.4.0", "1.4.0", 0},
      {"1.3.9", "1.4.0", -1},        {"v1.4.1", "1.4.0", 1},
      {"1.10.0", "1.9.0", 1},        {"2.0.0", "1.99.99", 1},
      {"1.4.0-beta.1", "1.4.0", -1}, {"1.4.0-beta.2", "1.4.0-beta.10", -1},
      {"1.4.0-alpha", "1.4.0-1", 1}, {"1.4.0+build.9", "1.4.0", 0},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.a), b = parse_version(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
    EXPECT_EQ(compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
  }
  for (const char* bad : {"1.4", "1.4.0.1", "01.4.0", "1.x.0", "", "1.4.0-"})
    EXPECT_EQ(parse_version(bad).error(), std::string("not a version: ") + bad);
}

TEST_F(UpdaterTest, OffersOnlyANewerVersion) {
  // The package itself is not served in this test, so the offer has to come from the manifest
  // alone.
  std::string signature = sign(package());
  auto offer = check("1.5.0", signature);
  ASSERT_TRUE(offer.has_value());
  Json answer = offer_json(*offer, 7);
  EXPECT_EQ(answer["rid"], 7);
  EXPECT_EQ(answer["currentVersion"], "1.4.0");
  EXPECT_EQ(answer["version"], "1.5.0");
  EXPECT_EQ(answer["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(answer["body"], "Faster export");
  EXPECT_EQ(answer["rawJson"]["platforms"][std::string(platform_key())]["url"], server_.url("/pkg"));

  // 1.4.0-rc.1 is a pre-release of the installed 1.4.0 and thus older than it, although the three
  // numbers are equal.
  for (const char* not_newer : {"1.4.0", "1.3.9", "1.4.0-rc.1"}) EXPECT_FALSE(check(not_newer, signature)) << not_newer;
}

TEST_F(UpdaterTest, CheckFailuresNameTheirCause) {
  struct Case {
    FeedServer::Reply reply;
    std::string error;
  } cases[] = {
      {{404, "gone"}, "failed to fetch " + server_.url("/latest.json") + ": HTTP status 404"},
      {{200, "<html>"}, "the update manifest is not a JSON object"},
      {{200, R"({"notes":"x"})"}, "the update manifest has no `version`"},
      {{200, R"({"version":"soon","platforms":{}})"}, "the update manifest's `version` is not a version: soon"},
      {{200, manifest("1.5.0", "sig", "windows-x86_64")},
       "the update manifest has no entry for " + std::string(platform_key())},
  };
  for (auto& c : cases) {
    server_.set("/latest.json", c.reply);
    auto offer = check_for_update(server_.url("/latest.json"), {1, 4, 0});
    ASSERT_FALSE(offer.ok());
    EXPECT_EQ(offer.error(), c.error);
  }
  // Plain http works for the loopback server in the cases above, but is refused for any other
  // host, as this address shows.
  EXPECT_EQ(check_for_update("http://example.com/latest.json", {1, 4, 0}).error(),
            "refusing to fetch http://example.com/latest.json: only https addresses are allowed");
}

TEST_F(UpdaterTest, GoodPackageReplacesTheExecutableWithProgressInOrder) {
  // Both signature formats have to install, so the whole sequence runs once for each.
  for (bool legacy : {false, true}) {
    server_.set("/pkg", {200, package()});
    auto offer = check("1.5.0", sign(package(), "good", legacy));
    ASSERT_TRUE(offer.has_value());
    std::vector<Json> events;
    auto done = download_and_install(*offer, pubkey(), target_, [&](Json m) { events.push_back(std::move(m)); });
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(read_file(target_), package()) << (legacy ? "legacy" : "prehashed");
    // The package was written as an ordinary data file, so the installed program must get its mode
    // from the executable it replaces, or it could not be started.
    EXPECT_EQ(fs::status(target_).permissions(), fs::status("/bin/true").permissions());
    EXPECT_EQ(leftovers(), std::vector<std::string>{"mirolune"});

    ASSERT_GE(events.size(), 4u);  // Started, two or more progress steps for 700 KiB, Finished
    EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package().size()}}}}));
    EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
    std::size_t total = 0;
    // Skips the first and last events, Started and Finished. The chunk lengths in between are
    // sizes of single steps, not running totals, and must add up to 716800.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      total += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(total, package().size());
    // Puts the old program back for the next round; otherwise the target would already equal the
    // package and the comparison would pass even if nothing was installed.
    fs::copy_file("/bin/true", target_, fs::copy_options::overwrite_existing);
  }
}

TEST_F(UpdaterTest, RefusedPackagesLeaveTheOldProgramByteForByte) {
  std::string tampered = package();
  // Flips one bit, turning byte 1000 from 166 into 167, while the length stays the same, so only
  // the signature can tell the difference.
  tampered[1000] ^= 1;
  std::string good_sig = sign(package());
  // Has to be read before the table below signs with "other", which overwrites this file.
  std::string sig_text = read_file(*dir_ / "to-sign.minisig");
  std::string forged = sig_text;
  // The new text is also 14 characters long. The signature over the package stays valid, so only
  // minisign's second signature, which covers the trusted comment, can expose the change.
  forged.replace(forged.find("mirolune 1.5.0"), 14, "mirolune 9.9.9");

  // An empty `error` marks a case whose message is checked in part after the common checks,
  // because its text is not fixed.
  struct Case {
    const char* name;
    FeedServer::Reply reply;
    std::string signature;
    std::string key;
    std::string error;
  } cases[] = {
      {"tampered", {200, tampered}, good_sig, pubkey(), "the update's signature does not match the package"},
      {"other key", {200, package()}, sign(package(), "other"), pubkey(), ""},
      {"forged comment",
       {200, package()},
       base64(forged),
       pubkey(),
       "the update's signature has a forged trusted comment"},
      {"truncated", {200, package().substr(0, 300000), package().size()}, good_sig, pubkey(), ""},
      {"missing", {404, "gone"}, good_sig, pubkey(), "failed to fetch " + server_.url("/pkg") + ": HTTP status 404"},
      {"not a signature",
       {200, package()},
       base64("hello"),
       pubkey(),
       "the update's signature is not a minisign signature"},
  };
  for (auto& c : cases) {
    server_.set("/pkg", c.reply);
    auto offer = check("1.5.0", c.signature);
    ASSERT_TRUE(offer.has_value());
    bool finished = false;
    auto done = download_and_install(*offer, c.key, target_, [&](Json m) { finished |= m["event"] == "Finished"; });
    ASSERT_FALSE(done.ok()) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(done.error(), c.error) << c.name;
    }
    // The target is not restored between cases, so each one also relies on those before it having
    // left the program alone.
    EXPECT_EQ(read_file(target_), old_program_) << c.name;
    EXPECT_EQ(leftovers(), std::vector<std::string>{"mirolune"}) << c.name;
    // The server announces 716800 bytes but closes after 300000. The transport's own wording
    // follows the prefix, so only the prefix is compared, and Finished must not have been
    // reported.
    if (std::string(c.name) == "truncated") {
      EXPECT_FALSE(finished);
      EXPECT_TRUE(done.error().starts_with("failed to fetch " + server_.url("/pkg") + ": ")) << done.error();
    }
    // The key pairs are generated anew on each run, so the key ids in the message differ and only
    // the words around them can be checked.
    if (std::string(c.name) == "other key") {
      EXPECT_TRUE(done.error().starts_with("the update is signed with key ")) << done.error();
      EXPECT_NE(done.error().find(", not with the configured key "), std::string::npos);
    }
  }
}

TEST_F(UpdaterTest, DownloadsAreCappedInSize) {
  server_.set("/big", {200, std::string(2048, 'x')});
  // The last limit is the cap in bytes; the body of 2048 is twice that, and the error must quote
  // the cap.
  auto big = fetch(server_.url("/big"), {5, 10, 1024});
  EXPECT_EQ(big.error(), "failed to fetch " + server_.url("/big") + ": larger than 1024 bytes");
}

// The same key must parse as the base64 of the whole .pub file, as the file's plain text and as
// its bare second line.
TEST(UpdateKey, ReadsTheConfiguredForms) {
  const std::string file =
      "untrusted comment: minisign public key: "
      "CAF46EDA18F58A02\nRWQCivUY2m70yn8dZHnEaRzVd2W0WHT1TNxDcXKv5uwCQea+rSloxSQL\n";
  for (const std::string& text :
       {base64(file), file, std::string("RWQCivUY2m70yn8dZHnEaRzVd2W0WHT1TNxDcXKv5uwCQea+rSloxSQL")})
    EXPECT_TRUE(parse_public_key(text).ok()) << text;
  EXPECT_EQ(parse_public_key("not a key").error(), "the update key is not a minisign public key");
}

}  // namespace
}  // namespace mirolune::updater
