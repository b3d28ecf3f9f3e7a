#include "compare/watch.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "compare/load.h"
#include "process/ending_signals.h"
#include "process/program.h"

namespace compare {

// A read on its thread. Owned by the thread and the watch together, so
// that a read still running when the program ends touches nothing freed.
struct ReadJob {
  std::string path;
  Picture picture;
  std::string error;
  bool ok = false;
  std::atomic<bool> done{false};
};

namespace {

// What a save may do to a file, seen on its folder: written in place, a
// new one moved over it or made anew, or the file taken away.
constexpr uint32_t kEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

// `path`'s folder and name: "." for a bare name.
void split(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

void say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", programName(), line.c_str()); }

// Watches the folder of `path` for its name.
void watchName(Watch& watch, WatchedSide& side, const std::string& path) {
  std::string folder, name;
  split(path, folder, name);
  const int wd = inotify_add_watch(watch.fd, folder.c_str(), kEvents | IN_ONLYDIR);
  // A folder that is not there holds no file: the loader says so.
  if (wd < 0 && errno != ENOENT && errno != ENOTDIR) {
    say("cannot watch the folder " + quotedName(folder) + " for changes: " + strerror(errno));
  }
  if (wd < 0) return;
  for (const WatchedName& n : side.names) {
    if (n.folder == wd && n.name == name) return;
  }
  side.names.push_back({wd, name});
}

// A symlink's target changes in a folder of its own, and the link may lead
// elsewhere by now.
void followLink(Watch& watch, WatchedSide& side) {
  char real[PATH_MAX];
  if (watch.fd >= 0 && !side.stream && realpath(side.path.c_str(), real) != nullptr)
    watchName(watch, side, real);
}

void markDue(WatchedSide& side, WatchClock::time_point at) {
  if (side.path.empty() || side.stream) return;
  side.due = true;
  side.dueAt = at;
}

// A file that is gone (removed, or renamed away and not yet back).
bool gone(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Every event waiting on the descriptor: a file changed is due once it has
// been quiet for kQuiet.
void takeEvents(Watch& watch, WatchClock::time_point now) {
  alignas(inotify_event) char buf[8192];
  for (;;) {
    const ssize_t n = read(watch.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      // Events were lost: either file may have changed.
      if ((e->mask & IN_Q_OVERFLOW) != 0) {
        for (WatchedSide& side : watch.sides) markDue(side, now + kQuiet);
        continue;
      }
      if (e->len == 0) continue;
      const std::string name = e->name;
      for (WatchedSide& side : watch.sides) {
        for (const WatchedName& w : side.names) {
          if (w.folder == e->wd && w.name == name) markDue(side, now + kQuiet);
        }
      }
    }
  }
}

void showFailure(Watch& watch, const std::string& error, WatchClock::time_point now) {
  say(error);
  watch.message = error;
  watch.messageUntil = now + kMessageShown;
}

void startRead(Watch& watch, WatchedSide& side, WatchClock::time_point now) {
  followLink(watch, side);
  auto job = std::make_shared<ReadJob>();
  job->path = side.path;
  std::string error;
  if (!holdFolder(error)) {
    showFailure(watch, error, now);
    return;
  }
  try {
    threadWithoutEndingSignals([job] {
      job->ok = loadOne(job->path, job->picture, job->error);
      job->done.store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error& e) {
    releaseFolder();
    showFailure(watch, "cannot read " + quotedName(side.path) + " again: " + e.what(), now);
    return;
  }
  side.reading = std::move(job);
}

}  // namespace

void watchFiles(Watch& watch, const std::string paths[2]) {
  for (int n = 0; n < 2; ++n) {
    watch.sides[n] = WatchedSide{};
    if (!noPicture(paths[n])) watch.sides[n].path = paths[n];
    watch.sides[n].stream = isPictureStream(paths[n]);
  }
  if (watch.sides[0].path.empty() && watch.sides[1].path.empty()) return;
  watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch.fd < 0) {
    say(std::string("cannot watch the pictures' files for changes: ") + strerror(errno));
    return;
  }
  for (WatchedSide& side : watch.sides) {
    if (side.path.empty() || side.stream) continue;
    watchName(watch, side, side.path);
    followLink(watch, side);
  }
}

std::vector<Reload> pollWatch(Watch& watch, WatchClock::time_point now) {
  if (watch.fd >= 0) takeEvents(watch, now);
  std::vector<Reload> done;
  for (int n = 0; n < 2; ++n) {
    WatchedSide& side = watch.sides[n];
    if (side.reading && side.reading->done.load(std::memory_order_acquire)) {
      const std::shared_ptr<ReadJob> job = std::move(side.reading);
      releaseFolder();
      if (job->ok) {
        done.push_back({n, std::move(job->picture)});
      } else {
        showFailure(watch, job->error, now);
      }
    }
    if (!side.due || side.reading || now < side.dueAt) continue;
    const bool asked = side.asked;
    side.due = false;
    side.asked = false;
    // Gone and not yet back: its return is the next change.
    if (!asked && gone(side.path)) continue;
    startRead(watch, side, now);
  }
  return done;
}

void replacePicture(Canvas& canvas, Picture pictures[2], int which, Picture&& fresh,
                    Differences& numbers, View& view, int areaWidth, int areaHeight, Frame& frame) {
  // The canvas point at the area's centre.
  const double x = (areaWidth / 2.0 - view.left) / view.zoom;
  const double y = (areaHeight / 2.0 - view.top) / view.zoom;
  pictures[which] = std::move(fresh);
  placePictures(canvas, pictures[0].rgb.data(), pictures[0].width, pictures[0].height,
                pictures[1].rgb.data(), pictures[1].width, pictures[1].height);
  // Reduced while this thread counts.
  Reducing reducing;
  startReducing(reducing, canvas, false);
  numbers = differencesOf(canvas);
  awaitReducing(reducing);
  if (areaWidth > 0 && areaHeight > 0) {
    if (view.fitted) {
      view = fittedView(canvas.width, canvas.height, areaWidth, areaHeight);
    } else {
      view.left = areaWidth / 2.0 - x * view.zoom;
      view.top = areaHeight / 2.0 - y * view.zoom;
      settle(view, canvas.width, canvas.height, areaWidth, areaHeight);
    }
  }
  frame.resampledWidth = -1;
  frame.resampledHeight = -1;
}

}  // namespace compare
