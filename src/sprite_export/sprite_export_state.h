// Managed state of the sprite export.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace mirolune {

struct SpriteJob;  // a begun sprite export (sprite_export/sprite_job.h)

struct SpriteExportState {
  std::mutex mutex;
  std::shared_ptr<SpriteJob> job;      // empty: no job
  bool worker_active = false;          // a worker runs, until after its final event
  std::condition_variable finished;    // notified when a worker has ended
  bool cancel_hook_installed = false;  // the hook of Host::cancel_jobs() is installed
};

}  // namespace mirolune
