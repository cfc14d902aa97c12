// mirolune-hostctl: hosts the core without a window and speaks JSON lines (a development and test driver).
//
// Input, one object a line:  {"id", "cmd", "args"} | {"id", "cmd", "rawFile": path} | {"id", "cmd", "rawBase64": text}
// Output, one object a line: {"id", "ok": true, "value"} | {"id", "ok": true, "rawBase64"} |
//                            {"id", "ok": false, "error"} | {"event", "payload"}
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>

#include "lib/dispatcher.h"
#include "lib/host.h"
#include "platform/platform.h"

namespace {

using mirolune::Answer;
using mirolune::Bytes;
using mirolune::Json;
using mirolune::Result;

// Writes each JSON value as one line of standard output. The mutex keeps lines from different
// threads whole, and the flush lets a reader on a pipe see each one at once.
class LineWriter {
 public:
  void write(const Json& line) {
    // Invalid UTF-8 is replaced, because the default handler would throw. Without indentation, and
    // with newlines inside strings escaped, the text stays on one line.
    std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class PrintingEvents final : public mirolune::EventSink {
 public:
  explicit PrintingEvents(LineWriter& out) : out_(out) {}
  // Its one page lasts as long as the program: every event is printed.
  void emit(mirolune::PageId, const std::string& name, std::optional<Json> payload) override {
    Json line;
    line["event"] = name;
    // An event without a payload still carries the key, with null as its value.
    line["payload"] = payload ? std::move(*payload) : Json(nullptr);
    out_.write(line);
  }

 private:
  LineWriter& out_;
};

std::string to_base64(const Bytes& bytes) {
  // The length libsodium gives counts the closing NUL: 3 bytes need 5, which strlen below cuts to
  // the 4 visible characters.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

bool from_base64(const std::string& text, Bytes& out) {
  // Decoded data is never longer than its text ("TWFu" gives 3 bytes), so this size is enough
  // until the true length is known.
  out.resize(text.size());
  std::size_t len = 0;
  // Spaces and line ends are skipped. With a null end pointer, anything left over after the base64
  // text counts as a failure; out then holds no usable data.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \n\r", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  out.resize(len);
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: mirolune-hostctl [--app-data DIR] [--temp DIR] [--exe-dir DIR] [--wait-seconds N] [--no-setup]\n"
               "                        [--ytdlp-feed-url URL]   (https, or http on loopback for a test feed)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  mirolune::platform::ignore_sigpipe();
  // libsodium answers 1 when it was set up before, so only a negative result is a failure.
  if (sodium_init() < 0) return 1;
  auto folders = mirolune::HostFolders::from_system();
  int wait_seconds = 60;
  bool run_setup = true;
  std::optional<std::string> feed_url;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances i only when a value follows. An option such as "--temp" at the very end gets null,
    // matches no branch and ends in usage().
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* value = nullptr;
    if (arg == "--app-data" && (value = next())) {
      folders.app_data = std::filesystem::path(value);
    } else if (arg == "--temp" && (value = next())) {
      folders.temp = value;
    } else if (arg == "--exe-dir" && (value = next())) {
      folders.exe_dir = value;
      folders.exe_dir_error.clear();
    } else if (arg == "--wait-seconds" && (value = next())) {
      char* end = nullptr;
      long n = std::strtol(value, &end, 10);
      // Refuses an empty value, trailing text such as "60s", and anything outside 0 to 86400; a
      // number too large for long is clamped by strtol and fails the range test.
      if (*value == '\0' || *end != '\0' || n < 0 || n > 86400) return usage();
      wait_seconds = static_cast<int>(n);
    } else if (arg == "--ytdlp-feed-url" && (value = next())) {
      feed_url = value;
    } else if (arg == "--no-setup") {
      run_setup = false;
    } else {
      return usage();
    }
  }

  // The order matters: events keeps a reference to out, and the host is built on events.
  LineWriter out;
  PrintingEvents events(out);
  mirolune::Host host(folders, events);
  if (feed_url) {
    if (auto set = host.youtube.set_release_feed_url(*feed_url); !set) {
      std::fprintf(stderr, "%s\n", set.error().c_str());
      return 2;
    }
  }
  if (run_setup) host.setup();

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // With exceptions off, a malformed line gives a discarded value that is no object, so it is
    // answered with an error and a null id, and the loop goes on.
    Json msg = Json::parse(line, nullptr, false);
    Json id = msg.is_object() && msg.contains("id") ? msg["id"] : Json(nullptr);
    auto reject = [&](const std::string& text) { out.write(Json{{"id", id}, {"ok", false}, {"error", text}}); };
    if (!msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string()) {
      reject("hostctl: a line must be an object with a text \"cmd\"");
      continue;
    }
    mirolune::Request req;
    req.name = msg["cmd"].get<std::string>();
    // When a line has both raw keys, rawFile wins and rawBase64 is not looked at; args counts only
    // without either.
    if (msg.contains("rawFile")) {
      std::ifstream in;
      if (msg["rawFile"].is_string()) in.open(msg["rawFile"].get<std::string>(), std::ios::binary);
      if (!in.is_open()) {
        reject("hostctl: cannot read rawFile");
        continue;
      }
      req.body = Bytes(std::istreambuf_iterator<char>(in), {});
    } else if (msg.contains("rawBase64")) {
      Bytes bytes;
      if (!msg["rawBase64"].is_string() || !from_base64(msg["rawBase64"].get<std::string>(), bytes)) {
        reject("hostctl: rawBase64 is not base64");
        continue;
      }
      req.body = std::move(bytes);
    } else {
      req.body = msg.contains("args") ? msg["args"] : Json::object();
    }
    // The request is moved into the call below, so its name is kept for the not-found answer.
    std::string name = req.name;
    // The callback copies id, since it may run after this pass of the loop has ended; out outlives
    // the loop and is held by reference.
    bool handled = mirolune::invoke_handler(host, std::move(req), [&out, id](Result<Answer> result) {
      if (!result) {
        out.write(Json{{"id", id}, {"ok", false}, {"error", result.error()}});
      } else if (result->is_raw) {
        out.write(Json{{"id", id}, {"ok", true}, {"rawBase64", to_base64(result->raw)}});
      } else {
        out.write(Json{{"id", id}, {"ok", true}, {"value", result->json}});
      }
    });
    if (!handled) reject(mirolune::not_found_text(name));
  }

  // The end of the input does not cut off running jobs: they get up to wait_seconds, 60 by
  // default, to answer. Those still busy get 5 more seconds after shutdown().
  bool idle = host.jobs().wait_idle(std::chrono::seconds(wait_seconds));
  host.shutdown();
  if (!idle) idle = host.jobs().wait_idle(std::chrono::seconds(5));
  host.wait_for_cleanup();
  std::fflush(stdout);
  // Workers that outlived the wait still hold the host: leave without running destructors under them.
  std::_Exit(idle ? 0 : 3);
}
