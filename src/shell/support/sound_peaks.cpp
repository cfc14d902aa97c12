/*
 * Reduces a sound to a few lists of peaks without holding all its samples. The WAV reader walks
 * the chunks up to the sample data, works out the number of frames, and only then sets up one set
 * of buckets per requested count, because the bucket bounds depend on the total. Blocks of frames
 * are fed to every set in file order; smoothing and scaling wait until the last sample is in.
 */
#include "shell/support/sound_peaks.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace mirolune::shell {

// With no buckets the division is skipped, and add() then takes nothing.
BucketPeaks::BucketPeaks(std::uint64_t size, std::size_t n) : size_(size), raw_(n, 0.0f), end_(n == 0 ? 0 : size / n) {}

void BucketPeaks::add(std::span<const float> run) {
  const std::size_t n = raw_.size();
  while (!run.empty() && bucket_ < n) {
    if (at_ == end_) {  // this bucket is full (or empty: fewer samples than buckets)
      ++bucket_;
      // Multiplying before dividing spreads the remainder over the buckets: 10 samples in 4
      // buckets end at 2, 5, 7 and 10. With 2 samples in 4 buckets the ends are 0, 1, 1 and 2, so
      // the first and third stay empty and keep their 0.
      end_ = (bucket_ + 1) * size_ / n;
      continue;
    }
    auto take = static_cast<std::size_t>(std::min<std::uint64_t>(run.size(), end_ - at_));
    float peak = raw_[bucket_];
    for (std::size_t i = 0; i < take; ++i) peak = std::max(peak, std::fabs(run[i]));
    raw_[bucket_] = peak;
    at_ += take;
    run = run.subspan(take);
  }
}

std::vector<float> BucketPeaks::peaks() const {
  const std::size_t n = raw_.size();
  std::vector<float> smooth(n, 0.0f);
  float max = 0.0f;
  for (std::size_t t = 0; t < n; ++t) {
    // The sum is divided by 3 at the ends as well, where a neighbour is missing, so an even sound
    // dips there: 1, 1, 1 becomes 2/3, 1, 2/3.
    double sum = (t > 0 ? double{raw_[t - 1]} : 0.0) + double{raw_[t]} + (t + 1 < n ? double{raw_[t + 1]} : 0.0);
    smooth[t] = static_cast<float>(sum / 3);
    max = std::max(max, smooth[t]);
  }
  // Silence is left as it is, since scaling it would divide zero by zero.
  if (max > 0)
    for (float& v : smooth) v = static_cast<float>(static_cast<double>(v) / max);
  return smooth;
}

std::vector<float> compute_peaks(std::span<const float> samples, std::size_t n) {
  BucketPeaks buckets(samples.size(), n);
  buckets.add(samples);
  return buckets.peaks();
}

namespace {

constexpr std::uint16_t kFloatTag = 3;
constexpr std::uint16_t kExtensibleTag = 0xfffe;
constexpr std::uint32_t kStreamed = 0xffffffff;  // a size the writer could not go back and fill in

// Copying avoids a misaligned read. The bytes are taken in the machine's own order, which is the
// file's order on a little-endian processor.
std::uint32_t le32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint16_t le16(const char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

Result<SoundPeaks> float_wav_peaks(const std::filesystem::path& wav, std::span<const std::size_t> counts) {
  std::ifstream in(wav, std::ios::binary);
  if (!in) return fail("the decoded sound could not be opened: " + std::string(std::strerror(errno)));
  std::error_code size_error;
  std::uint64_t file_size = std::filesystem::file_size(wav, size_error);
  if (size_error) return fail("the decoded sound could not be read: " + size_error.message());
  char head[12];
  if (!in.read(head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return fail("the decoded sound is not a WAV file");
  std::uint16_t channels = 0, bits = 0, tag = 0;
  std::uint32_t rate = 0;
  bool have_format = false;
  std::uint64_t at = 12;
  for (;;) {
    char chunk[8];
    if (!in.read(chunk, 8)) return fail("the decoded sound has no samples");
    std::uint32_t size = le32(chunk + 4);
    at += 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // At most 64 bytes are read whatever size the chunk claims; the fields used all lie within
      // the first 26.
      std::vector<char> fmt(std::min<std::uint32_t>(size, 64));
      if (fmt.size() < 16 || !in.read(fmt.data(), static_cast<std::streamsize>(fmt.size())))
        return fail("the decoded sound has no format");
      tag = le16(fmt.data());
      // The extensible tag only says that the real one comes later, in the first two bytes of the
      // sub-format at offset 24.
      if (tag == kExtensibleTag && fmt.size() >= 26) tag = le16(fmt.data() + 24);
      channels = le16(fmt.data() + 2);
      rate = le32(fmt.data() + 4);
      bits = le16(fmt.data() + 14);
      have_format = true;
      at += fmt.size();
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format || tag != kFloatTag || bits != 32 || channels < 1)
        return fail("the decoded sound is not 32-bit float samples");
      // `at` is now the first sample byte. A stated size is cut to what the file really holds, and
      // the division below drops a last frame that is incomplete.
      std::uint64_t end = size == kStreamed ? file_size : std::min<std::uint64_t>(file_size, at + size);
      std::uint64_t frame_bytes = 4ull * channels;
      SoundPeaks out;
      out.sample_rate = rate;
      out.frames = end > at ? (end - at) / frame_bytes : 0;
      // Read a run of frames at a time and reduce the first channel's samples of each as they come: the sound
      // is never held whole (a song's first channel alone is some 45 MB, and making room for it took longer
      // than the reduction).
      std::vector<BucketPeaks> buckets;
      for (std::size_t n : counts) buckets.emplace_back(out.frames, n);
      constexpr std::uint64_t kFramesPerRead = 1 << 16;
      std::vector<float> run(kFramesPerRead * channels);
      std::vector<float> first(kFramesPerRead);
      for (std::uint64_t f = 0; f < out.frames; f += kFramesPerRead) {
        auto count = static_cast<std::size_t>(std::min(kFramesPerRead, out.frames - f));
        if (!in.read(reinterpret_cast<char*>(run.data()), static_cast<std::streamsize>(count * frame_bytes)))
          return fail("the decoded sound could not be read to its end");
        // Samples of the channels alternate, so the first channel is every `channels`-th value: 0,
        // 2, 4 in stereo.
        for (std::size_t i = 0; i < count; ++i) first[i] = run[i * channels];
        for (auto& b : buckets) b.add(std::span(first.data(), count));
      }
      for (std::size_t i = 0; i < counts.size(); ++i) out.peaks[counts[i]] = buckets[i].peaks();
      return out;
    } else {
      if (size == kStreamed) return fail("the decoded sound has no samples");
      // Chunks are padded to an even length, so one of 5 bytes takes up 6.
      std::uint64_t skip = size + (size % 2);
      at += skip;
      in.seekg(static_cast<std::streamoff>(at));
      if (!in) return fail("the decoded sound has no samples");
      continue;
    }
    // Only the format chunk gets here, with `at` past the bytes that were read. For a size of 80
    // that is 64, so `at` goes back 64 and forward 80 to reach the next chunk.
    if (size > 64) {  // the rest of a long format chunk
      at = at - std::min<std::uint32_t>(size, 64) + size + (size % 2);
      in.seekg(static_cast<std::streamoff>(at));
    } else if (size % 2) {
      at += 1;
      in.seekg(static_cast<std::streamoff>(at));
    }
  }
}

}  // namespace mirolune::shell
