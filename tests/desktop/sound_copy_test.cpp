// A copy's sound decoded by the encoder program: the samples the page reads as 32-bit floats, every container
// the program reads, a video with no sound, a file that is not media, a file that names other files of the
// user's, and the decoded copy's life in the store.
#include "shell/support/sound_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/support/media_store.h"
#include "tests/support/hostile_media.h"
#include "tests/support/made_media.h"

namespace mirolune::shell {
namespace {

namespace fs = std::filesystem;

fs::path ffmpeg() { return testing::bundled_ffmpeg(); }

class SoundCopyTest : public testing::MadeMediaTest {
 protected:
  SoundCopyTest() : MadeMediaTest("sound-test") {}

  // Decodes into a file and reads its samples back as floats, with its channel count.
  Result<std::vector<float>> decode(const fs::path& input, SoundOutcome* outcome = nullptr, int* channels = nullptr) {
    fs::path out = folder_ / "decoded";
    int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto decoded = decode_sound(ffmpeg(), input, fd);
    ::close(fd);
    if (!decoded) return std::move(decoded).take_error();
    if (outcome) *outcome = *decoded;
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::vector<float>();
    std::string text(bytes.begin(), bytes.end());
    auto fmt = text.find("fmt ");
    auto data = text.find("data");
    EXPECT_EQ(text.substr(0, 4), "RIFF");
    EXPECT_NE(fmt, std::string::npos);
    EXPECT_NE(data, std::string::npos);
    if (channels) *channels = static_cast<unsigned char>(text[fmt + 10]);
    std::size_t begin = data + 8;
    std::vector<float> samples((bytes.size() - begin) / sizeof(float));
    std::memcpy(samples.data(), bytes.data() + begin, samples.size() * sizeof(float));
    return samples;
  }
};

TEST_F(SoundCopyTest, DecodesAMusicVideosSoundToFloatsAt48kHzChannelByChannel) {
  // As the downloader gives it: H.264 and AAC at 44.1 kHz; the left channel at half of full scale, the right
  // at a quarter. A mono MP3 stays mono, at its own level.
  struct Case {
    const char* name;
    const char* args;
    int channels;
    float peaks[2];
  } cases[] = {
      {"clip.mp4",
       "-f lavfi -i testsrc2=size=320x240:rate=30:duration=3 "
       "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*440*t):s=44100:d=3' "
       "-c:v libx264 -preset ultrafast -c:a aac -shortest",
       2,
       {0.5F, 0.25F}},
      {"song.mp3", "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=3' -c:a libmp3lame", 1, {0.5F, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SoundOutcome outcome{};
    int channels = 0;
    auto samples = decode(make(c.name, c.args), &outcome, &channels);
    ASSERT_TRUE(samples) << samples.error();
    EXPECT_EQ(outcome, SoundOutcome::decoded);
    ASSERT_EQ(channels, c.channels);
    double seconds = static_cast<double>(samples->size()) / channels / kSoundRate;
    EXPECT_NEAR(seconds, 3.0, 0.06);
    // Read as floats, each channel has its level (a sine's mean square is half its peak's square) over the
    // middle second, away from the encoders' edges: another sample format or order would not.
    double squares[2] = {0, 0};
    std::size_t frames = static_cast<std::size_t>(kSoundRate);
    std::size_t first = frames * channels;
    for (std::size_t i = first; i < first + frames * channels; ++i)
      squares[i % channels] += double((*samples)[i]) * (*samples)[i];
    for (int ch = 0; ch < channels; ++ch)
      EXPECT_NEAR(std::sqrt(2 * squares[ch] / frames), c.peaks[ch], 0.05) << "channel " << ch;
  }
}

TEST_F(SoundCopyTest, TellsAVideoWithoutSoundAndAFileThatIsNotMedia) {
  fs::path silent =
      make("silent.mp4", "-f lavfi -i testsrc2=size=320x240:rate=30:duration=1 -c:v libx264 -preset ultrafast");
  SoundOutcome outcome = SoundOutcome::decoded;
  auto samples = decode(silent, &outcome);
  ASSERT_TRUE(samples) << samples.error();
  EXPECT_EQ(outcome, SoundOutcome::no_sound);
  EXPECT_TRUE(samples->empty());

  fs::path junk = folder_ / "song.mp3";
  std::ofstream(junk) << std::string(64 * 1024, 'x');
  auto refused = decode(junk);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("could not decode the sound: ")) << refused.error();
  EXPECT_GT(refused.error().size(), std::string("could not decode the sound: ").size());
}

TEST_F(SoundCopyTest, DecodesEveryContainerTheProgramReads) {
  const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 ";
  const std::string picture = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 ";
  struct Case {
    const char* name;
    std::string args;
  } cases[] = {
      {"song.m4a", tone + "-c:a aac"},
      {"clip.mov", picture + tone + "-c:v libx264 -preset ultrafast -c:a aac"},
      {"clip.webm", picture + tone + "-c:v libvpx -deadline realtime -c:a libopus"},
      {"clip.mkv", picture + tone + "-c:v libx264 -preset ultrafast -c:a flac"},
      {"clip.avi", picture + tone + "-c:v mpeg4 -c:a libmp3lame"},
      {"clip.mpg", picture + tone + "-c:v mpeg2video -c:a mp2"},
      {"clip.ts", picture + tone + "-c:v libx264 -preset ultrafast -c:a aac"},
      {"clip.wmv", picture + tone + "-c:v wmv2 -c:a wmav2"},
      {"song.flac", tone + "-c:a flac"},
      {"song.wav", tone + "-c:a pcm_s16le"},
      {"song.ogg", tone + "-c:a libvorbis"},
      {"song.opus", tone + "-c:a libopus"},
      {"song.aac", tone + "-c:a aac"},
      {"song.aiff", tone + "-c:a pcm_s16be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SoundOutcome outcome{};
    int channels = 0;
    auto samples = decode(make(c.name, c.args + " -shortest"), &outcome, &channels);
    ASSERT_TRUE(samples) << samples.error();
    EXPECT_EQ(outcome, SoundOutcome::decoded);
    ASSERT_EQ(channels, 1);
    EXPECT_NEAR(static_cast<double>(samples->size()) / kSoundRate, 1.0, 0.1);
  }
}

// A song that is in fact a playlist or a concat script naming another file: decoding it would draw and mix
// that file's sound, read from wherever it lies. The encoder refuses it, with a reason the user can read,
// before it opens the other file.
TEST_F(SoundCopyTest, RefusesAFileThatNamesOtherFilesWithoutOpeningThem) {
  fs::path secret;
  auto hostile = testing::make_hostile_files(ffmpeg(), folder_, "mirolune_media_0123", secret);
  testing::OpenWatch watch(secret);
  for (const auto& file : hostile) {
    SCOPED_TRACE(file.what);
    auto refused = decode(file.path);
    EXPECT_FALSE(refused) << "decoded " << refused->size() << " samples";
    if (!refused)
      EXPECT_EQ(refused.error(), "the file's format (" + std::string(file.format) + ") is not one this program reads");
    EXPECT_FALSE(watch.opened());
  }
  // The watch does see the encoder open the file when it is given that file.
  ASSERT_TRUE(decode(secret));
  EXPECT_TRUE(watch.opened());
}

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  return out;
}

TEST_F(SoundCopyTest, TheStoreKeepsAMadeCopyOnlyWhenItWasWholeAndStillWanted) {
  MediaStore store([this]() -> Result<fs::path> { return folder_; });
  auto write = [](const std::string& text) {
    return [text](int fd) -> Result<void> {
      if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return fail("short");
      return {};
    };
  };

  auto id = store.make("audio/wav", ".wav", write("twelve bytes"));
  ASSERT_TRUE(id) << id.error();
  auto copy = store.find(*id);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->size(), 12U);
  ASSERT_TRUE(store.path_of(*id).has_value());
  EXPECT_EQ(store.path_of(*id)->filename().string(), std::string(MediaStore::kFilePrefix) + *id + ".wav");
  EXPECT_FALSE(store.path_of("nothing").has_value());

  // A failed decode leaves no file behind.
  auto failed = store.make("audio/wav", ".wav", [](int) -> Result<void> { return fail("encoder gone"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "encoder gone");
  EXPECT_EQ(files_in(folder_).size(), 1U);

  // The page went while the encoder ran: the result is not kept for a page that will never read or release it.
  auto orphan = store.make("audio/wav", ".wav", [&](int fd) -> Result<void> {
    store.release_all();
    return write("late")(fd);
  });
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error(), "the page was closed");
  EXPECT_TRUE(files_in(folder_).empty());
}

}  // namespace
}  // namespace mirolune::shell
