#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json.h"
#include "lib/result.h"

namespace mirolune {

// Only https addresses are fetched; plain http only from a loopback host (a feed served by tests). The scheme is
// matched in any case ("HTTPS://" is https).
Result<void> check_fetch_url(std::string_view url);
// The allowed address's scheme in lower case: "https" or "http".
Result<std::string> fetch_url_scheme(std::string_view url);

// One bounded GET: who asks, how long to connect, how long the whole transfer may take, how large it may be.
struct HttpGet {
  const char* user_agent = "mirolune-app";
  long connect_seconds = 30;
  long total_seconds = 60;
  std::size_t max_bytes = 0;
  // The failure text after "failed to fetch URL: " when the answer passes max_bytes.
  std::string too_large;
  // Above 0: a transfer that moves nothing for this many seconds ends long before the total limit.
  long stall_seconds = 0;
  // An error status ends the transfer at once; otherwise its body is read first and the status reported after.
  bool stop_on_http_error = true;
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
};

// Fetches an address that check_fetch_url allows, following up to 5 redirects that stay on https.
// A final status outside 200..299 (a redirect left unfollowed too), a size over the cap or a broken-off body fail
// with "failed to fetch URL: ...".
Result<Bytes> http_fetch(const std::string& url, const HttpGet& get);

}  // namespace mirolune
