// fadewell-compare's reloading: both picture files watched for changes, and
// read again on a thread of their own while the window goes on showing the
// old pictures.
//
// Each file is watched through inotify on its folder, not on the file, so
// that a program that saves by writing a new file and renaming it over the
// old one is seen too. A file is read again once it has changed and then
// been quiet for kQuiet, or at once when asked (the `r` key). freeglut has
// no hook for a descriptor: a GLUT timer polls.
//
//   compare::watchFiles(app.watch, paths);
//   ... every 50 ms:
//   for (compare::Reload& r : compare::pollWatch(app.watch, Clock::now()))
//     compare::replacePicture(app.canvas, app.pictures, r.which, std::move(r.picture),
//                             app.differences, app.view, ...);
//   ... in the status bar:
//   compare::watchMessage(app.watch, Clock::now())

#ifndef FADEWELL_COMPARE_WATCH_H
#define FADEWELL_COMPARE_WATCH_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "compare/differences.h"
#include "compare/view.h"
#include "loader/picture.h"

namespace compare {

using WatchClock = std::chrono::steady_clock;

// How long a changed file must stay unchanged before it is read again.
constexpr std::chrono::milliseconds kQuiet{300};
// How long a failed read's line stays in the status bar.
constexpr std::chrono::seconds kMessageShown{5};

struct ReadJob;  // a read running on its thread

// A name in a watched folder that stands for one of the two files.
struct WatchedName {
  int folder = -1;  // inotify's watch descriptor
  std::string name;
};

struct WatchedSide {
  std::string path;                // as given; "" when not watched (/dev/null)
  bool stream = false;             // read once: never watched, `r` says it cannot be read again
  std::vector<WatchedName> names;  // its own, and its target's when a symlink
  bool due = false;                // to be read once `dueAt` has come
  bool asked = false;              // by the user: read even when the file is gone
  WatchClock::time_point dueAt{};
  std::shared_ptr<ReadJob> reading;  // the read running, if any
};

struct Watch {
  int fd = -1;  // the inotify descriptor; −1 when nothing is watched
  WatchedSide sides[2];
  std::string message;  // the last failed read's line, without the program's name
  WatchClock::time_point messageUntil{};
};

// A picture read again.
struct Reload {
  int which = 0;
  Picture picture;
};

// Starts watching both files' folders (a stream's none). A folder that
// cannot be watched gets one line on standard error; the program goes on
// without it.
void watchFiles(Watch& watch, const std::string paths[2]);

// Both files to be read again at once (or as soon as the read running ends).
inline void askReload(Watch& watch, WatchClock::time_point now) {
  for (WatchedSide& side : watch.sides) {
    if (side.path.empty()) continue;
    side.due = true;
    side.asked = true;
    side.dueAt = now;
  }
}

// Takes the folders' events, starts the reads that are due and collects
// the ones done: the pictures read, in the order of their sides. A read
// that fails leaves its side as it was; its line goes to standard error
// and, for kMessageShown, to watchMessage.
std::vector<Reload> pollWatch(Watch& watch, WatchClock::time_point now);

// The failed read's line while it is shown, else "".
inline std::string watchMessage(const Watch& watch, WatchClock::time_point now) {
  return now < watch.messageUntil ? watch.message : "";
}

// Puts `fresh` in place of picture `which`: the canvas placed again, both
// layers and the largest differences reduced again, `numbers` counted
// again, the frame's resampled pictures dropped, and the view kept for an
// area (or part) of this size: a fitted view fits the new canvas, a zoomed
// one keeps its zoom and the canvas point at the area's centre, as far as
// the bounds let it.
void replacePicture(Canvas& canvas, Picture pictures[2], int which, Picture&& fresh,
                    Differences& numbers, View& view, int areaWidth, int areaHeight, Frame& frame);

}  // namespace compare

#endif  // FADEWELL_COMPARE_WATCH_H
