// Managed state of the sprite export.
#pragma once

#include <memory>
#include <mutex>

namespace mirolune {

struct SpriteJob;  // a begun sprite export

struct SpriteExportState {
  std::mutex mutex;
  std::shared_ptr<SpriteJob> job;  // empty: no job
};

}  // namespace mirolune
