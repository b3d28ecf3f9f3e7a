// Drags the viewer's knob one pixel a frame through XTest, for
// bench/viewer_callgrind.sh:
//   drag_frames FRAMES
// Waits for the window "Fadewell" (of default size, with a black first
// picture and a white second one), presses on the knob, then FRAMES times
// moves the pointer one pixel right and waits until the picture shows the
// new fraction, so that every step is one redraw; then lets go. Waits are
// long, as the viewer may run under valgrind.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "blend/blend.h"
#include "tools/xwin.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliderX = 10;  // the slider's left edge in the window
constexpr int kKnobX = 23;    // the knob's centre at fraction 0, in the slider
constexpr int kKnobY = 10;    // half-way down the 20-pixel strip
constexpr int kSpan = 187;    // knob positions past the first, in a 256-wide window
constexpr int kProbeX = 128;  // a picture pixel, window coordinates
constexpr int kProbeY = 148;

bool isGrey(const unsigned char* p, int grey) {
  return p[0] == grey && p[1] == grey && p[2] == grey;
}

// Until the picture shows `grey` (and, with `drawn`, the white left of the
// slider and the red-brown trough: the whole window has been drawn once).
bool waitFor(Display* dpy, Window win, int grey, int seconds, bool drawn = false) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    xwin::Pixels px;
    if (xwin::capture(dpy, win, px) && isGrey(px.at(kProbeX, kProbeY), grey) &&
        (!drawn ||
         (isGrey(px.at(kSliderX / 2, kKnobY), 255) &&
          px.at(kSliderX + kSpan / 2, kKnobY)[0] > px.at(kSliderX + kSpan / 2, kKnobY)[1]))) {
      return true;
    }
    usleep(5000);
  }
  return false;
}

// The grey the picture shows with the knob `offset` pixels along: the
// slider's own fraction, blended from black to white.
int greyAt(int offset) {
  const float t = static_cast<float>(static_cast<double>(offset) / kSpan);
  return blendByteInDouble(t, 0, 255);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc == 2 ? std::atoi(argv[1]) : 0;
  if (frames < 1 || frames > kSpan) {
    std::fprintf(stderr, "usage: drag_frames FRAMES (1 … %d)\n", kSpan);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "drag_frames: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(dpy);
  Window win = 0;
  for (int i = 0; i < 6000 && win == 0; ++i) {  // 10 minutes
    win = xwin::findByName(dpy, root, "Fadewell");
    if (win == 0) usleep(100000);
  }
  if (win == 0 || !waitFor(dpy, win, greyAt(0), 600, true)) {
    std::fprintf(stderr, "drag_frames: no Fadewell window showing its first picture\n");
    return 1;
  }
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(dpy, win, root, 0, 0, &x, &y, &child);
  x += kSliderX + kKnobX;
  y += kKnobY;
  XTestFakeMotionEvent(dpy, -1, x, y, 0);
  XTestFakeButtonEvent(dpy, 1, True, 0);
  XFlush(dpy);
  int status = 0;
  for (int step = 1; step <= frames; ++step) {
    XTestFakeMotionEvent(dpy, -1, x + step, y, 0);
    XFlush(dpy);
    if (!waitFor(dpy, win, greyAt(step), 120)) {
      std::fprintf(stderr, "drag_frames: frame %d never showed\n", step);
      status = 1;
      break;
    }
  }
  XTestFakeButtonEvent(dpy, 1, False, 0);
  XCloseDisplay(dpy);
  return status;
}
