// Which file the shell copies itself for the page: only one the user chose in the window's dialog, still the file
// the page describes; and the copy it makes of it.
#include "shell/support/chosen_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/support/media_store.h"

namespace mirolune::shell {
namespace {

namespace fs = std::filesystem;

// The nanoseconds are dropped, not rounded: 1700000000.987654321 s still gives 1700000000000 ms. A
// value that kept the milliseconds would never equal the time the page sends.
TEST(ChosenFiles, ModificationTimeIsInWholeSecondsAsTheEngineGivesIt) {
  struct Case {
    time_t seconds;
    long nanoseconds;
    std::int64_t ms;
  };
  const Case cases[] = {
      {1700000000, 0, 1700000000000},
      {1700000000, 123456789, 1700000000000},
      {1700000000, 987654321, 1700000000000},  // not rounded up
      {0, 1000000, 0},
  };
  for (const auto& c : cases) {
    // Zeroed first, so that the two time fields set below are the only input that differs between
    // cases.
    struct stat info {};
    info.st_mtim.tv_sec = c.seconds;
    info.st_mtim.tv_nsec = c.nanoseconds;
    EXPECT_EQ(modified_ms(info), c.ms) << c.seconds << "." << c.nanoseconds;
  }
}

class ChosenFilesTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at once apart, and the removal clears what an
  // earlier process with the same id may have left. Folders "a" and "b" allow two files of one
  // name; "store" receives the copies.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("mirolune-chosen-test-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "a");
    fs::create_directories(folder_ / "b");
    fs::create_directories(folder_ / "store");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes `bytes` to `path` and sets its modification time to kSeconds.kNanoseconds.
  static void make_file(const fs::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement. The time must be set after
    // that, since a later flush would move the modification time to the present.
    std::ofstream(path, std::ios::binary) << bytes;
    // The first entry is the access time and the second the modification time; only the second
    // matters to these tests.
    timespec times[2] = {{kSeconds, kNanoseconds}, {kSeconds, kNanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The nanoseconds are deliberately not zero: the file's real time is 123 ms past kMs, so a match
  // on kMs holds only if the fraction is dropped.
  static constexpr time_t kSeconds = 1700000000;
  static constexpr long kNanoseconds = 123456789;
  static constexpr std::int64_t kMs = 1700000000000;  // what the engine says of it
  fs::path folder_;
};

// A match needs the name, the size and the time to agree, and the path to be a regular file at the
// moment of asking. Each failing case breaks one of these, or offers no file at all.
TEST_F(ChosenFilesTest, MatchesOnlyAChosenRegularFileOfTheDescribedNameSizeAndTime) {
  const fs::path song = folder_ / "a" / "Song.mp4";
  make_file(song, "0123456789");
  const fs::path later = folder_ / "b" / "Song.mp4";  // the same name chosen again later, from another folder
  make_file(later, "0123456789");
  const fs::path folder_named = folder_ / "b" / "Folder.mp4";
  fs::create_directory(folder_named);
  const fs::path link = folder_ / "b" / "Link.mp4";
  fs::create_symlink(song, link);
  const fs::path gone = folder_ / "b" / "Gone.mp4";
  // What the page would say of the directory or the link itself: only that it is no regular file differs.
  auto itself = [](const fs::path& path) {
    struct stat info {};
    // lstat describes a link itself and not its target, so the size and time asked for are exactly
    // those of the link, and its type is left as the only ground for refusal.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return FileDescription{path.filename().string(), static_cast<std::uint64_t>(info.st_size), modified_ms(info)};
  };

  struct Case {
    const char* what;
    std::vector<fs::path> chosen;
    FileDescription asked;
    std::optional<fs::path> expected;
  };
  // Where two chosen files fit the same description, the later in the list wins. The described
  // time must equal the whole-second value exactly: kMs + 1 fails, and so does kMs + 123, although
  // that is the file's true time in milliseconds.
  const Case cases[] = {
      {"the chosen file", {song}, {"Song.mp4", 10, kMs}, song},
      {"the latest of two alike", {song, later}, {"Song.mp4", 10, kMs}, later},
      {"another name", {song}, {"Other.mp4", 10, kMs}, std::nullopt},
      {"a name that is a path", {song}, {(folder_ / "a" / "Song.mp4").string(), 10, kMs}, std::nullopt},
      {"no name", {song}, {"", 10, kMs}, std::nullopt},
      {"another size", {song}, {"Song.mp4", 11, kMs}, std::nullopt},
      {"a second later", {song}, {"Song.mp4", 10, kMs + 1000}, std::nullopt},
      {"a second earlier", {song}, {"Song.mp4", 10, kMs - 1000}, std::nullopt},
      {"a millisecond later", {song}, {"Song.mp4", 10, kMs + 1}, std::nullopt},
      {"the time to the millisecond", {song}, {"Song.mp4", 10, kMs + kNanoseconds / 1000000}, std::nullopt},
      {"a directory where the file was", {folder_named}, itself(folder_named), std::nullopt},
      {"a link where the file was", {link}, itself(link), std::nullopt},
      {"a link to the described file", {link}, {"Link.mp4", 10, kMs}, std::nullopt},
      {"a file gone", {gone}, {"Gone.mp4", 10, kMs}, std::nullopt},
      {"nothing chosen", {}, {"Song.mp4", 10, kMs}, std::nullopt},
  };
  // The file lookup is passed in as an argument; stat_file makes the match look at the real files
  // prepared above.
  for (const auto& c : cases) EXPECT_EQ(match_chosen_file(c.chosen, c.asked, stat_file), c.expected) << c.what;
}

// Choices are kept per dialog, oldest dropped first. keep() answers with the entry it pushed out,
// or with nothing while there is still room, so the caller learns which files are no longer
// remembered.
TEST_F(ChosenFilesTest, KeepsTheLastFewDialogsChoices) {
  RecentChoices<std::vector<fs::path>> choices;
  const FileDescription first{"First.mp4", 10, kMs};
  make_file(folder_ / "a" / "First.mp4", "0123456789");
  // Joins the kept lists in the order all() gives them and matches against the result, so it is
  // true exactly while the first dialog's file is still remembered.
  auto found = [&] {
    std::vector<fs::path> chosen;
    for (const auto& paths : choices.all()) chosen.insert(chosen.end(), paths.begin(), paths.end());
    return match_chosen_file(chosen, first, stat_file).has_value();
  };
  EXPECT_FALSE(found());
  EXPECT_FALSE(choices.keep({folder_ / "a" / "First.mp4"}).has_value());
  // Starts at 1 because First.mp4 already takes one place. When the loop ends, kKept dialogs are
  // held and nothing has been dropped yet.
  for (std::size_t i = 1; i < RecentChoices<int>::kKept; ++i) {
    EXPECT_FALSE(choices.keep({folder_ / "b" / ("Other" + std::to_string(i))}).has_value());
    EXPECT_TRUE(found()) << "after " << i << " more dialogs";
  }
  // One dialog more than fits: the oldest entry, First.mp4, comes back as the dropped one and can
  // no longer be matched.
  auto dropped = choices.keep({folder_ / "b" / "Latest.mp4"});
  ASSERT_TRUE(dropped.has_value());
  EXPECT_EQ(*dropped, std::vector<fs::path>{folder_ / "a" / "First.mp4"});
  EXPECT_FALSE(found());
  // take_all() hands over every entry and leaves the list empty. The dialog dropped above is not
  // among them, hence kKept and not kKept + 1.
  EXPECT_EQ(choices.take_all().size(), RecentChoices<int>::kKept);
  EXPECT_TRUE(choices.all().empty());
}

// Offer and drop may arrive in either order and are paired by the drag's number. The files are
// given out only for a drag that was dropped from outside, and only for the first take; otherwise
// take() answers with an empty list.
TEST(OutsideDrop, GivesTheFilesOfADropFromAnotherProgramOnce) {
  using Paths = std::vector<fs::path>;
  const Paths song{"/home/user/Song.mp3"};
  const Paths video{"/home/user/Video.mp4"};
  // Steps on drags 1 and 2: "o1" drag 1 offers its files (song for 1, video for 2), "d1" drag 1 is dropped from
  // outside, "i1" drag 1 (from inside the program) is dropped, "t" the page takes the drop's files.
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::vector<Paths> taken;
  };
  const Case cases[] = {
      {"a drop from a file manager", {"o1", "o1", "d1", "t"}, {song}},
      {"taken once", {"o1", "d1", "t", "t"}, {song, {}}},
      {"offered but dropped elsewhere", {"o1", "t"}, {{}}},
      {"files that came only after the drop", {"d1", "o1", "t"}, {song}},
      {"a later drag's files", {"o1", "d1", "o2", "d2", "t"}, {video}},
      {"a drag from the page after one that was not dropped here", {"o1", "i2", "t"}, {{}}},
      {"a drag from the page named as an earlier one was", {"o1", "i1", "t"}, {{}}},
  };
  for (const auto& c : cases) {
    OutsideDrop<int> drop;
    std::vector<Paths> taken;
    for (const auto& step : c.steps) {
      // A step "t" has no digit; its drag becomes 0, which no call uses. For "o2" the character
      // '2' minus '0' gives drag 2.
      int drag = step.size() > 1 ? step[1] - '0' : 0;
      if (step[0] == 'o') drop.offered(drag, drag == 1 ? song : video);
      if (step[0] == 'd') drop.dropped(drag, true);
      if (step[0] == 'i') drop.dropped(drag, false);
      // Each take adds an entry even when it is empty, so the expected lists also fix how many
      // takes there were.
      if (step[0] == 't') taken.push_back(drop.take());
    }
    EXPECT_EQ(taken, c.taken) << c.what;
  }
}

// The description is held against the file being copied, so a file that changed after the page
// read it yields an error and leaves nothing in the store.
TEST_F(ChosenFilesTest, CopiesTheFileOnlyWhileItIsTheOneDescribed) {
  MediaStore store([this]() -> Result<fs::path> { return folder_ / "store"; });
  // 3 MiB and 17 bytes: a copy made in blocks of a power of two must also handle a short last
  // block.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  // The pattern repeats every 251 bytes, which does not divide a power of two. Blocks that were
  // swapped, repeated or lost therefore show up as a difference in content.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  const fs::path song = folder_ / "a" / "Song.mp4";
  make_file(song, bytes);

  auto id = copy_chosen_file(store, song, {"Song.mp4", bytes.size(), kMs}, "video/mp4");
  ASSERT_TRUE(id.ok()) << id.error();
  auto copy = store.find(*id);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->content_type(), "video/mp4");
  EXPECT_EQ(copy->size(), bytes.size());
  EXPECT_EQ(read(*store.path_of(*id)), bytes);
  // The good copy is removed here because the final check expects an empty store folder.
  ASSERT_TRUE(store.release(*id));

  // Changed since the page read it, replaced by a link, or gone: no copy is kept.
  const fs::path link = folder_ / "b" / "Song.mp4";
  // The link leads to a file whose name, size and time all fit, so it can only be refused for
  // being a link. The expected text is the system's message for ELOOP.
  fs::create_symlink(song, link);
  struct Case {
    const char* what;
    fs::path path;
    FileDescription described;
    const char* error;
  };
  const Case cases[] = {
      {"another size", song, {"Song.mp4", bytes.size() - 1, kMs}, "the chosen file changed while it was copied"},
      {"another time", song, {"Song.mp4", bytes.size(), kMs + 1000}, "the chosen file changed while it was copied"},
      {"a link",
       link,
       {"Song.mp4", bytes.size(), kMs},
       "failed to copy the media file: Too many levels of symbolic links"},
      {"gone", folder_ / "a" / "Gone.mp4", {"Gone.mp4", bytes.size(), kMs}, "the chosen file is gone"},
  };
  for (const auto& c : cases) {
    auto failed = copy_chosen_file(store, c.path, c.described, "video/mp4");
    ASSERT_FALSE(failed.ok()) << c.what;
    EXPECT_EQ(failed.error(), c.error) << c.what;
  }
  // Covers all the failed copies at once: a partly written file from any of them would still be
  // lying here.
  EXPECT_TRUE(fs::is_empty(folder_ / "store"));
}

}  // namespace
}  // namespace mirolune::shell
