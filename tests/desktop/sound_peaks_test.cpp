// The waveform reduced in the shell: the same peaks the page's worker computes, from the float WAV the encoder
// writes (plain or extensible, sizes filled in or left unfilled), and clear refusals of anything else.
#include "shell/support/sound_peaks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mirolune::shell {
namespace {

namespace fs = std::filesystem;

TEST(SoundPeaks, ReducesBucketsSmoothsAndScales) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    std::size_t n;
    std::vector<float> expected;
  };
  std::vector<float> loud_middle(12, 0.0f);
  loud_middle[6] = -0.6f;
  const Case cases[] = {
      // buckets of two and three samples, the last sample in the last: raw 0.2, 0.9, 0.4, 1.0
      {"ten samples, four buckets",
       {0.1f, -0.2f, 0.3f, 0.0f, -0.9f, 0.4f, 0.2f, 0.2f, 1.0f, 1.0f},
       4,
       {float(1.1 / 2.3), float(1.5 / 2.3), 1.0f, float(1.4 / 2.3)}},
      // the loud bucket and its two neighbours each hold a third of it: all three scale to 1
      {"one loud sample in the middle bucket", loud_middle, 3, {1.0f, 1.0f, 1.0f}},
      {"silence", std::vector<float>(8, 0.0f), 4, {0, 0, 0, 0}},
      // each sample in the bucket of its time, the others empty: raw 0, 0.5, 0, 0.5
      {"fewer samples than buckets", {0.5f, 0.5f}, 4, {0.5f, 0.5f, 1.0f, 0.5f}},
  };
  for (const auto& c : cases) {
    auto got = compute_peaks(c.samples, c.n);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6) << c.name << " [" << i << "]";
  }
}

class FloatWavPeaks : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("mirolune-peaks-test-" + std::to_string(::getpid()) + ".wav");
  }
  void TearDown() override { fs::remove(path_); }

  // A WAV file of the given format tag, channels and bits, with an odd-sized chunk before the data when asked.
  void write(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, const std::vector<float>& samples,
             bool streamed = false, bool extra_chunk = false) {
    std::string out;
    auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    bool extensible = tag == 0xfffe;
    out += "RIFF";
    u32(streamed ? 0xffffffff : 0);
    out += "WAVEfmt ";
    u32(extensible ? 40 : 16);
    u16(tag);
    u16(channels);
    u32(48000);
    u32(48000 * channels * 4);
    u16(static_cast<std::uint16_t>(channels * 4));
    u16(bits);
    if (extensible) {
      u16(22);
      u16(bits);
      u32(0);
      u16(3);  // the sub-format: float
      out.append(14, '\0');
    }
    if (extra_chunk) {
      out += "LIST";
      u32(5);
      out.append(6, 'x');  // five bytes and the pad
    }
    out += "data";
    u32(streamed ? 0xffffffff : static_cast<std::uint32_t>(samples.size() * 4));
    out.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 4);
    std::ofstream(path_, std::ios::binary) << out;
  }

  fs::path path_;
};

TEST_F(FloatWavPeaks, TakesTheFirstChannelOfTheEncodersForms) {
  // left: 0.25, 1, 0.5; right: loud, never counted
  const std::vector<float> stereo = {0.25f, -9.0f, -1.0f, 9.0f, 0.5f, -9.0f};
  const std::size_t counts[] = {3, 1};
  for (bool streamed : {false, true})
    for (std::uint16_t tag : {std::uint16_t{3}, std::uint16_t{0xfffe}}) {
      write(tag, 2, 32, stereo, streamed, /*extra_chunk=*/tag == 3);
      auto got = float_wav_peaks(path_, counts);
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->sample_rate, 48000u);
      EXPECT_EQ(got->frames, 3u);
      EXPECT_EQ(got->peaks.at(3), compute_peaks(std::vector<float>{0.25f, -1.0f, 0.5f}, 3));
      EXPECT_EQ(got->peaks.at(1), std::vector<float>{1.0f});
    }
}

TEST_F(FloatWavPeaks, ReducesASoundReadInManyRunsAsAWhole) {
  // Three seconds of stereo, read a run at a time: buckets that straddle the runs' ends, the same peaks as of the
  // whole first channel at once.
  std::vector<float> stereo(2 * 144001);
  std::vector<float> left(144001);
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01) * static_cast<double>(i % 977) / 977.0);
    stereo[2 * i] = left[i];
    stereo[2 * i + 1] = 9.0f;
  }
  const std::size_t counts[] = {16000, 1000, 7};
  write(3, 2, 32, stereo, /*streamed=*/true);
  auto got = float_wav_peaks(path_, counts);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->frames, left.size());
  for (std::size_t n : counts) EXPECT_EQ(got->peaks.at(n), compute_peaks(left, n)) << n;
}

TEST_F(FloatWavPeaks, RefusesWhatIsNotAFloatWav) {
  const std::size_t counts[] = {4};
  write(1, 2, 16, {0.5f, 0.5f});
  auto pcm = float_wav_peaks(path_, counts);
  ASSERT_FALSE(pcm);
  EXPECT_EQ(pcm.error(), "the decoded sound is not 32-bit float samples");
  std::ofstream(path_, std::ios::binary) << "ID3 not a wav at all";
  auto other = float_wav_peaks(path_, counts);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "the decoded sound is not a WAV file");
  auto missing = float_wav_peaks(path_.string() + ".gone", counts);
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace mirolune::shell
