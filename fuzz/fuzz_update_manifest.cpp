// The application update manifest as the release feed serves it, and the version order it is judged by.
#include "fuzz_support.h"
#include "shell/updater/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = mirolune::fuzz::as_text(data, size);
  for (auto platform : {"linux-x86_64", "linux-aarch64"}) {
    if (auto manifest = mirolune::updater::parse_manifest(text, platform)) {
      (void)mirolune::updater::check_fetch_url(manifest->url);
      if (auto version = mirolune::updater::parse_version(manifest->version)) {
        // The order is a total order: a version is never newer than itself.
        if (mirolune::updater::compare_versions(*version, *version) != 0) __builtin_trap();
      }
    }
  }
  auto cut = text.find('\n');
  auto a = mirolune::updater::parse_version(text.substr(0, cut));
  auto b = mirolune::updater::parse_version(cut == std::string_view::npos ? "" : text.substr(cut + 1));
  if (a && b) {
    int ab = mirolune::updater::compare_versions(*a, *b), ba = mirolune::updater::compare_versions(*b, *a);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) __builtin_trap();
  }
  return 0;
}
