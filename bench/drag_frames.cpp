// Drags the viewer's knob one pixel a frame through XTest, for
// bench/viewer_callgrind.sh:
//   drag_frames FRAMES
// Waits for the window "Fadewell" (of default size, with a black first
// picture and a white second one), presses on the knob, then FRAMES times
// moves the pointer one pixel right and waits until the picture shows the
// new fraction, so that every step is one redraw; then lets go. Waits are
// long, as the viewer may run under valgrind.

#include <cstdio>
#include <cstdlib>

#include "bench/drag.h"

int main(int argc, char** argv) {
  const int frames = argc == 2 ? std::atoi(argv[1]) : 0;
  if (frames < 1 || frames > drag::kSpan) {
    std::fprintf(stderr, "usage: drag_frames FRAMES (1 … %d)\n", drag::kSpan);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "drag_frames: cannot open the display\n");
    return 1;
  }
  const Window win = drag::waitForViewer(dpy, 600);  // 10 minutes
  if (win == 0) {
    std::fprintf(stderr, "drag_frames: no Fadewell window showing its first picture\n");
    return 1;
  }
  const drag::Knob knob = drag::pressKnob(dpy, win);
  int status = 0;
  for (int step = 1; step <= frames; ++step) {
    drag::moveKnob(dpy, knob, step);
    if (!drag::waitForGrey(dpy, win, drag::greyAt(step), 120, 5000)) {
      std::fprintf(stderr, "drag_frames: frame %d never showed\n", step);
      status = 1;
      break;
    }
  }
  drag::releaseKnob(dpy);
  XCloseDisplay(dpy);
  return status;
}
