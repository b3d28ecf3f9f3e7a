// The threads the view and the differences share: started by the first job
// that wants them and kept until the process ends, one per usable CPU (up
// to 8) with the caller's.

#ifndef FADEWELL_COMPARE_VIEW_POOL_H
#define FADEWELL_COMPARE_VIEW_POOL_H

#include <algorithm>
#include <functional>

namespace compare {

// Runs job(0) … job(count − 1) on the view's threads and the caller's,
// returning when all are done; in the caller alone while another job runs.
void inParallel(int count, const std::function<void(int)>& job);

// How many threads inParallel may use, the caller's included.
int parallelThreads();

// The CPUs this process may run on (taskset, a cpuset), which
// std::thread::hardware_concurrency does not heed.
int usableCpus();

// How many threads a frame of this many pixels is worth.
inline int threadsFor(long pixels) {
  constexpr long kPixelsPerThread = 1L << 17;
  return static_cast<int>(std::clamp(pixels / kPixelsPerThread, 1L, long{parallelThreads()}));
}

// Runs band(from, to) over a frame's rows, split among the threads when the
// frame is large enough to be worth it. A few bands a thread, taken in
// turn, so that a thread the system holds up delays little.
template <typename F>
void inBands(int rows, long pixels, F band) {
  constexpr int kBandsPerThread = 4;
  const int threads = threadsFor(pixels);
  if (threads <= 1 || rows < 2 * threads) {
    band(0, rows);
    return;
  }
  const int bands = std::min(rows / 2, threads * kBandsPerThread);
  inParallel(bands, [&](int i) { band(rows * i / bands, rows * (i + 1) / bands); });
}

}  // namespace compare

#endif  // FADEWELL_COMPARE_VIEW_POOL_H
