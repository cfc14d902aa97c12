// A media file's sound decoded by the encoder program into raw samples, for the page to mix and draw from in
// place of the engine's own decoding (which can stall for good, leaving an export or a waveform waiting with
// no word).
#pragma once

#include <filesystem>

#include "lib/result.h"

namespace mirolune::shell {

// What the decoded copy holds: a WAV file of 32-bit float samples at 48 kHz with the channels of the file's
// first sound stream. Written as a stream, its RIFF and data sizes are 0xFFFFFFFF: the data runs to the end.
inline constexpr int kSoundRate = 48000;

enum class SoundOutcome { decoded, no_sound };

// Decodes `input`'s sound with the encoder at `ffmpeg` into `out_fd`, opening the file only as one of the
// containers the program reads (export/user_media.h). `no_sound` when the file has no sound stream (nothing is
// written then). Fails with "failed to start ffmpeg: …", "could not write the decoded sound: …", "the file's
// format (<the encoder's name for it>) is not one this program reads" (a playlist, a list of files, a picture),
// or "could not decode the sound: " + the encoder's last error line (or its exit status).
Result<SoundOutcome> decode_sound(const std::filesystem::path& ffmpeg, const std::filesystem::path& input, int out_fd);

}  // namespace mirolune::shell
