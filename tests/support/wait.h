// Waiting in tests: one clock, the time factor of slow runs and one polling
// wait. Nothing here knows of X or of processes.

#ifndef FADEWELL_TESTS_SUPPORT_WAIT_H
#define FADEWELL_TESTS_SUPPORT_WAIT_H

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace support {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// How much slower than usual a program may run: FADEWELL_TEST_TIME_SCALE,
// set for runs under valgrind. Only deadlines should grow with it.
inline int timeScale() {
  const char* v = std::getenv("FADEWELL_TEST_TIME_SCALE");
  const int scale = v != nullptr ? std::atoi(v) : 1;
  return scale > 1 ? scale : 1;
}

// How long a test waits before it fails: for a program's window and first
// frame, and for anything else it expects. A passing test waits only as
// long as what it waits for takes.
inline const Ms kStartup = Ms(20000) * timeScale();
inline const Ms kDeadline = Ms(10000) * timeScale();

// Polls `done`, every `poll`, until it holds or `timeout` has passed; false
// then. `done` is asked once more after the last pause, so a timeout of 0
// asks it once.
inline bool eventually(const std::function<bool()>& done, Ms timeout, Ms poll = Ms(20)) {
  const auto until = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace support

#endif  // FADEWELL_TESTS_SUPPORT_WAIT_H
