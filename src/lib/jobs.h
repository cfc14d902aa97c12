// Counts running background work (job workers, asynchronous commands) so a host can wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mirolune {

class JobTracker {
 public:
  class Ticket {
   public:
    explicit Ticket(JobTracker* owner) : owner_(owner) {}
    Ticket(Ticket&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    ~Ticket() { release(); }
    // Call after the job's final event has been emitted.
    void release() {
      if (owner_ != nullptr) owner_->end();
      owner_ = nullptr;
    }

   private:
    JobTracker* owner_;
  };

  Ticket begin() {
    std::lock_guard lock(mutex_);
    ++running_;
    return Ticket(this);
  }

  int running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }

  // True when no job runs any more within the timeout.
  bool wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [&] { return running_ == 0; });
  }

 private:
  void end() {
    std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace mirolune
