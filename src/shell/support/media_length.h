// A media copy's length as the encoder reads it from the file's container, for a track's lane: the engine's own
// way to measure it (a detached media element) builds a whole playback pipeline on the page's thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/result.h"

namespace mirolune::shell {

// The length in seconds the encoder's error output gives for the file it opened, from its input's
// "  Duration: H:MM:SS.cc," line; nothing when it says "Duration: N/A" or gives no such line. Fails with "the
// file's format (<the encoder's name for it>) is not one this program reads" when it refused the container, or
// "could not read the file's length: " + its last line when it opened no input.
Result<std::optional<double>> length_from_report(std::string_view report);

// Opens `input` with the encoder at `ffmpeg`, as one of the containers the program reads (export/user_media.h),
// with nothing to write, and reads its length from what it reports (see `length_from_report`). Also fails with
// "failed to start ffmpeg: …". Blocks while the encoder runs (a fraction of a second): call it on a worker.
Result<std::optional<double>> media_length(const std::filesystem::path& ffmpeg, const std::filesystem::path& input);

}  // namespace mirolune::shell
