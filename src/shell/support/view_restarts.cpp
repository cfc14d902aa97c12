/*
 * Keeps granted restarts oldest first, forgets expired ones before counting, and leaves refused
 * ones unrecorded.
 */
#include "shell/support/view_restarts.h"

namespace mirolune::shell {

bool ViewRestarts::allow(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
  if (recent_.size() >= kMaxRestarts) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace mirolune::shell
