// Saves a PNG of a running program's top-level window, found by its name.
// Usage: screenshot NAME OUT.png [FROM_X TO_X Y]
// With the three numbers it first drags the pointer, button held, from
// (FROM_X, Y) to (TO_X, Y) in window coordinates, through XTest.

#include <X11/extensions/XTest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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
  // Park the pointer outside the window so the knob shows unlit.
  XTestFakeMotionEvent(dpy, screen, 0, 0, 0);
  XSync(dpy, False);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) {
    std::fprintf(stderr, "usage: %s NAME OUT.png [FROM_X TO_X Y]\n", argv[0]);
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
  if (argc == 6) {
    drag(dpy, win, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    usleep(500000);
  }
  xwin::Pixels px;
  if (!xwin::capture(dpy, win, px) || !writePng(argv[2], px)) {
    std::fprintf(stderr, "%s: could not save %s\n", argv[0], argv[2]);
    return 1;
  }
  XCloseDisplay(dpy);
  return 0;
}
