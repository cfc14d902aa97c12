// The bounded hand-over of frames from the command thread to the frame writer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "lib/json.h"

namespace mirolune {

class FrameQueue {
 public:
  enum class Offer { queued, full, closed };

  explicit FrameQueue(std::size_t capacity) : capacity_(capacity) {}

  // Never blocks: full when `capacity` frames wait, closed once the receiver is gone.
  Offer offer(Bytes&& frame) {
    std::lock_guard lock(mutex_);
    if (!receiver_alive_) return Offer::closed;
    if (frames_.size() >= capacity_) return Offer::full;
    frames_.push_back(std::move(frame));
    ready_.notify_one();
    return Offer::queued;
  }

  // Blocks for the next frame; nullopt once the sender is released and every frame has been taken.
  std::optional<Bytes> take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !frames_.empty() || !sender_alive_; });
    if (frames_.empty()) return std::nullopt;
    Bytes frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
  }

  void release_sender() {
    std::lock_guard lock(mutex_);
    sender_alive_ = false;
    ready_.notify_all();
  }

  // Later offers answer closed; frames still waiting are dropped.
  void release_receiver() {
    std::lock_guard lock(mutex_);
    receiver_alive_ = false;
    frames_.clear();
  }

  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Bytes> frames_;
  bool sender_alive_ = true;
  bool receiver_alive_ = true;
};

}  // namespace mirolune
