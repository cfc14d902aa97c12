/*
 * Starts threads with failure reported as a Result instead of an exception, and can make a chosen
 * start fail on purpose.
 */
#include "lib/threads.h"

#include <atomic>
#include <cerrno>
#include <system_error>

#include "lib/os_files.h"

namespace mirolune {

namespace {
std::atomic<int> starts_until_failure{0};
}  // namespace

Result<std::thread> start_thread(std::function<void()> fn) {
  const std::string prefix = "failed to start a thread: ";
  int left = starts_until_failure.load();
  // With 3 stored, two starts count down to 1 and the third takes it to 0 and fails; later starts
  // are unaffected. A failed exchange reloads left.
  while (left > 0 && !starts_until_failure.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) return fail(prefix + os_error_text(EAGAIN));
  try {
    return std::thread(std::move(fn));
  } catch (const std::system_error& e) {
    return fail(prefix + os_error_text(e.code()));
  } catch (const std::exception& e) {
    return fail(prefix + e.what());
  }
}

void fail_thread_start(int nth) { starts_until_failure.store(nth); }

}  // namespace mirolune
