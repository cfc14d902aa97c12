// Managed state of the YouTube import.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace mirolune {

class ChildProcess;

// A mutex-guarded slot for a child process, shared between a command and a worker.
struct ChildSlot {
  std::mutex mutex;
  std::shared_ptr<ChildProcess> child;
};

struct YoutubeSession {
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<ChildSlot> child = std::make_shared<ChildSlot>();
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace mirolune
