#include "youtube/youtube_url.h"

#include <array>

namespace mirolune {

namespace {

constexpr std::array<std::string_view, 5> kYoutubeHosts = {"youtu.be", "youtube.com", "www.youtube.com",
                                                           "m.youtube.com", "music.youtube.com"};

}  // namespace

Result<void> validate_youtube_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return fail("only https:// YouTube URLs are supported");
  std::string_view rest = url.substr(kScheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A user name or a port could make the downloader talk to another host than the one checked.
  if (authority.find_first_of("@:") != std::string_view::npos) return fail("invalid YouTube URL");
  for (std::string_view host : kYoutubeHosts)
    if (authority == host) return {};
  return fail("not a YouTube URL");
}

}  // namespace mirolune
