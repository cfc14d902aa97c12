// Managed state of the sprite export.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace mirolune {

struct SpriteJob;  // a begun sprite export (sprite_export/sprite_job.h)

struct SpriteExportState {
  std::mutex mutex;
  std::shared_ptr<SpriteJob> job;    // empty: no job
  bool worker_active = false;        // a worker runs, until after its final event
  std::condition_variable finished;  // notified when a worker has ended
  bool stops_at_shutdown = false;    // the shut-down hook that cancels a running job is installed
};

}  // namespace mirolune
