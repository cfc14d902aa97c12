// The bounded GET against answers served on loopback: which final statuses count as a success, and how the
// address's scheme is read.
#include "lib/http_fetch.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/feed_server.h"

namespace mirolune {
namespace {

using testing::FeedServer;

TEST(HttpFetch, OnlyAFinalStatusOf200To299Succeeds) {
  struct Case {
    const char* name;
    FeedServer::Reply reply;
    // Rows use both settings, because a bad status has to give the same error whether the transfer
    // stops early or reads the body to its end.
    bool stop_on_http_error;
    std::string failure;  // empty: the body comes back
  };
  // A 302 without a Location leads nowhere, so it is itself the final status and fails like a 404.
  // A 204 succeeds with an empty body, so emptiness alone is no failure.
  const Case cases[] = {
      {"200", {200, "feed"}, true, ""},
      {"204", {204, ""}, true, ""},
      {"302 without a Location", {302, "moved"}, true, "HTTP status 302"},
      {"304", {304, ""}, true, "HTTP status 304"},
      {"300 with a body", {300, "choose"}, false, "HTTP status 300"},
      {"404", {404, "gone"}, true, "HTTP status 404"},
      {"500 read to the end", {500, "down"}, false, "HTTP status 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FeedServer server;
    server.set("/x", c.reply);
    HttpGet get;
    // Every body in the table is far below this limit, so the size bound does not decide any row.
    get.max_bytes = 1024;
    get.stop_on_http_error = c.stop_on_http_error;
    auto body = http_fetch(server.url("/x"), get);
    if (c.failure.empty()) {
      ASSERT_TRUE(body.ok()) << body.error();
      EXPECT_EQ(std::string(body->begin(), body->end()), c.reply.body);
    } else {
      ASSERT_FALSE(body.ok());
      // The message is built from the address and the status, and the served body ("gone", "down")
      // does not appear in it.
      EXPECT_EQ(body.error(), "failed to fetch " + server.url("/x") + ": " + c.failure);
    }
  }
}

TEST(HttpFetch, ARedirectThatLeavesHttpsIsNotFollowedAndFails) {
  FeedServer server;
  FeedServer::Reply moved{301, "moved"};
  moved.location = "http://example.com/feed";
  server.set("/x", moved);
  HttpGet get;
  get.max_bytes = 1024;
  auto body = http_fetch(server.url("/x"), get);
  ASSERT_FALSE(body.ok());
  // Only the start of the message is fixed here; the cause after it is left open.
  EXPECT_TRUE(body.error().starts_with("failed to fetch " + server.url("/x") + ": ")) << body.error();
  // Exactly one request arrived: the address was not tried again after the refused redirect.
  EXPECT_EQ(server.requested(), std::vector<std::string>{"/x"});
}

TEST(HttpFetch, TheSchemeIsReadInAnyCase) {
  struct Case {
    const char* url;
    const char* scheme;  // nullptr: refused
  };
  const Case cases[] = {
      {"https://example.com/feed", "https"}, {"HTTPS://Example.com/feed", "https"},
      {"HtTpS://example.com/feed", "https"}, {"HTTP://127.0.0.1:9/feed", "http"},
      {"HTTP://example.com/feed", nullptr},  {"FTP://127.0.0.1/feed", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto scheme = fetch_url_scheme(c.url);
    // Both functions have to agree on every address, so a caller may use either one to decide
    // whether to fetch.
    EXPECT_EQ(check_fetch_url(c.url).ok(), c.scheme != nullptr);
    if (c.scheme == nullptr) {
      ASSERT_FALSE(scheme.ok());
      // The refusal repeats the address as it was written, without lowering its case.
      EXPECT_EQ(scheme.error(), std::string("refusing to fetch ") + c.url + ": only https addresses are allowed");
    } else {
      ASSERT_TRUE(scheme.ok()) << scheme.error();
      EXPECT_EQ(*scheme, c.scheme);
    }
  }
}

TEST(HttpFetch, AnUpperCaseHttpsAddressIsFetchedOverTls) {
  // A plain server never finishes the handshake: the fetch fails in TLS, not as a protocol the client refuses.
  FeedServer server;
  // Cutting four characters drops "http" and keeps "://" with the host, port and path, so the
  // upper-case scheme points at the plain server.
  std::string url = "HTTPS" + server.url("/x").substr(4);
  HttpGet get;
  get.max_bytes = 1024;
  get.connect_seconds = 1;
  // These limits bound the wait, as the server has no TLS answer to give.
  get.total_seconds = 2;
  auto body = http_fetch(url, get);
  ASSERT_FALSE(body.ok());
  EXPECT_TRUE(body.error().starts_with("failed to fetch " + url + ": ")) << body.error();
  // Either of these two texts would mean that the client turned the scheme down before it tried a
  // handshake.
  EXPECT_EQ(body.error().find("not supported"), std::string::npos) << body.error();
  EXPECT_EQ(body.error().find("Unsupported protocol"), std::string::npos) << body.error();
}

}  // namespace
}  // namespace mirolune
