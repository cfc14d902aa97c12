// A loopback HTTP server for the window's media elements: the engine streams a media file correctly from
// an http address by ranges, where it misreads object (blob:) addresses of larger files. It serves only the
// copies the page handed over, under a token drawn anew for each run, on a thread and main context of its own
// so that no disk read ever waits on the window's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "lib/result.h"
#include "shell/support/media_store.h"

namespace mirolune::shell {

class MediaServer {
 public:
  explicit MediaServer(const MediaStore& store);
  ~MediaServer();  // stops the server and waits for its thread
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // Listens on 127.0.0.1 at a port the system picks; returns once listening (or at once when already so).
  Result<void> start();
  // "http://127.0.0.1:<port>/<token>/<id>": the address of a copy of the store; valid after start().
  std::string address_of(std::string_view id) const;
  // The copy's id in an address of this server, or empty when the address is not one.
  std::string id_of(std::string_view address) const;

  // Serving, on the server's thread.
  struct Served;

 private:
  struct Loop;

  const MediaStore& store_;
  std::string token_;
  std::uint16_t port_ = 0;
  std::unique_ptr<Loop> loop_;
  std::thread thread_;
};

}  // namespace mirolune::shell
