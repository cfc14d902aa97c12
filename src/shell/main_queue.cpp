#include "shell/main_queue.h"

#include <glib.h>

namespace mirolune::shell {

void MainQueue::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(fn));
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
  }
}

int MainQueue::drain(void* self) {
  auto* queue = static_cast<MainQueue*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue->mutex_);
    batch.swap(queue->items_);
    queue->scheduled_ = false;
  }
  // Work posted while this batch runs goes to a later idle call, after the batch.
  for (auto& fn : batch) fn();
  return G_SOURCE_REMOVE;
}

}  // namespace mirolune::shell
