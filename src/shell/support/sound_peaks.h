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

// `n` peaks of `samples`: each the largest magnitude of its bucket of floor(size / n) samples (samples past n
// buckets are left out), smoothed over three neighbours (none beyond either end) and scaled so that the largest
// is 1; all zeros for silence or for fewer samples than buckets. The page's worker reduces the same way.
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
