#include "compare/load.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "loader/private_dir.h"
#include "process/ending_signals.h"
#include "process/program.h"

namespace compare {
namespace {

std::once_flag started;

// The ending signals the loader handles; set by startLoader.
sigset_t handled;

void removeAtExit() { removePrivateDir(); }

// The private folder is there only while a load runs (a program killed
// outright between loads leaves nothing behind): made again for a load
// when none runs, removed when the last one ends. Only the main thread
// makes and removes it, so that the ending signals' handler, which runs
// there, never meets a folder half made; other threads load only while
// the main thread holds it, and just count.
std::atomic<int> loads{0};

// Decodes a checked file into `out`, telling `rows` how far it got; a
// failure before the first rows, or one the decoder did not tell, is told
// once it is over.
void decodeOne(int which, const PictureFile& file, Picture& out, std::string& error,
               const RowsArrived& rows) {
  if (!rows) {
    decodePicture(file, out, error);
    return;
  }
  bool failureTold = false;
  const bool ok = decodePicture(file, out, error, [&](const Picture& partial, int r) {
    failureTold = failureTold || r < 0;
    rows(which, partial, r);
  });
  if (!ok && !failureTold) rows(which, out, -1);
}

}  // namespace

bool noPicture(const std::string& path) { return path == "/dev/null"; }

bool holdFolder(std::string& error) {
  if (loads == 0 && !remakePrivateDir(error)) return false;
  ++loads;
  return true;
}

void releaseFolder() {
  if (loads.load() > 0 && --loads == 0) removePrivateDir();
}

void startLoader() {
  std::call_once(started, [] {
    handled = endingSignalsNotIgnored();
    handleEndingSignals(handled);
    const std::string dir = makePrivateDir("fadewell-compare-");
    std::atexit(removeAtExit);
    // libvips's own threads inherit the signals blocked.
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &handled, &before);
    std::string error;
    const bool ok = pictureLoaderPrepare(dir, error);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!ok) fail(error);
  });
}

bool loadPair(const std::string paths[2], Picture out[2], std::string& error,
              const RowsArrived& rows, const std::function<void()>& meanwhile) {
  if (noPicture(paths[0]) && noPicture(paths[1])) {
    error = "both pictures are /dev/null: there is nothing to compare";
    return false;
  }
  // What the files tell without decoding is told before libvips starts.
  PictureFile files[2];
  for (int n = 0; n < 2; ++n) {
    if (!noPicture(paths[n]) && !checkPictureOrStream(paths[n], files[n], error)) return false;
  }
  startLoader();
  if (!holdFolder(error)) return false;
  std::string errors[2];
  std::thread decoders[2];
  for (int n = 0; n < 2; ++n) {
    out[n] = Picture();
    if (noPicture(paths[n]) && rows) rows(n, out[n], 0);
  }
  for (int n = 0; n < 2; ++n) {
    if (noPicture(paths[n])) continue;
    decoders[n] =
        threadWithoutEndingSignals([&, n] { decodeOne(n, files[n], out[n], errors[n], rows); });
  }
  if (meanwhile) meanwhile();
  for (std::thread& t : decoders) {
    if (t.joinable()) t.join();
  }
  releaseFolder();
  for (const std::string& e : errors) {
    if (!e.empty()) {
      error = e;
      return false;
    }
  }
  return true;
}

bool loadOne(const std::string& path, Picture& out, std::string& error) {
  if (noPicture(path)) {
    out = Picture();
    return true;
  }
  if (isPictureStream(path)) {
    error = pictureName(path) + " is a stream, read once: it cannot be read again";
    return false;
  }
  PictureFile file;
  Picture fresh;
  if (!checkPicture(path, file, error) || !decodePicture(file, fresh, error)) return false;
  out = std::move(fresh);
  return true;
}

// ---------------------------------------------------------------- canvas rows as they arrive

namespace {

// How far each decoder has got, shared with the decoders' threads.
struct Arrivals {
  std::mutex mutex;
  std::condition_variable changed;
  bool known[2] = {};  // the size, and where the pixels go
  const unsigned char* rgb[2] = {};
  int width[2] = {}, height[2] = {};
  int rows[2] = {};  // rows final, from the top
  bool failed = false;
  bool reading = false;  // rows are being used, outside the lock
};

// A failure waits until the rows being used are done with: the decoder
// frees the picture's pixels once it returns.
void arrived(Arrivals& a, int which, const Picture& partial, int rows) {
  {
    std::unique_lock<std::mutex> lock(a.mutex);
    if (rows < 0) {
      a.failed = true;
      a.changed.wait(lock, [&] { return !a.reading; });
    } else {
      if (!a.known[which]) {
        a.known[which] = true;
        a.rgb[which] = partial.rgb.data();
        a.width[which] = partial.width;
        a.height[which] = partial.height;
      }
      a.rows[which] = rows;
    }
  }
  a.changed.notify_all();
}

// The canvas rows, from the top, that both pictures have delivered: a
// picture's rows are centred on the canvas, and white outside it.
int readyRows(const Arrivals& a, const Canvas& canvas) {
  int ready = canvas.height;
  for (int n = 0; n < 2; ++n) {
    const Grid& g = canvas.layer[n].level[0];
    if (a.rows[n] < g.height) ready = std::min(ready, g.y + a.rows[n]);
  }
  return ready;
}

// In the caller's thread while the decoders run: the canvas placed once
// both sizes are known, then each run of rows both pictures hold.
void follow(Arrivals& a, Canvas& canvas, const CanvasRows& rows) {
  std::unique_lock<std::mutex> lock(a.mutex);
  a.changed.wait(lock, [&] { return a.failed || (a.known[0] && a.known[1]); });
  if (a.failed) return;
  placePictures(canvas, a.rgb[0], a.width[0], a.height[0], a.rgb[1], a.width[1], a.height[1]);
  for (int done = 0; done < canvas.height;) {
    a.reading = false;
    a.changed.notify_all();
    a.changed.wait(lock, [&] { return a.failed || readyRows(a, canvas) > done; });
    if (a.failed) return;
    const int ready = readyRows(a, canvas);
    a.reading = true;
    lock.unlock();
    rows(done, ready);
    lock.lock();
    done = ready;
  }
  a.reading = false;
  a.changed.notify_all();
}

}  // namespace

bool loadPairRowByRow(const std::string paths[2], Picture out[2], Canvas& canvas,
                      std::string& error, const CanvasRows& rows,
                      const std::function<void()>& first) {
  Arrivals arrivals;
  return loadPair(
      paths, out, error,
      [&](int which, const Picture& partial, int r) { arrived(arrivals, which, partial, r); },
      [&] {
        if (first) first();
        follow(arrivals, canvas, rows);
      });
}

// The most a thread may yield to the others of its process and the system.
constexpr int kBackgroundNice = 19;

void startReducing(Reducing& reducing, Canvas& canvas, bool background) {
  const std::function<void()> work[] = {[&canvas] { buildReductions(canvas, 0); },
                                        [&canvas] { buildReductions(canvas, 1); },
                                        [&canvas] { buildLargestDifferences(canvas); }};
  for (const std::function<void()>& w : work) {
    try {
      reducing.threads.push_back(threadWithoutEndingSignals([w, background] {
        // A thread's own niceness (Linux): 0 names the calling thread.
        if (background) setpriority(PRIO_PROCESS, 0, kBackgroundNice);
        w();
      }));
    } catch (const std::system_error&) {
      w();
    }
  }
}

void awaitReducing(Reducing& reducing) {
  for (std::thread& t : reducing.threads) t.join();
  reducing.threads.clear();
}

}  // namespace compare
