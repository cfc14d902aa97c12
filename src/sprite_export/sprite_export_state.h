// Managed state of the sprite export.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace mirolune {

struct SpriteJob;  // a begun sprite export (sprite_export/sprite_job.h)

struct SpriteExportState {
  std::mutex mutex;
  std::shared_ptr<SpriteJob> job;   // empty: no job
  std::condition_variable emptied;  // notified when a worker ends its job
  bool stops_at_shutdown = false;   // the shut-down hook that cancels a running job is installed
};

}  // namespace mirolune
