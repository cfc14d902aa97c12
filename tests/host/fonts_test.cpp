// The custom font store: ids, names, hash, and the four commands on a real folder.
#include "lib/fonts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::read_file;
using testing::RecordingEvents;
using testing::TempDir;
using testing::write_file;

// Only the low 32 bits of the 64-bit hash are printed, as eight hex digits. For empty input the
// hash is still its starting value cbf29ce484222325, whose low half is 84222325.
TEST(FontHash, LowHalfOf64BitFnv1a) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "84222325"}, {"a", "8601ec8c"}, {"abc", "0541574b"}, {"foobar", "f73967e8"}};
  for (const auto& [text, hex] : cases) {
    // The bytes are viewed as unsigned, so values from 0x80 up are not sign-extended when mixed
    // into the hash. The span borrows from text and needs it alive.
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(font_hash_hex(font_hash(bytes)), hex) << text;
  }
}

// Replacement counts code points, not bytes: the two-byte ô and the three-byte ữ give one
// underscore each. The step loses information ("a.b" and "a_b" both give "a_b"), so a display name
// cannot be rebuilt from an id.
TEST(FontNames, EveryCodePointOutsideAsciiLettersDigitsAndHyphenBecomesOneUnderscore) {
  const std::pair<std::string, std::string> cases[] = {
      {"My Font", "My_Font"},
      {"Ph\xC3\xB4ng ch\xE1\xBB\xAF", "Ph_ng_ch_"},  // Phông chữ: precomposed letters, one "_" each
      {"a-b_c.d", "a-b_c_d"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "__"},  // two CJK ideographs
      {"\xF0\x9F\x98\x80!", "__"},         // an emoji and "!"
      {"", ""},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(sanitize_font_name(name), safe) << name;
}

// compare_display_names is a strict "a sorts before b". Names equal after lower-casing give false
// in both directions, which std::sort requires of its comparison.
TEST(FontNames, SortByFullUnicodeLowerCasing) {
  struct Case {
    const char* a;
    const char* b;
    // The expected answer for (a, b); false covers both "b first" and "equal".
    bool a_first;
  };
  const Case cases[] = {
      {"Alpha", "beta", true},
      {"beta", "Alpha", false},
      {"Font", "Font Bold", true},  // a prefix sorts first
      {"Font Bold", "Font", false},
      {"\xC3\x89"
       "cole",
       "\xC3\xA9"
       "cole",
       false},  // École and école are equal
      {"\xC3\xA9"
       "cole",
       "\xC3\x89"
       "cole",
       false},
      {"b", "\xC3\x84", true},    // Ä lower-cases to ä, whose bytes sort after b
      {"\xC4\xB0", "ia", false},  // İ lower-cases fully to i + U+0307, which sorts after "ia"
      {"i", "\xC4\xB0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_display_names(c.a, c.b), c.a_first) << c.a << " / " << c.b;
}

TEST(FontIds, OnlyPlainFileNamesOfTheStore) {
  // The last name has no extension and still passes: this check looks at the shape of the name,
  // not at the font type.
  for (const char* ok : {"My_Font-0541574b.ttf", ".hidden.otf", "a.b.woff2", "x"})
    EXPECT_TRUE(validate_font_id(ok).ok()) << ok;
  // A ".." anywhere is refused, even inside "a..b.ttf", and so are backslash and colon, which
  // Linux itself allows in names. The last entry gives its length of 7, because a plain literal
  // would end at the NUL and become the valid name "a".
  const std::vector<std::string> bad_ids = {
      "", ".", "..", "a..b.ttf", "../x.ttf", "a/b.ttf", "a\\b.ttf", "C:font.ttf", std::string("a\0b.ttf", 7)};
  for (const auto& bad : bad_ids) {
    auto r = validate_font_id(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "invalid font id");
  }
}

// Runs the font commands through a Host whose folders all lie inside one temporary folder. Source
// fonts go to "src", apart from the store in "appdata/fonts", so entry counts in the store see
// only what the commands or a test put there.
class FontStore : public ::testing::Test {
 protected:
  // Only "src" is created here. The application data folder is left missing, so the first command
  // has to create the store.
  FontStore() : host_(HostFolders{dir_ / "appdata", dir_ / "tmp", dir_ / "exe"}, events_) {
    fs::create_directories(dir_ / "src");
  }

  // Calling this twice with one name overwrites the earlier source file.
  fs::path source(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / "src" / name;
    write_file(p, bytes);
    return p;
  }
  fs::path fonts() const { return dir_.path() / "appdata" / "fonts"; }

  Result<Answer> run(const std::string& cmd, Json args) { return call(host_, cmd, std::move(args)); }
  // A failure is recorded without stopping the test, and the null Json returned then makes the
  // caller's comparisons fail too.
  Json import(const fs::path& p) {
    auto r = run("import_custom_font", {{"sourcePath", p.string()}});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r->json : Json();
  }
  Json list() {
    auto r = run("list_custom_fonts", Json::object());
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r->json : Json();
  }
  // An unexpected success becomes the text "(no error)", so it shows up as an ordinary mismatch
  // with the expected message.
  std::string error_of(const std::string& cmd, Json args) {
    auto r = run(cmd, std::move(args));
    return r.ok() ? "(no error)" : r.error();
  }

  // The order of these members matters: host_ is built from dir_ and events_, and members are
  // initialised in declaration order. Destruction runs in reverse, so the host goes before the
  // events and the folder it uses.
  TempDir dir_;
  RecordingEvents events_;
  Host host_;
};

// A missing store is not an error for the listing: it creates the folder and answers an empty
// array.
TEST_F(FontStore, FirstListingCreatesTheEmptyFolder) {
  EXPECT_EQ(list(), Json::array());
  EXPECT_TRUE(fs::is_directory(fonts()));
}

TEST_F(FontStore, ImportStoresTheFileAndItsDisplayNameUnderTheHashedId) {
  // The id joins the sanitised stem, the content hash and the lower-cased extension: "My Font.TTF"
  // holding "abc" becomes "My_Font" + "-" + "0541574b" + ".ttf". The family is a fixed prefix plus
  // the id without its extension.
  Json font = import(source("My Font.TTF", "abc"));
  // Comparing the dumped text fixes the order of the keys as well as their values.
  EXPECT_EQ(font.dump(),
            R"({"id":"My_Font-0541574b.ttf","family":"MiroLuneCustom-My_Font-0541574b","displayName":"My Font"})");
  EXPECT_EQ(read_file(fonts() / "My_Font-0541574b.ttf"), "abc");
  EXPECT_EQ(read_file(fonts() / "My_Font-0541574b.ttf.name"), "My Font");

  // The same file again: the same answer, still one stored font and no temporary leftovers.
  EXPECT_EQ(import(source("My Font.TTF", "abc")), font);
  EXPECT_EQ(list(), Json::array({font}));
  // Two entries are the font and its ".name" side file.
  EXPECT_EQ(std::distance(fs::directory_iterator(fonts()), fs::directory_iterator()), 2);

  Json vietnamese = import(source("Ph\xC3\xB4ng ch\xE1\xBB\xAF.otf", "a"));
  EXPECT_EQ(vietnamese["id"], "Ph_ng_ch_-8601ec8c.otf");
  EXPECT_EQ(vietnamese["displayName"], "Ph\xC3\xB4ng ch\xE1\xBB\xAF");
  // An empty file is accepted, and its id carries the hash of empty input. The contents are not
  // checked for being a real font.
  EXPECT_EQ(import(source("Wide.WOFF2", ""))["id"], "Wide-84222325.woff2");
  EXPECT_EQ(import(source("\xE6\x97\xA5.ttf", "abc"))["id"], "_-0541574b.ttf");
}

TEST_F(FontStore, ImportRefusesWhatIsNotAFontFile) {
  EXPECT_EQ(error_of("import_custom_font", {{"sourcePath", source("notes.txt", "x").string()}}),
            "unsupported font file type: .txt");
  EXPECT_EQ(error_of("import_custom_font", {{"sourcePath", source("Trailing.", "x").string()}}),
            "unsupported font file type: .");
  EXPECT_EQ(error_of("import_custom_font", {{"sourcePath", source("noext", "x").string()}}),
            "font file has no extension");
  // ".woff" is a name with a leading dot and no extension, whereas "Trailing." above does have
  // one, the single dot. Hence the two different messages.
  EXPECT_EQ(error_of("import_custom_font", {{"sourcePath", source(".woff", "x").string()}}),
            "font file has no extension");
  EXPECT_EQ(error_of("import_custom_font", {{"sourcePath", (dir_ / "src" / "missing.ttf").string()}}),
            "No such file or directory (os error 2)");

  fs::path huge = source("Huge.ttf", "");
  // Resizing sets the length to one byte over the limit without the test having to write that much
  // data.
  fs::resize_file(huge, kMaxFontFileBytes + 1);
  EXPECT_EQ(error_of("import_custom_font", {{"sourcePath", huge.string()}}), "font file is larger than 64 MiB");
  // None of the refused imports left an entry that the listing would show.
  EXPECT_EQ(list(), Json::array());
}

TEST_F(FontStore, LongNamesAreStoredUpToWhatTheFolderAccepts) {
  // 230 bytes of name: the side file's name is 248 bytes, near the system's limit of 255.
  const std::string name(230, 'N');
  Json font = import(source(name + ".ttf", "long"));
  // The id takes 230 + 1 + 8 + 4 = 243 bytes and ".name" adds 5, giving 248. That leaves 7 bytes
  // under the limit for any temporary name derived from the side file's name.
  EXPECT_EQ(
      font["id"],
      name + "-" + font_hash_hex(font_hash(std::span(reinterpret_cast<const std::uint8_t*>("long"), 4))) + ".ttf");
  EXPECT_EQ(testing::read_file(fonts() / (font["id"].get<std::string>() + ".name")), name);
  EXPECT_EQ(list(), Json::array({font}));
  EXPECT_EQ(std::distance(fs::directory_iterator(fonts()), fs::directory_iterator()), 2);
}

TEST_F(FontStore, FailedReimportKeepsTheGoodCopy) {
  const std::string bytes(4096, 'f');
  const fs::path keep = source("Keep.ttf", bytes);
  // The same name and bytes give the same id, so the second import below aims at the file this one
  // stores.
  Json font = import(keep);
  // A file size limit below the font's size makes the second write fail part-way.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write return error 27 instead.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process may
  // raise the soft one again.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the signal handler apply to the whole process, so both are restored right after
  // this call and before any ASSERT can leave the test.
  auto r = run("import_custom_font", {{"sourcePath", keep.string()}});
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "File too large (os error 27)");
  // All 4096 old bytes must still be there. Writing straight into the stored file would have left
  // at most the 100 bytes the limit allows.
  EXPECT_EQ(read_file(fonts() / font["id"].get<std::string>()), bytes);
  EXPECT_EQ(list(), Json::array({font}));
}

TEST_F(FontStore, ListingSortsByDisplayNameAndFallsBackToTheStem) {
  import(source("beta.ttf", "1"));
  import(source("Alpha.otf", "2"));
  fs::create_directories(fonts());
  write_file(fonts() / "Hand.woff", "3");  // placed by hand: no side file
  // The hash part of a name is not compared with the contents when listing: this font is listed
  // although its zeros do not come from its bytes.
  write_file(fonts() / "Line-00000000.ttf", "4");
  write_file(fonts() / "Line-00000000.ttf.name", "Zed\n");  // kept exactly, line end included
  write_file(fonts() / "Bad-00000000.otf", "5");
  write_file(fonts() / "Bad-00000000.otf.name", "\xFF\xFE");  // not UTF-8: the stem is used
  write_file(fonts() / "notes.txt", "6");
  write_file(fonts() / "odd\xFF.ttf", "7");  // a name no id can carry: skipped

  Json names = Json::array();
  for (const auto& f : list()) names.push_back(f["displayName"]);
  // "notes.txt" has no font extension and the "odd" name is not UTF-8, so five fonts remain. Case
  // is ignored in the order, which puts "Bad-00000000" between "Alpha" and "beta".
  EXPECT_EQ(names, Json::parse(R"(["Alpha","Bad-00000000","beta","Hand","Zed\n"])"));
  Json hand = list()[3];
  EXPECT_EQ(hand.dump(), R"({"id":"Hand.woff","family":"MiroLuneCustom-Hand","displayName":"Hand"})");
}

TEST_F(FontStore, ReadAnswersTheStoredBytesAndRefusesIdsOutsideTheStore) {
  // The explicit length keeps the leading NUL. With the 0xFF byte, the content is neither a C
  // string nor valid UTF-8, so it has to travel as raw bytes rather than as JSON text.
  Json font = import(source("Read Me.ttf", std::string("\0\x01\xFFttf", 6)));
  auto bytes = run("read_font_bytes", {{"id", font["id"]}});
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_TRUE(bytes->is_raw);
  EXPECT_EQ(std::string(bytes->raw.begin(), bytes->raw.end()), std::string("\0\x01\xFFttf", 6));

  write_file(dir_ / "secret.ttf", "secret");
  // "link.ttf" is a well-formed id, so the name check alone would accept it. It is refused because
  // the stored entry is a link leading out of the store.
  fs::create_symlink(dir_ / "secret.ttf", fonts() / "link.ttf");
  for (const char* id : {"..", "a..ttf", "..\\secret.ttf", "C:secret.ttf", "link.ttf"})
    EXPECT_EQ(error_of("read_font_bytes", {{"id", id}}), "invalid font id") << id;
  // A valid id with no file behind it passes the id check and reports the system's error instead.
  EXPECT_EQ(error_of("read_font_bytes", {{"id", "gone.ttf"}}), "No such file or directory (os error 2)");
  EXPECT_EQ(error_of("remove_custom_font", {{"id", "link.ttf"}}), "invalid font id");
  EXPECT_TRUE(fs::exists(dir_ / "secret.ttf"));
}

TEST_F(FontStore, RemoveDeletesTheFontBeforeItsSideFile) {
  Json font = import(source("Gone.ttf", "abc"));
  auto removed = run("remove_custom_font", {{"id", font["id"]}});
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_TRUE(removed->json.is_null());
  EXPECT_EQ(list(), Json::array());
  EXPECT_FALSE(fs::exists(fonts() / "Gone-0541574b.ttf.name"));

  // Without a side file the font still goes.
  write_file(fonts() / "Bare.ttf", "x");
  EXPECT_TRUE(run("remove_custom_font", {{"id", "Bare.ttf"}}).ok());
  EXPECT_FALSE(fs::exists(fonts() / "Bare.ttf"));

  // A font that cannot be deleted keeps its side file, so it keeps its display name.
  fs::create_directories(fonts() / "Stuck.ttf" / "inside");
  write_file(fonts() / "Stuck.ttf.name", "Stuck Font");
  // The removal of the font fails first and ends the command, so the side file is never touched.
  // In the opposite order the font would stay and fall back to its stem as display name.
  EXPECT_EQ(error_of("remove_custom_font", {{"id", "Stuck.ttf"}}), "Is a directory (os error 21)");
  EXPECT_EQ(read_file(fonts() / "Stuck.ttf.name"), "Stuck Font");
}

// With no application data folder the store has no location, and that is reported before the font
// is looked for: "A.ttf" was never imported, yet reading it does not answer "No such file".
TEST_F(FontStore, UnknownApplicationDataFolderFailsEveryCommand) {
  Host bare(HostFolders{std::nullopt, dir_ / "tmp", dir_ / "exe"}, events_);
  EXPECT_EQ(call(bare, "list_custom_fonts", Json::object()).error(), "unknown path");
  EXPECT_EQ(call(bare, "import_custom_font", Json{{"sourcePath", source("A.ttf", "a").string()}}).error(),
            "unknown path");
  EXPECT_EQ(call(bare, "read_font_bytes", Json{{"id", "A.ttf"}}).error(), "unknown path");
  EXPECT_EQ(call(bare, "remove_custom_font", Json{{"id", "A.ttf"}}).error(), "unknown path");
}

TEST(FontStoreHostctl, ImportListReadRemoveEndToEnd) {
  TempDir dir;
  write_file(dir / "Demo Font.otf", "abc");
  auto out = testing::run_hostctl(
      {
          {{"id", 1}, {"cmd", "import_custom_font"}, {"args", {{"sourcePath", (dir / "Demo Font.otf").string()}}}},
          {{"id", 2}, {"cmd", "list_custom_fonts"}},
          {{"id", 3}, {"cmd", "read_font_bytes"}, {"args", {{"id", "Demo_Font-0541574b.otf"}}}},
          {{"id", 4}, {"cmd", "remove_custom_font"}, {"args", {{"id", "Demo_Font-0541574b.otf"}}}},
          {{"id", 5}, {"cmd", "list_custom_fonts"}},
          {{"id", 6}, {"cmd", "read_font_bytes"}, {"args", {{"id", "a..otf"}}}},
      },
      {"--app-data", (dir / "appdata").string(), "--temp", (dir / "tmp").string(), "--no-setup"});
  // The answers are indexed by position below, so a short reply has to stop the test here. Request
  // id 1 is answered in out[0].
  ASSERT_EQ(out.size(), 6u);
  const Json font = Json::parse(
      R"({"id":"Demo_Font-0541574b.otf","family":"MiroLuneCustom-Demo_Font-0541574b","displayName":"Demo Font"})");
  EXPECT_EQ(out[0]["value"], font);
  EXPECT_EQ(out[1]["value"], Json::array({font}));
  // Raw bytes cannot stand in a JSON line, so they arrive as Base64 in a field of their own: "abc"
  // becomes "YWJj".
  EXPECT_EQ(out[2]["rawBase64"], "YWJj");
  EXPECT_EQ(out[3]["value"], nullptr);
  EXPECT_EQ(out[4]["value"], Json::array());
  EXPECT_EQ(out[5]["error"], "invalid font id");
}

}  // namespace
}  // namespace mirolune
