// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers by path, one connection at a time, and a list
// of the paths asked for.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mirolune::testing {

class FeedServer {
 public:
  // Tests fill this by position, as in {200, body, announced}, so the order of the fields matters.
  struct Reply {
    int status = 200;
    std::string body;
    // When above the body's size, the announced length: the answer breaks off early.
    std::size_t announced = 0;
    // When valid, the answer waits for it.
    std::shared_future<void> gate;
    // When set, sent as the Location header.
    std::string location;
  };

  // Port 0 lets the kernel pick a free port, which getsockname then reads back for url(). The
  // socket listens before the thread starts, so a client that connects early waits in the queue
  // instead of being refused.
  FeedServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown wakes the thread blocked in accept4, whose error ends serve(). The descriptor is
  // closed only after the join, so its number cannot be reused while the thread still uses it.
  ~FeedServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void set(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  std::vector<std::string> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  void serve() {
    while (true) {
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      // Skips the four characters of "GET " and stops at the next space: "GET /pkg HTTP/1.1" gives
      // "/pkg". A query string would stay part of the path.
      std::string path = request.size() > 4 ? request.substr(4, request.find(' ', 4) - 4) : "";
      Reply reply{404, "not found", 0, {}};
      {
        std::lock_guard lock(mutex_);
        requested_.push_back(path);
        // Copies the answer under the lock, so a later set() cannot change it while it is being
        // sent.
        if (auto it = replies_.find(path); it != replies_.end()) reply = it->second;
      }
      // Waits without the lock, so set() and requested() still work meanwhile. The gate must open
      // before the server is destroyed, because the destructor joins this thread.
      if (reply.gate.valid()) reply.gate.wait();
      std::size_t length = reply.announced > reply.body.size() ? reply.announced : reply.body.size();
      std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " + std::to_string(length) +
                        (reply.location.empty() ? "" : "\r\nLocation: " + reply.location) +
                        "\r\nConnection: close\r\n\r\n" + reply.body;
      for (std::size_t sent = 0; sent < out.size();) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that
        // hung up early into an error instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  // Guards replies_ and requested_, which the test and the server thread share; mutable so that
  // the const requested() can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requested_;
};

}  // namespace mirolune::testing
