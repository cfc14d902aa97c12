// When the window's web process ends, the shell loads the page again in a new one; a page that ends its
// process again and again (for instance one that always runs out of memory while loading) would otherwise
// reload without end, so only a few restarts are allowed within a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace mirolune::shell {

class ViewRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxRestarts = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // Records an end of the web process at `now`; true when the page may be loaded again, false when
  // kMaxRestarts restarts already happened within kWindow before it.
  bool allow(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace mirolune::shell
