#include "compare/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace compare {
namespace {

// How long a window manager that says it answers a frame request is given
// to answer: openbox answers within milliseconds; one that does not cost
// no more than this at the start.
constexpr std::chrono::milliseconds kFrameAnswer(500);

// Errors of requests about windows that may be gone (a stale check window)
// are counted here, not fatal.
int errorsSeen = 0;
int countError(Display*, XErrorEvent*) {
  ++errorsSeen;
  return 0;
}

bool managerRuns(Display* d, Window root) {
  const std::vector<long> check = propertyItems(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.size() != 1) return false;
  XSync(d, False);
  const int before = errorsSeen;
  const std::vector<long> self =
      propertyItems(d, static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  XSync(d, False);
  return errorsSeen == before && self.size() == 1 && self[0] == check[0];
}

bool managerSupports(Display* d, Window root, const char* what) {
  const std::vector<long> supported = propertyItems(d, root, "_NET_SUPPORTED", XA_ATOM);
  const long atom = static_cast<long>(XInternAtom(d, what, False));
  return std::find(supported.begin(), supported.end(), atom) != supported.end();
}

// The current desktop's work area, within the screen; the screen where the
// window manager sets none.
Box workArea(Display* d, Window root, const Box& screen) {
  const std::vector<long> current = propertyItems(d, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  const std::vector<long> areas = propertyItems(d, root, "_NET_WORKAREA", XA_CARDINAL);
  const size_t desk = current.size() == 1 ? static_cast<size_t>(current[0]) : 0;
  if (desk >= areas.size() / 4) return screen;
  // CARDINALs are unsigned 32-bit; Xlib's longs carry them as they are.
  auto clampToScreen = [](long v, long low, long high) {
    return static_cast<int>(std::clamp(v, low, high));
  };
  const long x = areas[desk * 4], y = areas[desk * 4 + 1];
  const long right = x + areas[desk * 4 + 2], bottom = y + areas[desk * 4 + 3];
  Box work;
  work.x = clampToScreen(x, screen.x, screen.x + screen.width);
  work.y = clampToScreen(y, screen.y, screen.y + screen.height);
  work.width = clampToScreen(right, screen.x, screen.x + screen.width) - work.x;
  work.height = clampToScreen(bottom, screen.y, screen.y + screen.height) - work.y;
  return work.width > 0 && work.height > 0 ? work : screen;
}

bool readExtents(Display* d, Window w, FrameExtents& out) {
  const std::vector<long> e = propertyItems(d, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (e.size() != 4) return false;
  auto side = [](long v) { return static_cast<int>(std::clamp(v, 0L, 4096L)); };
  out = {side(e[0]), side(e[1]), side(e[2]), side(e[3])};
  return true;
}

// The frame the window manager would put around a window like the
// program's (which GLUT maps as it makes it, and gives no class): asked
// for an unmapped window of the same kind, answered on it as a property.
FrameExtents askFrame(Display* d, Window root) {
  FrameExtents frame;
  const Window probe = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, probe, PropertyChangeMask);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(d);
  const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  const auto until = std::chrono::steady_clock::now() + kFrameAnswer;
  bool answered = false;
  for (;;) {
    while (!answered && XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      answered = e.type == PropertyNotify && e.xproperty.window == probe &&
                 e.xproperty.atom == extents && readExtents(d, probe, frame);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (answered || left.count() <= 0) break;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
  XDestroyWindow(d, probe);
  return frame;
}

}  // namespace

std::vector<long> propertyItems(Display* d, Window w, const char* name, Atom type) {
  Atom gotType = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &gotType, &format,
                         &n, &after, &data) == Success &&
      data != nullptr) {
    if (gotType == type && format == 32) {
      const long* values = reinterpret_cast<const long*>(data);
      out.assign(values, values + n);
    }
    XFree(data);
  }
  return out;
}

// A window manager that follows the EWMH names a check window on the root
// window, and the check window names itself: a stale name from one that
// has gone names no window, or another.
bool askDesktop(const std::string& display, Desktop& out) {
  Display* d = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (d == nullptr) return false;
  const XErrorHandler before = XSetErrorHandler(countError);
  const Window root = DefaultRootWindow(d);
  out = bareScreen(DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
  out.work = workArea(d, root, out.screen);
  if (managerRuns(d, root) && managerSupports(d, root, "_NET_REQUEST_FRAME_EXTENTS")) {
    out.frame = askFrame(d, root);
  }
  XSync(d, False);
  XSetErrorHandler(before);
  XCloseDisplay(d);
  return true;
}

}  // namespace compare
