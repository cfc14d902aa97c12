// The downloader's release feed (a JSON release record) and its checksum file.
#include <string>

#include "fuzz_support.h"
#include "youtube/ytdlp_update.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = mirolune::fuzz::as_text(data, size);
  if (auto release = mirolune::parse_github_release(text)) {
    for (const auto& asset : release->assets) (void)mirolune::check_fetch_url(asset.browser_download_url);
  }
  // The first line names the asset to look up in the rest, read as a checksum file.
  auto cut = text.find('\n');
  std::string_view name = text.substr(0, cut);
  std::string_view sums = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
  if (auto sum = mirolune::find_checksum(sums, name)) {
    if (sum->size() != 64) __builtin_trap();
  }
  (void)mirolune::check_fetch_url(text);
  return 0;
}
