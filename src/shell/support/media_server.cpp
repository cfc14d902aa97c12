/*
 * Serves the media store's copies over HTTP on the loopback interface, from a thread with its own
 * GLib main loop. Starting blocks until that thread reports its port or a failure. Each request
 * must carry the server's token in its path, followed by a copy's id; the handler resolves the id,
 * applies the Range header and sends the headers. The body then follows piece by piece, each
 * written chunk triggering the read of the next. Destruction stops the loop and joins the thread
 * before releasing what it used.
 */
#include "shell/support/media_server.h"

#include <libsoup/soup.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <vector>

#include "shell/support/byte_range.h"
#include "shell/support/web_rules.h"

namespace mirolune::shell {

namespace {

// The size of each piece of a response body read from disk: a response holds one piece at a time, so a whole
// 200 MB file asked in one request costs this much memory, not its size.
constexpr std::size_t kPieceBytes = 256 * 1024;

void answer_text(SoupServerMessage* msg, guint status, const char* text) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text, std::strlen(text));
}

}  // namespace

// Plain pointers without a destructor: whoever drops a Loop must unref both itself, after the
// thread has ended, as the failure paths of `start` and the server's destructor do.
struct MediaServer::Loop {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
};

// One response body being sent: the next piece is read when the last one has been written.
struct MediaServer::Served {
  // Shared ownership keeps the copy object alive until the response is finished, even if the store
  // lets go of its own pointer.
  std::shared_ptr<const MediaCopy> copy;
  std::uint64_t next = 0;
  std::uint64_t end = 0;  // one past the last byte to send

  // Appends the next piece, or completes the body; a failed read ends the connection early.
  static void append_next(SoupServerMessage* msg, Served* served) {
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    if (served->next >= served->end) {
      soup_message_body_complete(body);
      return;
    }
    // A body of 600 KiB goes out as 256, 256 and 88 KiB when every read is full.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, served->end - served->next));
    // Allocated with g_malloc because the message body takes the piece over and releases it with
    // g_free.
    auto* piece = static_cast<std::uint8_t*>(g_malloc(want));
    auto got = served->copy->read_at(served->next, {piece, want});
    if (!got || *got == 0) {
      g_free(piece);
      // The promised length can no longer be kept: close the connection so the reader sees a cut response.
      soup_message_body_complete(body);
      if (GSocket* socket = soup_server_message_get_socket(msg)) g_socket_close(socket, nullptr);
      return;
    }
    // A read may return less than was asked; advancing by the real count makes the next piece
    // start at the first byte not yet sent.
    served->next += *got;
    soup_message_body_append_take(body, piece, *got);
  }
};

namespace {

// Lives on the server thread's stack for as long as the loop runs, so the handler can hold a bare
// pointer to it.
struct HandlerData {
  const MediaStore* store;
  std::string prefix;  // "/" + token + "/"
};

void serve(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  const auto* handler = static_cast<const HandlerData*>(data);
  const char* method = soup_server_message_get_method(msg);
  // Comparing pointers is enough, since libsoup interns method names.
  bool head = method == SOUP_METHOD_HEAD;
  if (method != SOUP_METHOD_GET && !head) {
    soup_message_headers_append(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
    return answer_text(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "method not allowed");
  }
  // A wrong token is answered like an unknown file: nothing tells a guesser how close it came.
  std::string_view asked = path != nullptr ? path : "";
  // The path must be longer than the prefix, which keeps the comparison within bounds and leaves
  // an id of at least one character. sodium_memcmp takes the same time wherever the first
  // difference lies.
  bool token_ok = asked.size() > handler->prefix.size() &&
                  sodium_memcmp(asked.data(), handler->prefix.data(), handler->prefix.size()) == 0;
  std::shared_ptr<const MediaCopy> copy =
      token_ok ? handler->store->find(asked.substr(handler->prefix.size())) : nullptr;
  if (!copy) return answer_text(msg, SOUP_STATUS_NOT_FOUND, "not found");

  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  SoupMessageHeaders* response = soup_server_message_get_response_headers(msg);
  const char* range_header = soup_message_headers_get_one(request, "Range");
  ByteRange range = byte_range(range_header != nullptr ? range_header : "", copy->size());
  soup_message_headers_append(response, "Accept-Ranges", "bytes");
  soup_message_headers_append(response, "Cache-Control", "no-store");
  // The window's page reads a decoded sound with fetch, which the engine lets through for this origin only.
  soup_message_headers_append(response, "Access-Control-Allow-Origin", std::string(kOrigin).c_str());
  if (range.kind == ByteRange::Kind::kUnsatisfiable) {
    std::string unsatisfied = "bytes */" + std::to_string(copy->size());
    soup_message_headers_append(response, "Content-Range", unsatisfied.c_str());
    return answer_text(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE, "range not satisfiable");
  }
  std::uint64_t first = range.kind == ByteRange::Kind::kPartial ? range.first : 0;
  // `end` is exclusive while the range's last byte is inclusive: 100-199 becomes 100 and 200, a
  // length of 100.
  std::uint64_t end = range.kind == ByteRange::Kind::kPartial ? range.last + 1 : copy->size();
  if (range.kind == ByteRange::Kind::kPartial) {
    std::string content_range =
        "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(copy->size());
    soup_message_headers_append(response, "Content-Range", content_range.c_str());
    soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
  } else {
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  }
  soup_message_headers_set_content_type(response, copy->content_type().c_str(), nullptr);
  soup_message_headers_set_encoding(response, SOUP_ENCODING_CONTENT_LENGTH);
  soup_message_headers_set_content_length(response, static_cast<goffset>(end - first));
  // A HEAD request gets the same headers as GET, the length included. An empty file asked for
  // without a range also ends here, with length 0.
  if (head || end == first) return;

  // Without this, libsoup would keep every written chunk and the whole file would pile up in
  // memory.
  soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);
  auto* served = new MediaServer::Served{std::move(copy), first, end};
  g_signal_connect(msg, "wrote-chunk", G_CALLBACK(+[](SoupServerMessage* m, gpointer s) {
                     MediaServer::Served::append_next(m, static_cast<MediaServer::Served*>(s));
                   }),
                   served);
  g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage* m, gpointer s) {
                     // Both handlers were connected with this same pointer, so matching on it
                     // removes the two together before the object is deleted.
                     g_signal_handlers_disconnect_matched(m, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, s);
                     delete static_cast<MediaServer::Served*>(s);
                   }),
                   served);
  MediaServer::Served::append_next(msg, served);
}

}  // namespace

MediaServer::MediaServer(const MediaStore& store) : store_(store), token_(random_hex(32)) {}

MediaServer::~MediaServer() {
  if (!thread_.joinable()) return;
  // Queues the quit as a source on the loop's own context instead of quitting from here. A quit
  // made before g_main_loop_run is entered would be lost, whereas a queued one waits until the
  // loop runs.
  g_main_context_invoke(
      loop_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_->loop);
  // Joined before the unrefs, because the thread still disconnects the server and pops the context
  // after the loop ends.
  thread_.join();
  g_main_loop_unref(loop_->loop);
  g_main_context_unref(loop_->context);
}

Result<void> MediaServer::start() {
  // A joinable thread marks a running server, so a second call does nothing; after a failure the
  // member is still empty and the call can be repeated.
  if (thread_.joinable()) return {};
  auto loop = std::make_unique<Loop>();
  loop->context = g_main_context_new();
  loop->loop = g_main_loop_new(loop->context, FALSE);
  // Shared because std::thread copies the lambda it is given here, and a promise cannot be copied.
  auto listening = std::make_shared<std::promise<Result<std::uint16_t>>>();
  auto listened = listening->get_future();
  auto run = [this, context = loop->context, main = loop->loop, listening] {
    // Makes the server attach its sources to this context; otherwise they would land on the global
    // default one, which this thread does not run.
    g_main_context_push_thread_default(context);
    SoupServer* server = soup_server_new("server-header", "", nullptr);
    HandlerData data{&store_, "/" + token_ + "/"};
    soup_server_add_handler(server, nullptr, serve, &data, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free one, which is read back from the server's URIs below.
    if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      listening->set_value(fail(std::string("failed to start the media server: ") + error->message));
      g_error_free(error);
      g_object_unref(server);
      g_main_context_pop_thread_default(context);
      return;
    }
    std::uint16_t port = 0;
    GSList* uris = soup_server_get_uris(server);
    if (uris != nullptr) port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // Wakes `start`. The socket is already listening, so a connection made before the loop runs
    // waits in the queue.
    listening->set_value(port);
    g_main_loop_run(main);
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_context_pop_thread_default(context);
  };
  std::thread thread;
  try {
    thread = std::thread(run);
  } catch (const std::system_error& e) {
    // The thread never came to be, so nothing else uses the loop and it can be released at once.
    g_main_loop_unref(loop->loop);
    g_main_context_unref(loop->context);
    return fail(std::string("failed to start the media server: ") + e.what());
  }
  auto port = listened.get();
  if (!port) {
    // The thread has reported its failure but may still be popping the context, hence the join
    // before the unrefs.
    thread.join();
    g_main_loop_unref(loop->loop);
    g_main_context_unref(loop->context);
    return std::move(port).take_error();
  }
  // The members are set only once the server listens, so a failed start leaves them as they were.
  port_ = *port;
  loop_ = std::move(loop);
  thread_ = std::move(thread);
  return {};
}

// Meaningful only after a successful start, as the port is part of the address.
std::string MediaServer::address_of(std::string_view id) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + token_ + "/" + std::string(id);
}

std::string MediaServer::id_of(std::string_view address) const {
  // An empty id yields exactly the part all addresses of this server share, up to the last slash.
  // What follows it is returned as it stands, without asking the store whether such a copy exists;
  // a foreign address gives an empty string.
  std::string prefix = address_of("");
  if (port_ == 0 || !address.starts_with(prefix)) return {};
  return std::string(address.substr(prefix.size()));
}

}  // namespace mirolune::shell
