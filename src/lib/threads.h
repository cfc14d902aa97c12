// Starting threads without exceptions: a thread that cannot be started (the system has none left) is a
// failure the caller answers with, never an exception that could unwind into the GUI toolkit's C frames.
#pragma once

#include <functional>
#include <thread>

#include "lib/result.h"

namespace mirolune {

// Starts fn on a new thread; fails with "failed to start a thread: " + the system's cause.
Result<std::thread> start_thread(std::function<void()> fn);

// For tests: the `nth` call of start_thread from now (1: the next one) fails as if the system had no threads
// left; the calls before and after it start their threads.
void fail_thread_start(int nth);

}  // namespace mirolune
