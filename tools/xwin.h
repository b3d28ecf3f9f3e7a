// Small X11 helpers shared by the screenshot tool and the tests: list a
// window's children, find a top-level window by name and read its pixels
// from the X server.

#ifndef FADEWELL_TOOLS_XWIN_H
#define FADEWELL_TOOLS_XWIN_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <vector>

namespace xwin {

// RGB pixels, top row first, as the X server holds them.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const {
    return &rgb[(static_cast<size_t>(y) * width + x) * 3];
  }
};

// X errors seen by countError, the handler an ErrorTrap installs.
inline int& errorCount() {
  static int count = 0;
  return count;
}
inline int countError(Display*, XErrorEvent*) {
  ++errorCount();
  return 0;
}

// Xlib's default error handler ends the process, e.g. on the BadWindow of a
// window that has just been destroyed. While a trap lives, errors are
// counted instead; ok() tells whether any arrived since it was made.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* dpy) : dpy_(dpy), old_(XSetErrorHandler(countError)) {
    // Errors of earlier requests are not this trap's.
    XSync(dpy_, False);
    start_ = errorCount();
  }
  ~ErrorTrap() {
    XSync(dpy_, False);
    XSetErrorHandler(old_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  bool ok() {
    XSync(dpy_, False);
    return errorCount() == start_;
  }

 private:
  Display* dpy_;
  XErrorHandler old_;
  int start_ = 0;
};

// The children of `win`, lowest in the stacking order first, in `out`;
// false if the server could not list them.
inline bool children(Display* dpy, Window win, std::vector<Window>& out) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  out.clear();
  if (!XQueryTree(dpy, win, &root, &parent, &kids, &n)) return false;
  if (kids != nullptr) {
    out.assign(kids, kids + n);
    XFree(kids);
  }
  return true;
}

namespace detail {
inline Window findByName(Display* dpy, Window root, const char* name) {
  char* got = nullptr;
  if (XFetchName(dpy, root, &got) && got != nullptr) {
    const bool match = std::strcmp(got, name) == 0;
    XFree(got);
    if (match) return root;
  }
  std::vector<Window> kids;
  if (!children(dpy, root, kids)) return 0;
  for (Window kid : kids) {
    const Window found = findByName(dpy, kid, name);
    if (found != 0) return found;
  }
  return 0;
}
}  // namespace detail

// Depth-first search below `root` for a window whose WM_NAME is `name`. A
// window that goes away during the search is passed over.
inline Window findByName(Display* dpy, Window root, const char* name) {
  ErrorTrap trap(dpy);
  return detail::findByName(dpy, root, name);
}

// Reads a rectangle of `win` (or all of it when width or height is 0).
inline bool capture(Display* dpy, Window win, Pixels& out, int x = 0, int y = 0, int width = 0,
                    int height = 0) {
  ErrorTrap trap(dpy);
  XWindowAttributes attr;
  if (!XGetWindowAttributes(dpy, win, &attr)) return false;
  if (width == 0 || height == 0) {
    width = attr.width;
    height = attr.height;
  }
  XImage* img = XGetImage(dpy, win, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (img == nullptr || !trap.ok()) {
    if (img != nullptr) XDestroyImage(img);
    return false;
  }
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(img, col, row);
      unsigned char* d = &out.rgb[(static_cast<size_t>(row) * width + col) * 3];
      d[0] = static_cast<unsigned char>((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
      d[1] = static_cast<unsigned char>((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
      d[2] = static_cast<unsigned char>((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
    }
  }
  XDestroyImage(img);
  return true;
}

}  // namespace xwin

#endif  // FADEWELL_TOOLS_XWIN_H
