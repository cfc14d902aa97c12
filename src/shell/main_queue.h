// Work handed to the GTK main thread from any thread, run in the order it was posted.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mirolune::shell {

class MainQueue {
 public:
  MainQueue() : main_thread_(std::this_thread::get_id()) {}
  // Queues fn behind everything posted before it.
  void post(std::function<void()> fn);
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

 private:
  static int drain(void* self);

  std::thread::id main_thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> items_;
  bool scheduled_ = false;
};

}  // namespace mirolune::shell
