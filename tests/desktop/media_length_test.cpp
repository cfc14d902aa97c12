// A copy's length and streams as the encoder reports them from the container: the report's forms, a refusal and a
// file it cannot open, and the encoder's own run on a song, a video and files that name other files of the user's.
#include "shell/support/media_length.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/hostile_media.h"
#include "tests/support/made_media.h"

namespace mirolune::shell {
namespace {

namespace fs = std::filesystem;

fs::path ffmpeg() { return testing::bundled_ffmpeg(); }

// The encoder's report of an input it opened, with the length line given, and its complaint of no output.
std::string opened(const std::string& duration_line) {
  // Contains two decoys besides the real length line: a tag's continuation line that reads
  // "Duration: 00:00:01.00" and a stream tag DURATION of 9 seconds. A reader that takes either of
  // them returns 1 or 9 instead of the expected value. The closing complaint is part of a normal
  // report, because the encoder is run without an output.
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

// Hours, minutes and seconds are added up: 00:03:25.47 is 3 * 60 + 25.47 = 205.47, and
// 125:00:00.00 is 125 * 3600 = 450000, so hours are not limited to 23 or to two digits. Minutes
// are limited: 00:61:00.00 is not taken as a length.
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
    // Two layers are checked. The outer result says that the input was opened; the optional inside
    // says whether a length was known. "N/A", a missing line and a malformed line all succeed with
    // an empty optional, and are not errors.
    ASSERT_TRUE(seconds) << seconds.error();
    ASSERT_EQ(seconds->has_value(), c.seconds.has_value());
    if (c.seconds) {
      // The first star unwraps the result and the second the optional. The tolerance only absorbs
      // floating-point rounding, since the report gives hundredths of a second.
      EXPECT_NEAR(**seconds, *c.seconds, 1e-9);
    }
  }
}

// A container outside the whitelist gets its own message, which names the format found in the
// brackets, here hls. Any other failure passes on the encoder's line, and an empty report gets a
// fixed reason so that the message never ends in nothing.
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
    // The streamed text is evaluated only when the assertion fails, that is when there is a value
    // to read; -1 then stands for a success without a length.
    ASSERT_FALSE(seconds) << "read " << seconds->value_or(-1);
    EXPECT_EQ(seconds.error(), c.error);
  }
}

// A stream is given as its codec and its kind: "Video: h264 (High) ..." becomes h264 and video,
// with the kind in lower case and the profile dropped. The order is that of the report.
TEST(MediaLengthTest, ListsTheStreamsOfTheInputAndOfItsPrograms) {
  using Streams = std::vector<MediaStream>;
  // Streams of a program are indented by four spaces, others by two. The song's tag named "Stream
  // #0:5" also has four, so indentation alone cannot tell a stream from a tag; being inside a
  // program has to count as well.
  const std::string input = "Input #0, mpegts, from '/tmp/mirolune_media_1.ts':\n";
  struct Case {
    const char* what;
    std::string report;
    Streams streams;
  } cases[] = {
      {"a music video",
       opened("  Duration: 00:03:25.47, start: 0.000000, bitrate: 5000 kb/s\n"
              "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709), 1920x1080, "
              "4800 kb/s, 30 fps\n"),
       {{"h264", "video"}, {"aac", "audio"}}},
      {"a song with its cover",
       "Input #0, mp3, from '/tmp/mirolune_media_2.mp3':\n"
       "  Metadata:\n"
       // a tag named as a stream line, at the tags' own depth
       "    Stream #0:5: Video: hevc: x\n"
       "  Duration: 00:04:00.03, start: 0.025057, bitrate: 192 kb/s\n"
       "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 192 kb/s\n"
       "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p(pc), 500x500, 90k tbr (attached pic)\n"
       "    Metadata:\n"
       "      comment         : Cover (front)\n",
       {{"mp3", "audio"}, {"mjpeg", "video"}}},
      {"a broadcast's programs",
       input + "  Duration: 00:00:30.00, start: 1.400000, bitrate: 5200 kb/s\n"
               "  Program 1 \n"
               "    Metadata:\n"
               "      service_name    : Service01\n"
               "    Stream #0:0[0x100]: Video: hevc (Main) ([36][0][0][0] / 0x0024), yuv420p(tv), 1920x1080, 25 fps\n"
               "    Stream #0:1[0x101](eng): Audio: mp2 ([3][0][0][0] / 0x0003), 48000 Hz, stereo, fltp, 192 kb/s\n"
               "  No Program\n"
               "  Stream #0:2[0x102]: Data: bin_data ([6][0][0][0] / 0x0006)\n",
       {{"hevc", "video"}, {"mp2", "audio"}, {"bin_data", "data"}}},
      {"a stream the encoder has no name for",
       input + "  Stream #0:0[0x100]: Audio: none ([134][0][0][0])\n",
       {{"none", "audio"}}},
      {"no input opened", "  Stream #0:0: Audio: mp3, 44100 Hz\n/tmp/x.mp3: Invalid argument\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A report without the "Input #0" header yields an empty list even if it holds a stream line,
    // the same condition that the length is read under.
    EXPECT_EQ(streams_from_report(c.report), c.streams);
  }
}

// The base class supplies make() and folder_; the name passed to it belongs to this fixture's own
// files.
class MediaLengthRunTest : public testing::MadeMediaTest {
 protected:
  MediaLengthRunTest() : MadeMediaTest("length-test") {}
};

// Unlike the tests above, which use written-out reports, this one runs the bundled encoder, so it
// notices when the real report no longer has the form that the reader expects.
TEST_F(MediaLengthRunTest, TheEncoderReadsTheLengthAndStreamsOfASongAndAVideoAndRefusesAPlaylist) {
  // 200 seconds takes the length past one minute, so the minutes of a real report are tested as
  // well: 00:03:20 has to come out as 200.
  fs::path song = make("song.mp3", "-f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=200' -c:a libmp3lame");
  // -shortest ends the file with the shorter of the two inputs; both last 4 seconds, which is the
  // length expected below.
  fs::path clip = make("clip.mp4",
                       "-f lavfi -i testsrc2=size=320x240:rate=30:duration=4 -f lavfi -i sine=duration=4 "
                       "-c:v libx264 -preset ultrafast -c:a aac -shortest");
  struct Case {
    fs::path file;
    double seconds;
    std::vector<MediaStream> streams;
  } cases[] = {
      {song, 200.0, {{"mp3", "audio"}}},
      {clip, 4.0, {{"h264", "video"}, {"aac", "audio"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    auto probe = probe_media(ffmpeg(), c.file);
    ASSERT_TRUE(probe) << probe.error();
    ASSERT_TRUE(probe->seconds.has_value());
    // Encoders work in whole frames and may pad the sound, so the container's length can differ
    // slightly from what was asked for. One MP3 frame at 44100 Hz is 1152 samples, about 0.026 s,
    // well within the 0.1 s allowed.
    EXPECT_NEAR(*probe->seconds, c.seconds, 0.1);
    EXPECT_EQ(probe->streams, c.streams);
  }

  fs::path junk = folder_ / "junk.mp4";
  // The file exists and can be read, but its content fits no container. The failure thus comes
  // from the content, despite the .mp4 name.
  std::ofstream(junk) << std::string(4096, 'x');
  auto unread = probe_media(ffmpeg(), junk);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error(),
            "could not read the file's length: " + junk.string() + ": Invalid data found when processing input");

  fs::path secret;
  // Each of these files must be refused by the format that its content shows, and the message must
  // name that format. A probe that succeeds fails the test, whatever length it reports.
  for (const auto& file : testing::make_hostile_files(ffmpeg(), folder_, "mirolune_media_0123", secret)) {
    SCOPED_TRACE(file.what);
    auto refused = probe_media(ffmpeg(), file.path);
    ASSERT_FALSE(refused) << "read " << refused->seconds.value_or(-1);
    EXPECT_EQ(refused.error(), "the file's format (" + std::string(file.format) + ") is not one this program reads");
  }
}

}  // namespace
}  // namespace mirolune::shell
