// The waveform of a decoded sound, reduced where its samples are: in the shell, from the float WAV its encoder
// wrote. A song's samples are some 90 MB, and every byte a page reads in the window (on a worker too) passes
// through the page's own thread; its waveform is some 20 thousand numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <vector>

#include "lib/result.h"

namespace mirolune::shell {

// The peaks of a sound of `size` samples in `n` buckets, fed its samples in order, a run at a time: bucket t
// holds the samples from t * size / n up to (t + 1) * size / n, so together they are the whole sound and the
// page draws each peak at the time its samples play (with fewer samples than buckets, some buckets are empty).
class BucketPeaks {
 public:
  BucketPeaks(std::uint64_t size, std::size_t n);
  void add(std::span<const float> run);
  // Each bucket's largest magnitude, smoothed over three neighbours (none beyond either end) and scaled so that
  // the largest is 1; all zeros for silence. The page's worker reduces the same way.
  std::vector<float> peaks() const;

 private:
  std::uint64_t size_;
  std::vector<float> raw_;
  std::size_t bucket_ = 0;  // the bucket being filled
  std::uint64_t at_ = 0;    // samples taken so far
  std::uint64_t end_ = 0;   // where the bucket being filled ends
};

// `n` peaks of `samples` (see BucketPeaks).
std::vector<float> compute_peaks(std::span<const float> samples, std::size_t n);

struct SoundPeaks {
  std::uint32_t sample_rate = 0;
  std::uint64_t frames = 0;
  std::map<std::size_t, std::vector<float>> peaks;  // by bucket count, of the first channel
};

// The peaks of the first channel of a RIFF/WAVE file of 32-bit float samples (plain or extensible format tag,
// sizes possibly left unfilled by a writer on a pipe), for each count in `counts`.
Result<SoundPeaks> float_wav_peaks(const std::filesystem::path& wav, std::span<const std::size_t> counts);

}  // namespace mirolune::shell
