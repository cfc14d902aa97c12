// What the downloader prints and writes: progress lines, the error tail, the import marker, the subtitle
// language of a fetch, and the address of an import.
#include <cmath>

#include "fuzz_support.h"
#include "youtube/youtube_url.h"
#include "youtube/ytdlp_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = mirolune::fuzz::as_text(data, size);
  mirolune::YtdlpErrorTail tail(3);
  for (auto line : mirolune::fuzz::lines_of(text)) {
    if (auto progress = mirolune::parse_download_progress(line)) {
      // The percentage goes into a JSON event: it must be a finite number ("nan%" or "inf%" are no progress).
      if (!std::isfinite(*progress)) __builtin_trap();
    }
    tail.add(line);
  }
  (void)tail.text();
  if (auto marker = mirolune::parse_import_marker(text)) {
    if (marker->path.find("|||") != std::string::npos) __builtin_trap();
  }
  (void)mirolune::validate_subtitle_lang(text);
  (void)mirolune::validate_youtube_url(text);
  return 0;
}
