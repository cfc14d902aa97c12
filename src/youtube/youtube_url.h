// The address check that every YouTube command applies before it runs the downloader.
#pragma once

#include <string_view>

#include "lib/result.h"

namespace mirolune {

// Accepts only "https://" addresses whose authority is exactly one of the five YouTube host names.
// The bytes are checked as received: no trimming, no case folding.
Result<void> validate_youtube_url(std::string_view url);

}  // namespace mirolune
