// Saves a PNG of a running program's top-level window, found by its name.
// Usage: screenshot NAME OUT.png [drag FROM_X TO_X Y] [keys KEYS] [point X Y]
// Before it saves, it does what the words ask, in their order, through
// XTest and in window coordinates: drags the pointer, button held, from
// (FROM_X, Y) to (TO_X, Y); types each character of KEYS (unshifted ones:
// their keysyms are their Latin-1 codes); leaves the pointer at (X, Y).
// Without point the pointer ends outside the window, so nothing under it
// is lit.

#include <X11/extensions/XTest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/xwin.h"

namespace {

bool writePng(const char* path, const xwin::Pixels& px) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::perror(path);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(px.width), static_cast<png_uint_32>(px.height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < px.height; ++y) png_write_row(png, px.at(0, y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

void drag(Display* dpy, Window win, int fromX, int toX, int y) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, &rootX, &rootY, &child);
  const int screen = DefaultScreen(dpy);
  XTestFakeMotionEvent(dpy, screen, rootX + fromX, rootY + y, 0);
  XTestFakeButtonEvent(dpy, 1, True, 0);
  XSync(dpy, False);
  usleep(100000);
  for (int x = fromX; x != toX; x += toX > fromX ? 1 : -1) {
    XTestFakeMotionEvent(dpy, screen, rootX + x, rootY + y, 0);
    XSync(dpy, False);
    usleep(2000);
  }
  XTestFakeMotionEvent(dpy, screen, rootX + toX, rootY + y, 0);
  XTestFakeButtonEvent(dpy, 1, False, 0);
  XSync(dpy, False);
}

void point(Display* dpy, Window win, int x, int y) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rootX, rootY, 0);
  XSync(dpy, False);
}

// Keys go to the window under the pointer (there is no window manager), so
// the pointer is put inside the window first.
bool type(Display* dpy, Window win, const char* keys) {
  point(dpy, win, 1, 1);
  for (const char* k = keys; *k != '\0'; ++k) {
    const KeyCode code = XKeysymToKeycode(dpy, static_cast<unsigned char>(*k));
    if (code == 0) return false;
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    XSync(dpy, False);
    usleep(100000);
  }
  return true;
}

const char kUsage[] = "usage: %s NAME OUT.png [drag FROM_X TO_X Y] [keys KEYS] [point X Y]\n";

// The number of arguments each action word takes.
int arity(const char* word) {
  if (std::strcmp(word, "drag") == 0) return 3;
  if (std::strcmp(word, "keys") == 0) return 1;
  if (std::strcmp(word, "point") == 0) return 2;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = argc >= 3;
  for (int i = 3; ok && i < argc; i += 1 + arity(argv[i]))
    ok = arity(argv[i]) >= 0 && i + arity(argv[i]) < argc;
  if (!ok) {
    std::fprintf(stderr, kUsage, argv[0]);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "%s: cannot open the X display (is DISPLAY set?)\n", argv[0]);
    return 1;
  }
  Window win = 0;
  for (int tries = 0; tries < 100 && win == 0; ++tries) {  // up to ten seconds
    win = xwin::findByName(dpy, DefaultRootWindow(dpy), argv[1]);
    if (win == 0) usleep(100000);
  }
  if (win == 0) {
    std::fprintf(stderr, "%s: no window named \"%s\"\n", argv[0], argv[1]);
    return 1;
  }
  usleep(500000);  // let it draw its first frames
  bool pointed = false;
  for (int i = 3; i < argc; i += 1 + arity(argv[i])) {
    const char* const* a = argv + i + 1;
    if (std::strcmp(argv[i], "drag") == 0) {
      drag(dpy, win, std::atoi(a[0]), std::atoi(a[1]), std::atoi(a[2]));
    } else if (std::strcmp(argv[i], "keys") == 0) {
      if (!type(dpy, win, a[0])) {
        std::fprintf(stderr, "%s: no key for one of \"%s\"\n", argv[0], a[0]);
        return 1;
      }
    } else {
      point(dpy, win, std::atoi(a[0]), std::atoi(a[1]));
    }
    pointed = std::strcmp(argv[i], "point") == 0;
  }
  if (!pointed) {
    // Park the pointer outside the window so nothing shows lit.
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 0, 0, 0);
    XSync(dpy, False);
  }
  if (argc > 3) usleep(500000);
  xwin::Pixels px;
  if (!xwin::capture(dpy, win, px) || !writePng(argv[2], px)) {
    std::fprintf(stderr, "%s: could not save %s\n", argv[0], argv[2]);
    return 1;
  }
  XCloseDisplay(dpy);
  return 0;
}
