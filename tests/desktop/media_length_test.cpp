// A copy's length as the encoder reports it from the container: the report's forms, a refusal and a file it
// cannot open, and the encoder's own run on a song, a video and files that name other files of the user's.
#include "shell/support/media_length.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/hostile_media.h"
#include "tests/support/made_media.h"

namespace mirolune::shell {
namespace {

namespace fs = std::filesystem;

fs::path ffmpeg() { return testing::bundled_ffmpeg(); }

// The encoder's report of an input it opened, with the length line given, and its complaint of no output.
std::string opened(const std::string& duration_line) {
  return "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/tmp/mirolune_media_1.mp4':\n"
         "  Metadata:\n"
         "    major_brand     : isom\n"
         // a tag whose text names a length of its own, on a line of its own
         "    comment         : x\n"
         "                    : Duration: 00:00:01.00, start: 0.000000\n" +
         duration_line +
         "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 128 kb/s\n"
         "    Metadata:\n"
         "      DURATION        : 00:00:09.000000000\n"
         "At least one output file must be specified";
}

TEST(MediaLengthTest, ReadsTheContainersLengthFromTheEncodersReport) {
  struct Case {
    const char* what;
    std::string report;
    std::optional<double> seconds;
  } cases[] = {
      {"a song", opened("  Duration: 00:03:25.47, start: 0.000000, bitrate: 128 kb/s\n"), 205.47},
      {"hours", opened("  Duration: 01:02:03.50, start: 0.025057, bitrate: 64 kb/s\n"), 3723.5},
      {"a day and more", opened("  Duration: 125:00:00.00, start: 0.000000, bitrate: 64 kb/s\n"), 450000.0},
      {"no length known", opened("  Duration: N/A, start: 0.000000, bitrate: N/A\n"), std::nullopt},
      {"no length line", opened(""), std::nullopt},
      {"a line of another form", opened("  Duration: 00:61:00.00, start: 0.000000\n"), std::nullopt},
      {"the decoder's warnings first",
       "[mp3 @ 0x5561] Format mp3 detected only with low score of 1, misdetection possible!\n"
       "[mp3float @ 0x5562] Header missing\n    Last message repeated 13 times\n" +
           opened("  Duration: 00:00:02.53, start: 0.025057, bitrate: 64 kb/s\n"),
       2.53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto seconds = length_from_report(c.report);
    ASSERT_TRUE(seconds) << seconds.error();
    ASSERT_EQ(seconds->has_value(), c.seconds.has_value());
    if (c.seconds) {
      EXPECT_NEAR(**seconds, *c.seconds, 1e-9);
    }
  }
}

TEST(MediaLengthTest, TellsARefusedContainerAndAFileItCannotOpen) {
  struct Case {
    const char* what;
    std::string report;
    std::string error;
  } cases[] = {
      {"a media playlist",
       "[hls @ 0x55c6e2aca940] Format not on whitelist 'mov,mp3,aac,wav,flac,ogg,matroska,avi,mpeg,mpegts,aiff,asf'\n"
       "/tmp/mirolune_media_1.mp3: Invalid argument",
       "the file's format (hls) is not one this program reads"},
      {"not media", "/tmp/mirolune_media_2.mp4: Invalid data found when processing input\n",
       "could not read the file's length: /tmp/mirolune_media_2.mp4: Invalid data found when processing input"},
      // A length line without the header of an opened input is not the encoder's.
      {"gone", "  Duration: 00:00:03.00,\n/tmp/mirolune_media_3.mp4: No such file or directory",
       "could not read the file's length: /tmp/mirolune_media_3.mp4: No such file or directory"},
      {"no report", "", "could not read the file's length: the encoder gave no reason"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto seconds = length_from_report(c.report);
    ASSERT_FALSE(seconds) << "read " << seconds->value_or(-1);
    EXPECT_EQ(seconds.error(), c.error);
  }
}

class MediaLengthRunTest : public testing::MadeMediaTest {
 protected:
  MediaLengthRunTest() : MadeMediaTest("length-test") {}
};

TEST_F(MediaLengthRunTest, TheEncoderReadsTheLengthOfASongAndAVideoAndRefusesAPlaylist) {
  fs::path song = make("song.mp3", "-f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=200' -c:a libmp3lame");
  fs::path clip = make("clip.mp4",
                       "-f lavfi -i testsrc2=size=320x240:rate=30:duration=4 -f lavfi -i sine=duration=4 "
                       "-c:v libx264 -preset ultrafast -c:a aac -shortest");
  for (const auto& [file, seconds] : {std::pair{song, 200.0}, std::pair{clip, 4.0}}) {
    SCOPED_TRACE(file.filename().string());
    auto length = media_length(ffmpeg(), file);
    ASSERT_TRUE(length) << length.error();
    ASSERT_TRUE(length->has_value());
    EXPECT_NEAR(**length, seconds, 0.1);
  }

  fs::path junk = folder_ / "junk.mp4";
  std::ofstream(junk) << std::string(4096, 'x');
  auto unread = media_length(ffmpeg(), junk);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error(),
            "could not read the file's length: " + junk.string() + ": Invalid data found when processing input");

  fs::path secret;
  for (const auto& file : testing::make_hostile_files(ffmpeg(), folder_, "mirolune_media_0123", secret)) {
    SCOPED_TRACE(file.what);
    auto refused = media_length(ffmpeg(), file.path);
    ASSERT_FALSE(refused) << "read " << refused->value_or(-1);
    EXPECT_EQ(refused.error(), "the file's format (" + std::string(file.format) + ") is not one this program reads");
  }
}

}  // namespace
}  // namespace mirolune::shell
