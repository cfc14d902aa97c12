/*
 * Reads and replaces the release feed address under one mutex, using the build's address while
 * none is stored; a refused address leaves the stored one unchanged.
 */
#include "youtube/youtube_session.h"

#include "youtube/ytdlp_update.h"

namespace mirolune {

std::string YoutubeSession::release_feed_url() const {
  std::lock_guard lock(feed_mutex_);
  return feed_url_.empty() ? std::string(MIROLUNE_YTDLP_FEED_URL) : feed_url_;
}

Result<void> YoutubeSession::set_release_feed_url(std::string url) {
  if (auto allowed = check_fetch_url(url); !allowed) return allowed;
  std::lock_guard lock(feed_mutex_);
  feed_url_ = std::move(url);
  return {};
}

}  // namespace mirolune
