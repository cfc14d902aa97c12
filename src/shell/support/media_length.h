// A media copy's length and streams as the encoder reads them from the file's container, for a track's lane and
// the check of the player's decoders: the engine's own way to measure the length (a detached media element) builds
// a whole playback pipeline on the page's thread, and the page's own reading of the streams walks every frame of
// a song on a worker of its own while the song loads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace mirolune::shell {

// The length in seconds the encoder's error output gives for the file it opened, from its input's
// "  Duration: H:MM:SS.cc," line; nothing when it says "Duration: N/A" or gives no such line. Fails with "the
// file's format (<the encoder's name for it>) is not one this program reads" when it refused the container, or
// "could not read the file's length: " + its last line when it opened no input.
Result<std::optional<double>> length_from_report(std::string_view report);

// A stream the container lists: the encoder's name of its codec ("h264", "aac", "mp3", "none" when it knows
// none) and its kind as the encoder says it, in small letters ("video", "audio", "subtitle", "data").
struct MediaStream {
  std::string codec;
  std::string kind;

  bool operator==(const MediaStream&) const = default;
};

// The streams the encoder's error output lists for the file it opened, in their order: its "  Stream #…" lines,
// and those of a program ("  Program …", its streams indented further). The file's own tags come before any
// program ("    title           : …"), a stream's or a program's deeper, each line of a tag's text too: a tag
// cannot make a stream.
std::vector<MediaStream> streams_from_report(std::string_view report);

// What the encoder reads from a file's container.
struct MediaProbe {
  std::optional<double> seconds;
  std::vector<MediaStream> streams;
};

// Opens `input` with the encoder at `ffmpeg`, as one of the containers the program reads (export/user_media.h),
// with nothing to write, and reads its length and streams from what it reports (see `length_from_report` and
// `streams_from_report`). Also fails with "failed to start ffmpeg: …". Blocks while the encoder runs (a fraction
// of a second): call it on a worker.
Result<MediaProbe> probe_media(const std::filesystem::path& ffmpeg, const std::filesystem::path& input);

}  // namespace mirolune::shell
