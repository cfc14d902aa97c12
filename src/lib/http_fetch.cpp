/*
 * Downloads one address into memory through libcurl, within limits on scheme, size and time.
 * http_fetch() first has fetch_url_scheme() approve the address, then hands libcurl a Download
 * that collect() fills as data arrives. The caller's started callback runs at most once, before
 * any chunk callback, and for an empty body only after the status has passed. Failures come back
 * as text naming the address.
 */
#include "lib/http_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace mirolune {

namespace {

bool is_loopback_host(std::string_view host) { return host == "127.0.0.1" || host == "[::1]" || host == "localhost"; }

struct Download {
  Bytes body;
  const HttpGet* get;
  CURL* curl;
  bool too_large = false;
  bool started = false;
};

// libcurl reports -1 when the length is unknown, which reaches the caller as nullopt; a stated
// length of 0 is passed on as 0.
void announce_start(Download& d) {
  if (d.started) return;
  d.started = true;
  if (!d.get->started) return;
  curl_off_t length = -1;
  curl_easy_getinfo(d.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  d.get->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto& d = *static_cast<Download*>(user);
  std::size_t n = size * count;
  // Checked before appending, so body never exceeds the cap: with max_bytes 10 and 8 bytes held, 3
  // more make 11 and are refused, while 2 more fit.
  if (d.body.size() + n > d.get->max_bytes) {
    d.too_large = true;
    return 0;  // aborts the transfer
  }
  announce_start(d);
  d.body.insert(d.body.end(), data, data + n);
  if (d.get->chunk) d.get->chunk(n);
  return n;
}

}  // namespace

Result<std::string> fetch_url_scheme(std::string_view url) {
  std::string text(url);
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  char* scheme = nullptr;
  char* host = nullptr;
  std::string allowed;
  // The parser hands the scheme back in lower case, whatever case the address spells it in.
  if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    std::string_view s = scheme;
    // Plain http on localhost with a port passes, since the host part excludes the port. The copy
    // in allowed outlives scheme, which is freed below.
    if (s == "https" || (s == "http" && is_loopback_host(host))) allowed = s;
  }
  curl_free(scheme);
  curl_free(host);
  if (allowed.empty()) return fail("refusing to fetch " + text + ": only https addresses are allowed");
  return allowed;
}

Result<void> check_fetch_url(std::string_view url) {
  if (auto scheme = fetch_url_scheme(url); !scheme) return std::move(scheme).take_error();
  return {};
}

Result<Bytes> http_fetch(const std::string& url, const HttpGet& get) {
  auto scheme = fetch_url_scheme(url);
  if (!scheme) return std::move(scheme).take_error();
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string prefix = "failed to fetch " + url + ": ";
  if (!curl) return fail(prefix + "cannot create an HTTP client");

  Download d{{}, &get, curl.get()};
  char error[CURL_ERROR_SIZE] = {};
  bool https = *scheme == "https";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, get.user_agent);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  // Release assets are served through redirects; none may leave https.
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, get.connect_seconds);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, get.total_seconds);
  if (get.stall_seconds > 0) {
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, get.stall_seconds);
  }
  // Refuses a too large announced length before the body is read; collect() covers answers that
  // state no length.
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(get.max_bytes));
  if (get.stop_on_http_error) curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its timeouts, since signals act on the whole process and
  // this may run beside other threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &d);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);

  CURLcode rc = curl_easy_perform(curl.get());
  // Tested first, because the abort in collect() would otherwise surface as a plain write error.
  if (d.too_large || rc == CURLE_FILESIZE_EXCEEDED) return fail(prefix + get.too_large);
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (rc == CURLE_HTTP_RETURNED_ERROR) return fail(prefix + "HTTP status " + std::to_string(status));
  // The error buffer can stay empty, so the generic text for the code stands in.
  if (rc != CURLE_OK) return fail(prefix + (error[0] != '\0' ? error : curl_easy_strerror(rc)));
  // Only a success counts: a redirect that was not followed (no Location, or not to be followed) fails too.
  if (status < 200 || status > 299) return fail(prefix + "HTTP status " + std::to_string(status));
  // With an empty body collect() stored nothing, so the start is announced here; after data this
  // does nothing.
  announce_start(d);
  return std::move(d.body);
}

}  // namespace mirolune
