#include "compare/view/pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace compare {

int usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// Threads shared by every frame, started by the first frame that wants
// them and kept until the process ends: one per usable CPU but the
// caller's, which works too. Starting them for each frame cost more than
// some frames' work.
struct Pool {
  static constexpr int kMostThreads = 8;  // 13 were no faster here
  std::mutex serial;                      // one job at a time
  std::mutex mutex;                       // guards what follows
  std::condition_variable wake;           // bands to take, or stopping
  std::condition_variable done;           // the job's last band is finished
  const std::function<void(int)>* job = nullptr;
  int bands = 0, taken = 0, unfinished = 0;
  bool stopping = false;
  pid_t owner = getpid();  // a forked child has none of the threads
  std::vector<std::thread> threads;

  // The threads take no signal sent to the process (they inherit the mask
  // they are started with): a program's handlers run in its own threads.
  Pool() {
    sigset_t all, before;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
      sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const int n = std::min(usableCpus(), kMostThreads) - 1;
    try {
      for (int i = 0; i < n; ++i) threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads, or none: the caller does the rest.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
  }

  // Takes bands of the job until none is left; with `mutex` held.
  void takeBands(std::unique_lock<std::mutex>& lock) {
    while (job != nullptr && taken < bands) {
      const int band = taken++;
      const std::function<void(int)>& f = *job;
      lock.unlock();
      f(band);
      lock.lock();
      if (--unfinished == 0) done.notify_all();
    }
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      takeBands(lock);
      wake.wait(lock, [this] { return stopping || (job != nullptr && taken < bands); });
    }
  }

  // Runs f(0) … f(count − 1), on the pool's threads and the caller's.
  void run(int count, const std::function<void(int)>& f) {
    std::unique_lock<std::mutex> alone(serial, std::try_to_lock);
    if (!alone || threads.empty() || owner != getpid()) {
      for (int i = 0; i < count; ++i) f(i);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    job = &f;
    bands = count;
    taken = 0;
    unfinished = count;
    wake.notify_all();
    takeBands(lock);
    done.wait(lock, [this] { return unfinished == 0; });
    job = nullptr;
  }
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

void inParallel(int count, const std::function<void(int)>& job) { pool().run(count, job); }

int parallelThreads() { return static_cast<int>(pool().threads.size()) + 1; }

}  // namespace compare
