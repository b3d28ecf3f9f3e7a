// Dragging the viewer's knob from outside, through XTest, a pixel at a
// time, each step waited for until the picture shows its fraction: shared
// by drag_frames (for viewer_callgrind.sh) and frame_bench. The viewer runs
// at its default size with its pictures black (the first) and white (the
// second) at the pixel read here, so that every pixel of the knob's travel
// shows a grey of its own there.

#ifndef FADEWELL_BENCH_DRAG_H
#define FADEWELL_BENCH_DRAG_H

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>

#include "blend/blend.h"
#include "tools/xwin.h"

namespace drag {

using Clock = std::chrono::steady_clock;

constexpr int kSliderX = 10;  // the slider's left edge in the window
constexpr int kKnobX = 23;    // the knob's centre at fraction 0, in the slider
constexpr int kKnobY = 10;    // half-way down the 20-pixel strip
constexpr int kSpan = 187;    // knob positions past the first, in a 256-wide window
constexpr int kProbeX = 128;  // a picture pixel, window coordinates
constexpr int kProbeY = 148;

inline bool isGrey(const unsigned char* p, int grey) {
  return p[0] == grey && p[1] == grey && p[2] == grey;
}

// The grey the picture shows with the knob `offset` pixels along: the
// slider's own fraction, blended from black to white.
inline int greyAt(int offset) {
  const float t = static_cast<float>(static_cast<double>(offset) / kSpan);
  return blendByteInDouble(t, 0, 255);
}

// Until the probe pixel shows `grey`, read from the X server every `pause`
// microseconds (0: as fast as it answers); false after `seconds`.
inline bool waitForGrey(Display* dpy, Window win, int grey, int seconds, useconds_t pause) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    xwin::Pixels px;
    if (xwin::capture(dpy, win, px, kProbeX, kProbeY, 1, 1) && isGrey(px.at(0, 0), grey)) {
      return true;
    }
    if (pause > 0) usleep(pause);
  }
  return false;
}

// Until the window "Fadewell" is there and drawn whole once at fraction 0
// (the white left of the slider, the red-brown trough, the first picture);
// 0 after `seconds`.
inline Window waitForViewer(Display* dpy, int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  const Window root = DefaultRootWindow(dpy);
  while (Clock::now() < until) {
    const Window win = xwin::findByName(dpy, root, "Fadewell");
    xwin::Pixels px;
    if (win != 0 && xwin::capture(dpy, win, px) && px.width > kProbeX && px.height > kProbeY &&
        isGrey(px.at(kProbeX, kProbeY), greyAt(0)) && isGrey(px.at(kSliderX / 2, kKnobY), 255) &&
        px.at(kSliderX + kSpan / 2, kKnobY)[0] > px.at(kSliderX + kSpan / 2, kKnobY)[1]) {
      return win;
    }
    usleep(50000);
  }
  return 0;
}

// Presses on the knob at fraction 0; its place on the screen.
struct Knob {
  int x = 0;
  int y = 0;
};
inline Knob pressKnob(Display* dpy, Window win) {
  Knob knob;
  Window child = 0;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, &knob.x, &knob.y, &child);
  knob.x += kSliderX + kKnobX;
  knob.y += kKnobY;
  XTestFakeMotionEvent(dpy, -1, knob.x, knob.y, 0);
  XTestFakeButtonEvent(dpy, 1, True, 0);
  XFlush(dpy);
  return knob;
}

// Moves the pressed knob to `offset` pixels along.
inline void moveKnob(Display* dpy, const Knob& knob, int offset) {
  XTestFakeMotionEvent(dpy, -1, knob.x + offset, knob.y, 0);
  XFlush(dpy);
}

inline void releaseKnob(Display* dpy) {
  XTestFakeButtonEvent(dpy, 1, False, 0);
  XFlush(dpy);
}

}  // namespace drag

#endif
