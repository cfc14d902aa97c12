/*
 * Drives write_text_file and path_exists against a real filesystem, so the expected values are the
 * errors and files Linux itself produces. The write tests check the returned Result, then read the
 * target back, and several also count folder entries to catch stray files or a damaged neighbour.
 * Tests that depend on permission bits first give the file or folder to an ordinary user and write
 * as that user, because root bypasses those bits. That code reports through a returned string,
 * which is compared afterwards.
 */
#include "lib/file_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace mirolune {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Extensions match without regard to case (".SRT", ".Vtt"). A name that is only a leading dot plus
// letters counts as having no extension, so ".json" is refused although "p.json" passes. The
// refusal quotes the whole path, while a parent error quotes only the parent.
TEST(WriteTextFile, Table) {
  TempDir dir;
  fs::create_directories(dir / "sub");
  struct Case {
    std::string label, path, expected_error;
  } cases[] = {
      {"capital extension", (dir / "sub/song.SRT").string(), ""},
      {"each accepted extension", (dir / "p.json").string(), ""},
      {"ass", (dir / "p.ass").string(), ""},
      {"lrc", (dir / "p.lrc").string(), ""},
      {"vtt", (dir / "p.Vtt").string(), ""},
      {"txt refused", (dir / "notes.txt").string(), "unsupported file extension: " + (dir / "notes.txt").string()},
      {"no extension", (dir / "README").string(), "unsupported file extension: " + (dir / "README").string()},
      {"dot-only name", (dir / ".json").string(), "unsupported file extension: " + (dir / ".json").string()},
      {"trailing dot", (dir / "a.").string(), "unsupported file extension: " + (dir / "a.").string()},
      {"missing folder", (dir / "nope/a.srt").string(), "parent directory does not exist: " + (dir / "nope").string()},
      {"parent is a file", (dir / "p.json/a.srt").string(),
       "parent directory does not exist: " + (dir / "p.json").string()},
      {"empty path", "", "unsupported file extension: "},
  };
  write_file(dir / "p.json", "{}");  // exists before the table runs, for the "parent is a file" case
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The text mixes non-ASCII characters with CRLF and a bare last line, so any newline
    // translation, added byte order mark or added final newline shows up in the comparison below.
    auto r = write_text_file(c.path, "Hello — 歌\r\nline");
    if (c.expected_error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(read_file(c.path), "Hello — 歌\r\nline");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.expected_error);
    }
  }
  // The refused write to "nope/a.srt" must not create the missing folder as a side effect.
  EXPECT_FALSE(fs::exists(dir / "nope"));
}

TEST(WriteTextFile, EmptyTextGivesAnEmptyFileAndReplacesOldContent) {
  TempDir dir;
  write_file(dir / "a.lrc", "old content that is longer");
  // The old content is 26 bytes long. A write that did not truncate would leave all of it behind
  // here, since no new byte covers it.
  ASSERT_TRUE(write_text_file((dir / "a.lrc").string(), "").ok());
  EXPECT_EQ(read_file(dir / "a.lrc"), "");
}

TEST(WriteTextFile, FolderThatRefusesNewFilesReportsTheSystemCause) {
  // /proc exists but accepts no new files, even for root.
  auto r = write_text_file("/proc/mirolune_test.srt", "a");
  ASSERT_FALSE(r.ok());
  // Only the marker of a system error is checked, not its number, because the cause /proc gives is
  // the kernel's choice.
  EXPECT_TRUE(r.error().find("(os error ") != std::string::npos) << r.error();
  EXPECT_FALSE(fs::exists("/proc/mirolune_test.srt"));
}

TEST(WriteTextFile, TargetThatIsAFolderIsRefusedAndKept) {
  TempDir dir;
  fs::create_directories(dir / "x.srt");
  auto r = write_text_file((dir / "x.srt").string(), "a");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(dir / "x.srt"));
  // One entry means only the folder "x.srt" itself: the failed write left no helper file beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteTextFile, NamesTheSystemWouldMisread) {
  TempDir dir;
  using namespace std::string_literals;
  // A NUL byte would cut the path short: "a\0b.json" must not become a write to "a".
  auto r = write_text_file((dir / "a").string() + "\0b.json"s, "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid argument (os error 22)");
  // A NUL inside the parent part is caught by the parent check, so the error is the parent message
  // with the full string, not error 22 as above.
  auto in_parent = (dir / "sub").string() + "\0x"s;
  r = write_text_file(in_parent + "/b.json", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "parent directory does not exist: " + in_parent);
  // Neither "a" nor "sub" appeared, so no shortened path reached the system.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
  // A name close to the folder's limit of 255 bytes is written like any other.
  std::string long_name = std::string(250, 'n') + ".srt";
  // 250 + 4 = 254 bytes, one below the limit. A helper file named after the target plus a suffix
  // of two or more bytes would not fit.
  ASSERT_TRUE(write_text_file((dir / long_name).string(), "x").ok());
  EXPECT_EQ(read_file(dir / long_name), "x");
}

TEST(WriteTextFile, BareFileNameGoesToTheWorkingFolder) {
  TempDir dir;
  auto before = fs::current_path();
  // The working folder belongs to the whole process. It is put back before the first ASSERT, since
  // a failing ASSERT leaves the test at once and later tests would run in the wrong place.
  fs::current_path(dir.path());
  auto r = write_text_file("bare.LRC", "x");
  fs::current_path(before);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(dir / "bare.LRC"), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteTextFile, LinksAreWrittenThroughAndFollowedToTheParent) {
  TempDir dir;
  fs::create_directories(dir / "real");
  write_file(dir / "real/target.srt", "old");
  fs::create_symlink(dir / "real/target.srt", dir / "link.srt");
  fs::create_directory_symlink(dir / "real", dir / "folder-link");
  ASSERT_TRUE(write_text_file((dir / "link.srt").string(), "through the link").ok());
  // Renaming a finished file over the path would replace the link and leave the target old, so
  // both the link and the target's content are checked.
  EXPECT_TRUE(fs::is_symlink(dir / "link.srt"));
  EXPECT_EQ(read_file(dir / "real/target.srt"), "through the link");
  ASSERT_TRUE(write_text_file((dir / "folder-link/new.ass").string(), "via folder").ok());
  EXPECT_EQ(read_file(dir / "real/new.ass"), "via folder");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 2);
  // A dangling link is written through as well: its target is created and the link stays.
  fs::create_symlink("real/later.lrc", dir / "dangling.lrc");
  // The link's target is relative and resolves from the link's own folder, not from the working
  // folder.
  ASSERT_TRUE(write_text_file((dir / "dangling.lrc").string(), "[00:01.00]a").ok());
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.lrc"));
  EXPECT_EQ(read_file(dir / "real/later.lrc"), "[00:01.00]a");
}

TEST(WriteTextFile, WritableFileInAReadOnlyFolderIsWrittenInPlace) {
  TempDir dir;
  fs::create_directories(dir / "shared");
  write_file(dir / "shared/song.srt", "old subtitles");
  testing::hand_to_ordinary_user(dir / "shared");
  // Mode 0555 lets the user reach existing entries but not add, rename or delete any. Replacing
  // the song through a new file is therefore impossible, and only writing into the existing file
  // can succeed.
  fs::permissions(dir / "shared", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::string problems = testing::as_ordinary_user([&]() -> std::string {
    std::string out;
    if (auto r = write_text_file((dir / "shared/song.srt").string(), "new subtitles"); !r)
      out += "writable file refused: " + r.error() + "; ";
    // A new name needs the folder's permission, which neither road has.
    auto fresh = write_text_file((dir / "shared/new.srt").string(), "x");
    if (fresh.ok() || fresh.error() != "Permission denied (os error 13)") out += "a new file was not refused; ";
    return out;
  });
  EXPECT_EQ(problems, "");
  EXPECT_EQ(read_file(dir / "shared/song.srt"), "new subtitles");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), fs::directory_iterator()), 1);
}

TEST(WriteTextFile, ReadOnlyFileIsRefusedAndKept) {
  TempDir dir;
  write_file(dir / "locked.json", "keep me");
  // Here the file's own mode refuses the write. Its folder is not handed over, so the user gets no
  // ownership of it.
  fs::permissions(dir / "locked.json", fs::perms::owner_read);
  testing::hand_to_ordinary_user(dir / "locked.json");
  std::string problems = testing::as_ordinary_user([&]() -> std::string {
    auto r = write_text_file((dir / "locked.json").string(), "new");
    return r.ok() ? "written" : r.error();
  });
  EXPECT_EQ(problems, "Permission denied (os error 13)");
  EXPECT_EQ(read_file(dir / "locked.json"), "keep me");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PathExists, Table) {
  TempDir dir;
  write_file(dir / "f", "x");
  fs::create_symlink(dir / "f", dir / "good-link");
  fs::create_symlink(dir / "missing", dir / "dangling");
  EXPECT_TRUE(path_exists(dir.path().string()));
  EXPECT_TRUE(path_exists((dir / "f").string()));
  EXPECT_TRUE(path_exists((dir / "good-link").string()));
  // Links are followed, so a link whose target is missing counts as absent even though the link
  // entry is there.
  EXPECT_FALSE(path_exists((dir / "dangling").string()));
  EXPECT_FALSE(path_exists((dir / "missing").string()));
  EXPECT_FALSE(path_exists(""));
  // A path below a regular file is answered with false like any missing path, because the function
  // has no error to return.
  EXPECT_FALSE(path_exists((dir / "f/below").string()));
  EXPECT_FALSE(path_exists((dir / "f").string() + std::string(1, '\0') + "junk"));  // not the file "f"
}

}  // namespace
}  // namespace mirolune
