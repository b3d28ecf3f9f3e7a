// Where fadewell-compare's first window goes: the room the desktop leaves
// (the window manager's work area, the frame it adds around a window) and
// the window's size and place in it.

#ifndef FADEWELL_COMPARE_DESKTOP_H
#define FADEWELL_COMPARE_DESKTOP_H

#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compare/options.h"

namespace compare {

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What a window manager adds on each side of a top window.
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

struct Desktop {
  Box screen;
  Box work;            // the current desktop's work area (_NET_WORKAREA), else the screen
  FrameExtents frame;  // _NET_FRAME_EXTENTS as the window manager answers; 0 without one
};

// A desktop that is only a screen of this size, as without a window manager.
inline Desktop bareScreen(int width, int height) {
  Desktop desktop;
  desktop.screen = {0, 0, width, height};
  desktop.work = desktop.screen;
  return desktop;
}

// Asks the X server `display` ("" for DISPLAY's) on a connection of its
// own, before any window is shown. The frame is asked for through an
// unmapped window of its own (_NET_REQUEST_FRAME_EXTENTS), only where a
// window manager says it answers that, and awaited for a bounded time.
// False if the server cannot be reached.
bool askDesktop(const std::string& display, Desktop& out);

// A property of 32-bit items (longs, as Xlib hands them) of type `type` on
// window `w`; empty if it is not there, or of another type.
std::vector<long> propertyItems(Display* d, Window w, const char* name, Atom type);

// How far in from the work area's corner the first window goes, where
// there is room.
constexpr int kFirstWindowInset = 150;

// The first window (its own pixels, without the frame) for a canvas that
// wants a window of `wantWidth` × `wantHeight` at 100 %: that size, cut to
// the work area less the frame where it is larger, placed so that the
// frame is inside the work area. A -geometry size or place wins over the
// computed one; a place from the right or bottom counts the frame in.
// (Here, not in desktop.cpp, as the benchmark opens the window without
// asking the desktop.)
inline Box firstWindow(const Desktop& desktop, const Geometry& geometry, int wantWidth,
                       int wantHeight) {
  const Box& work = desktop.work;
  const int frameWidth = desktop.frame.left + desktop.frame.right;
  const int frameHeight = desktop.frame.top + desktop.frame.bottom;
  Box w;
  if (geometry.sized) {
    w.width = geometry.width;
    w.height = geometry.height;
  } else {
    w.width = std::clamp(std::min(wantWidth, work.width - frameWidth), 1, kMaxWindowSide);
    w.height = std::clamp(std::min(wantHeight, work.height - frameHeight), 1, kMaxWindowSide);
  }
  // A place is that of the frame's top-left corner, as window managers
  // take it from a window of the default (north-west) gravity.
  const int outerWidth = w.width + frameWidth, outerHeight = w.height + frameHeight;
  if (geometry.placed) {
    const Box& s = desktop.screen;
    w.x = geometry.fromRight ? s.x + s.width + geometry.x - outerWidth : geometry.x;
    w.y = geometry.fromBottom ? s.y + s.height + geometry.y - outerHeight : geometry.y;
  } else {
    w.x = work.x + std::clamp(work.width - outerWidth, 0, kFirstWindowInset);
    w.y = work.y + std::clamp(work.height - outerHeight, 0, kFirstWindowInset);
  }
  return w;
}

}  // namespace compare

#endif  // FADEWELL_COMPARE_DESKTOP_H
