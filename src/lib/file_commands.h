// The generic file commands: whether a path exists, and writing a text file the user chose.
#pragma once

#include <string>

#include "lib/result.h"

namespace mirolune {

// True when the path's metadata can be read (links followed); never fails.
bool path_exists(const std::string& path);

// Writes contents as UTF-8 to a path with one of the extensions json, ass, lrc, srt, vtt.
// The text goes to a temporary file beside the target, renamed over it, so a failed write keeps the old file.
// A link is written through to its target; a file the user may not write is refused and kept.
Result<void> write_text_file(const std::string& path, const std::string& contents);

}  // namespace mirolune
