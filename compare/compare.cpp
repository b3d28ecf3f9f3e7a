// fadewell-compare: two pictures of any size at full resolution, one canvas,
// a slider that fades, swipes or takes the difference between them, zoom
// and pan, and a readout of both pictures' values under the pointer.
//
// Defining FADEWELL_COMPARE_NO_MAIN before including this file leaves out
// `main`, so that a benchmark can reach the program's own drawing.

#define GL_GLEXT_PROTOTYPES
#include <GL/freeglut.h>  // glutLeaveMainLoop beside GLUT itself
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "compare/check.h"
#include "compare/desktop.h"
#include "compare/differences.h"
#include "compare/keys.h"
#include "compare/load.h"
#include "compare/options.h"
#include "compare/text.h"
#include "compare/view.h"
#include "compare/watch.h"
#include "loader/picture.h"
#include "loader/private_dir.h"
#include "trace/lines.h"

#define VORN_IMPLEMENTATION
#include "vorn/vorn.h"

namespace {

constexpr int kStrip = 20;      // height of the slider strip above the picture area
constexpr int kBar = 20;        // height of the status bar below it
constexpr int kMinWidth = 160;  // leaves the slider some travel
constexpr int kPanStep = 32;    // screen pixels an arrow key moves the view

// Everything the program keeps between events.
struct State {
  std::string names[2];  // the files' base names, for the title
  Picture pictures[2];
  compare::Canvas canvas;
  // Its reductions, built while the first frames that need none are drawn.
  compare::Reducing reducing;
  compare::View view;
  compare::Look look;
  compare::Frame frame;

  int window = 0;  // GLUT's ids of the top window and of the slider's
  int slider = 0;
  int areaWidth = 0;  // the picture area, below the strip and above the bar
  int areaHeight = 0;
  double tracedZoom = 0;  // the zoom last traced; 0 before the first frame

  // The pointer in the window's coordinates, while it is over the window
  // itself (not the slider).
  bool pointerIn = false;
  int pointerX = 0;
  int pointerY = 0;
  bool dragging = false;

  // The top window as Xlib knows it, for what GLUT does not set.
  Display* xDisplay = nullptr;
  Window xWindow = 0;
  std::string shownTitle;
  std::string shownBar;  // the bar's text in the last frame

  bool helpShown = false;  // the help panel is over the picture

  // Where the pictures differ, for every threshold (look.threshold is T),
  // the spots at T, and the one last gone to (-1: none yet).
  compare::Differences differences;
  std::vector<int> spots;
  int spot = -1;

  // Side by side: the first picture left, the second right, both in the
  // view, which is a part's (the left's); look.mode is the look it left.
  bool sideBySide = false;
  compare::Frame rightFrame;

  compare::Watch watch;  // both files, read again when they change
};

State app;

}  // namespace

// The name the shared loader's messages start with.
extern const char kProgramName[] = "fadewell-compare";

namespace {

// ---------------------------------------------------------------- loading

std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The title's name for a picture: /dev/null is none.
std::string titleName(const std::string& path) {
  return compare::noPicture(path) ? "(none)" : baseName(path);
}

// ---------------------------------------------------------------- readout

// The picture area of a window `height` pixels high.
int areaHeightOf(int height) { return std::max(height - kStrip - kBar, 0); }

bool overArea(int x, int y) {
  return x >= 0 && x < app.areaWidth && y >= kStrip && y < kStrip + app.areaHeight;
}

// ---------------------------------------------------------------- side by side

constexpr int kDivider = 2;  // columns of grey between the parts

// The width the view is for in an area this wide: side by side, the left
// part's; the right part, a column wider when the area is odd, shows the
// same view.
int viewWidthOf(int areaWidth) {
  return app.sideBySide ? std::max((areaWidth - kDivider) / 2, 0) : areaWidth;
}
int viewWidth() { return viewWidthOf(app.areaWidth); }

// Window column x in the coordinates of the part it is over, in `px`
// (the whole area but side by side); false over the divider. `right` says
// which part.
bool inPart(int x, int& px, bool& right) {
  const int left = viewWidth();
  right = app.sideBySide && x >= left;
  px = right ? x - left - kDivider : x;
  return px >= 0;
}

// The canvas pixel under the pointer; false when the pointer is not over
// the canvas.
bool pointedPixel(int& cx, int& cy) {
  int x = 0;
  bool right = false;
  return app.pointerIn && overArea(app.pointerX, app.pointerY) && inPart(app.pointerX, x, right) &&
         compare::canvasPixel(app.view, app.canvas.width, app.canvas.height, x,
                              app.pointerY - kStrip, cx, cy);
}

// Picture `which`'s value at canvas pixel (cx, cy) as #rrggbb, or
// "outside" in the white around it, which is no pixel of it.
std::string valueAt(int which, int cx, int cy) {
  const compare::Grid& g = app.canvas.layer[which].level[0];
  if (cx < g.x || cy < g.y || cx >= g.x + g.width || cy >= g.y + g.height) return "outside";
  const unsigned char* p = compare::pixelAt(app.canvas, which, cx, cy);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", p[0], p[1], p[2]);
  return buf;
}

std::string place(int cx, int cy) {
  return "(" + std::to_string(cx) + ", " + std::to_string(cy) + ")";
}

// ---------------------------------------------------------------- title

const char* const kDot = " \xC2\xB7 ";       // U+00B7 between the names
const char* const kDash = " \xE2\x80\x94 ";  // U+2014 between the parts
const char* const kTimes = "\xC3\x97";       // U+00D7 before the factor

std::string marksText() { return "marks > " + std::to_string(app.look.threshold); }

std::string title() {
  std::string t = compare::titleText(app.names[0]) + kDot + compare::titleText(app.names[1]) +
                  kDash + "Fadewell";
  if (app.sideBySide) {
    // no look of the two in one
  } else if (app.look.mode == compare::Mode::kDifference) {
    t += kDash + std::string("difference ") + kTimes + std::to_string(app.look.factor);
  } else if (app.look.mode == compare::Mode::kMarks) {
    t += kDash + marksText();
  }
  int cx = 0, cy = 0;
  if (pointedPixel(cx, cy)) {
    t += kDash + place(cx, cy) + " " + valueAt(0, cx, cy) + " / " + valueAt(1, cx, cy);
  }
  return t;
}

// freeglut sets WM_NAME only, from bytes it takes as Latin-1; window
// managers read the UTF-8 of _NET_WM_NAME first.
void showTitle() {
  const std::string t = title();
  if (t == app.shownTitle) return;
  app.shownTitle = t;
  const int current = glutGetWindow();
  glutSetWindow(app.window);
  glutSetWindowTitle(compare::latin1(t).c_str());
  if (app.xDisplay != nullptr && app.xWindow != 0) {
    XChangeProperty(app.xDisplay, app.xWindow, XInternAtom(app.xDisplay, "_NET_WM_NAME", False),
                    XInternAtom(app.xDisplay, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
    // Taken by the server before any line traced after it (a round trip,
    // not just a flush): a reader of the trace then finds the title it
    // follows.
    XSync(app.xDisplay, False);
  }
  if (current != 0) glutSetWindow(current);
}

// ---------------------------------------------------------------- status bar

// A whole percentage of `fraction`.
std::string percentOf(double fraction) {
  return std::to_string(static_cast<int>(std::lround(fraction * 100))) + " %";
}

std::string modeText() {
  if (app.sideBySide) return "side by side";
  switch (app.look.mode) {
    case compare::Mode::kFade:
      return "fade " + percentOf(app.look.t);
    case compare::Mode::kSwipe:
      return "swipe " + percentOf(app.look.t);
    case compare::Mode::kDifference:
      return std::string("difference ") + kTimes + std::to_string(app.look.factor);
    case compare::Mode::kMarks:
      return marksText();
    case compare::Mode::kFirst:
    case compare::Mode::kSecond:
      break;
  }
  return "";
}

// How many pixels differ at T, or that none does at any.
std::string differText() {
  if (app.differences.largest == 0) return "identical";
  return std::to_string(compare::differingPixels(app.differences, app.look.threshold)) + " differ";
}

// The wheel's zooms exactly ("zoom 12.5 %"), a fit to a whole percentage
// ("fit 34 %"), or to two digits below 1 %.
std::string zoomText() {
  const double p = app.view.zoom * 100;
  char buf[32];
  if (!app.view.fitted) {
    std::snprintf(buf, sizeof buf, "zoom %g %%", p);
  } else if (p >= 1) {
    std::snprintf(buf, sizeof buf, "fit %.0f %%", p);
  } else {
    std::snprintf(buf, sizeof buf, "fit %.2g %%", p);
  }
  return buf;
}

// UTF-8 `text` with spaces up to `width` characters and at least two
// after it.
std::string padded(std::string text, size_t width) {
  const size_t characters = static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  text.append(std::max(width, characters + 2) - characters, ' ');
  return text;
}

// The mode, how many pixels differ, the zoom and the readout, in columns
// that stay put while their values change (but for the longest:
// "difference ×16", "zoom 1.5625 %").
std::string barText() {
  std::string t = padded(modeText(), 12) + padded(differText(), 12) + padded(zoomText(), 12);
  // A failed reload's line stands in for the readout a while.
  const std::string trouble = compare::watchMessage(app.watch, compare::WatchClock::now());
  if (!trouble.empty()) return t + trouble;
  int cx = 0, cy = 0;
  if (pointedPixel(cx, cy)) {
    t += place(cx, cy) + "  " + valueAt(0, cx, cy) + "  " + valueAt(1, cx, cy);
  }
  return t;
}

// The title and the bar follow the pointer and the state: the window is
// drawn again when the bar's text changes.
void showReadout() {
  showTitle();
  if (barText() != app.shownBar) glutPostWindowRedisplay(app.window);
}

// ---------------------------------------------------------------- drawing

struct Colour {
  unsigned char r, g, b;
};
// The white the strip shows beside the slider, also the bar's and the
// help panel's ground.
constexpr Colour kLight{255, 255, 255};
constexpr Colour kInk{0x20, 0x20, 0x20};
constexpr Colour kAreaGrey{compare::kGrey, compare::kGrey, compare::kGrey};

void* const kFont = GLUT_BITMAP_8_BY_13;
constexpr int kCharWidth = 8;
constexpr int kGlyphTop = 10;    // rows above the baseline a glyph may fill
constexpr int kBaseline = 5;     // in the bar, from its bottom: a glyph fills 3 … 15
constexpr int kTextLeft = 4;     // the bar's text from the window's left edge
constexpr int kLineHeight = 15;  // the help panel's lines
constexpr int kPanelMargin = 8;

// A rectangle in GL's window coordinates, from the bottom-left corner.
struct GlRect {
  int x, y, width, height;
};

GlRect overlap(const GlRect& a, const GlRect& b) {
  const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int top = std::min(a.y + a.height, b.y + b.height);
  return {x, y, std::max(right - x, 0), std::max(top - y, 0)};
}

// A scissored clear: exact on every rasteriser.
void fill(const GlRect& b, Colour c) {
  if (b.width <= 0 || b.height <= 0) return;
  glEnable(GL_SCISSOR_TEST);
  glScissor(b.x, b.y, b.width, b.height);
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// UTF-8 `text` from (x, baseline) in GLUT's Latin-1 bitmap font, each
// character whole or not at all: the characters that would cross `clip`'s
// right edge are left out, and nothing is drawn outside it.
void drawText(const std::string& text, int x, int baseline, const GlRect& clip, Colour c) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(clip.x, clip.y, std::max(clip.width, 0), std::max(clip.height, 0));
  glColor3ub(c.r, c.g, c.b);
  glWindowPos2i(x, baseline);
  for (const char ch : compare::latin1(text)) {
    if (x + kCharWidth > clip.x + clip.width) break;
    glutBitmapCharacter(kFont, static_cast<unsigned char>(ch));
    x += kCharWidth;
  }
  glDisable(GL_SCISSOR_TEST);
}

void drawFrame(const compare::Frame& f, int x) {
  if (f.width <= 0 || f.height <= 0) return;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glWindowPos2i(x, kBar);
  glDrawPixels(f.width, f.height, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
}

// Where a part shows canvas pixel (cx, cy): at a zoom above 1 the middle
// of its square (right of and below the middle when the side is even).
void partPlace(int cx, int cy, int& x, int& y) {
  x = static_cast<int>(std::floor(app.view.left + (cx + 0.5) * app.view.zoom));
  y = static_cast<int>(std::floor(app.view.top + (cy + 0.5) * app.view.zoom));
}

// A magenta cross of two 9-pixel lines centred on frame pixel (x, y),
// y from the top, cut by the frame's edges.
void drawCross(compare::Frame& f, int x, int y) {
  auto dot = [&f](int u, int v) {
    if (u < 0 || v < 0 || u >= f.width || v >= f.height) return;
    std::memcpy(&f.rgb[(static_cast<size_t>(f.height - 1 - v) * f.width + u) * 3],
                compare::kMagenta, 3);
  };
  for (int d = -4; d <= 4; ++d) {
    dot(x + d, y);
    dot(x, y + d);
  }
}

// The canvas's reductions are in place when the view needs them.
void reductionsFor(const compare::View& view) {
  if (compare::readsKeptLevels(view)) compare::awaitReducing(app.reducing);
}

// Each part shows one picture in the same view, the grey of the ground
// between them; the pixel under the pointer in one is crossed in the other.
void drawSides() {
  reductionsFor(app.view);
  const int left = viewWidth(), right = app.areaWidth - left - kDivider;
  compare::Look look = app.look;
  look.mode = compare::Mode::kFirst;
  compare::render(app.canvas, app.view, look, left, app.areaHeight, app.frame);
  look.mode = compare::Mode::kSecond;
  compare::render(app.canvas, app.view, look, right, app.areaHeight, app.rightFrame);
  int cx = 0, cy = 0, x = 0;
  bool onRight = false;
  if (pointedPixel(cx, cy) && inPart(app.pointerX, x, onRight)) {
    int sx = 0, sy = 0;
    partPlace(cx, cy, sx, sy);
    drawCross(onRight ? app.frame : app.rightFrame, sx, sy);
  }
  drawFrame(app.frame, 0);
  drawFrame(app.rightFrame, left + kDivider);
}

// The picture area's pixels, computed for this view, above the bar.
void drawArea() {
  if (app.sideBySide) {
    drawSides();
    return;
  }
  reductionsFor(app.view);
  compare::render(app.canvas, app.view, app.look, app.areaWidth, app.areaHeight, app.frame);
  if (app.frame.width <= 0 || app.frame.height <= 0) return;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glWindowPos2i(0, kBar);
  glDrawPixels(app.frame.width, app.frame.height, GL_RGB, GL_UNSIGNED_BYTE, app.frame.rgb.data());
}

// The strip's ground, seen beside the slider (and all along it while the
// help panel hides the slider).
void drawStrip(int width, int height) { fill({0, height - kStrip, width, kStrip}, kLight); }

void drawBar(int width) {
  const GlRect bar{0, 0, width, kBar};
  fill(bar, kLight);
  app.shownBar = barText();
  drawText(app.shownBar, kTextLeft, kBaseline, bar, kInk);
}

// One line of the help panel per key, the keys in a column of their own.
std::vector<std::string> helpLines() {
  std::vector<std::string> lines = {"fadewell-compare: keys", ""};
  for (const compare::KeyUse& k : compare::kKeys) lines.push_back(padded(k.keys, 8) + k.does);
  return lines;
}

// The panel centred over the picture area, dark text on light inside a
// dark line; what does not fit into the area is cut.
void drawHelp() {
  const std::vector<std::string> lines = helpLines();
  size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  const int width = static_cast<int>(longest) * kCharWidth + 2 * kPanelMargin;
  const int height = static_cast<int>(lines.size()) * kLineHeight + 2 * kPanelMargin;
  const GlRect area{0, kBar, app.areaWidth, app.areaHeight};
  const int left = std::max((app.areaWidth - width) / 2, 0);
  const int top = area.y + area.height - std::max((app.areaHeight - height) / 2, 0);
  const GlRect panel{left, top - height, width, height};
  fill(overlap(panel, area), kInk);
  fill(overlap({panel.x + 1, panel.y + 1, width - 2, height - 2}, area), kLight);
  int baseline = top - kPanelMargin - kGlyphTop - 1;
  for (const std::string& l : lines) {
    drawText(l, left + kPanelMargin, baseline, overlap(panel, area), kInk);
    baseline -= kLineHeight;
  }
}

// Traced once drawn, so that the first one also says the picture is up;
// the numbers follow it, in the same write, so that no reader sees the
// first line without them.
void traceZoom() {
  if (app.view.zoom == app.tracedZoom) return;
  const bool first = app.tracedZoom == 0;
  app.tracedZoom = app.view.zoom;
  char zoom[64];
  std::snprintf(zoom, sizeof zoom, "zoom %g\n", app.view.zoom);
  std::string lines = zoom;
  if (first) lines += compare::differencesLine(app.differences, app.look.threshold) + "\n";
  traceTogether(lines);
}

void display() {
  const int width = glutGet(GLUT_WINDOW_WIDTH);
  const int height = glutGet(GLUT_WINDOW_HEIGHT);
  glViewport(0, 0, width, height);
  fill({0, 0, width, height}, kAreaGrey);
  drawArea();
  drawStrip(width, height);
  drawBar(width);
  if (app.helpShown) drawHelp();
  vornSwapBuffers();
  traceZoom();
}

void redraw() { glutPostWindowRedisplay(app.window); }

void changeView(const compare::View& v) {
  app.view = v;
  showTitle();
  redraw();
}

// The window's X background is the area's grey, so that what a resize
// exposes is grey until the next frame, never white.
void greyBackground() {
  XWindowAttributes a;
  if (app.xDisplay == nullptr || !XGetWindowAttributes(app.xDisplay, app.xWindow, &a)) return;
  XColor grey{};
  grey.red = grey.green = grey.blue = compare::kGrey * 257;
  grey.flags = DoRed | DoGreen | DoBlue;
  if (XAllocColor(app.xDisplay, a.colormap, &grey)) {
    XSetWindowBackground(app.xDisplay, app.xWindow, grey.pixel);
  }
}

// ---------------------------------------------------------------- help

// The slider hides while the panel shows, so that every key, click and
// wheel step reaches the window and only hides the panel.
void showHelp() {
  if (app.helpShown || app.slider == 0) return;
  app.helpShown = true;
  glutSetWindow(app.slider);
  glutHideWindow();
  // GLUT would unmap the slider only after drawing the window's next frame
  // (it goes through a window before its subwindows): unmapped now, so that
  // no click lands on it once the panel shows.
  if (app.xDisplay != nullptr) XUnmapWindow(app.xDisplay, glXGetCurrentDrawable());
  glutSetWindow(app.window);
  redraw();
}

// Hides the panel; false when it was not shown.
bool hideHelp() {
  if (!app.helpShown) return false;
  app.helpShown = false;
  glutSetWindow(app.slider);
  glutShowWindow();
  glutSetWindow(app.window);
  redraw();
  return true;
}

// ---------------------------------------------------------------- differences

// The steps of ] and [.
constexpr int kThresholds[] = {0, 1, 2, 4, 8, 16, 32, 64, 128};

void traceDifferences(const std::string& before) {
  const std::string lines =
      before + compare::differencesLine(app.differences, app.look.threshold) + "\n";
  traceTogether(lines);
}

// The spots at T, once the numbers or T changed. The spot last gone to
// stays the current one while its tile is still a spot; else n and p start
// again from the ends.
void findSpots() {
  const int count = static_cast<int>(app.spots.size());
  const int tile = app.spot >= 0 && app.spot < count ? app.spots[app.spot] : -1;
  app.spots = compare::spotTiles(app.differences, app.look.threshold);
  const auto at = std::find(app.spots.begin(), app.spots.end(), tile);
  app.spot = tile >= 0 && at != app.spots.end() ? static_cast<int>(at - app.spots.begin()) : -1;
}

// ] (direction 1) and [: T to the next step above or below it.
void stepThreshold(int direction) {
  int t = -1;
  for (const int step : kThresholds) {
    if (direction > 0 && step > app.look.threshold) {
      t = step;
      break;
    }
    if (direction < 0 && step < app.look.threshold) t = step;
  }
  if (t < 0) return;
  app.look.threshold = t;
  findSpots();
  traceDifferences("threshold " + std::to_string(t) + "\n");
  showTitle();
  redraw();
}

// n (direction 1) and p: the next or previous spot, round the ends, at
// 100 % if the zoom was below, its first differing pixel at the area's
// centre pixel as far as the view may go.
void goToSpot(int direction) {
  const int count = static_cast<int>(app.spots.size());
  if (count == 0) {
    std::printf("spot none\n");
    return;
  }
  if (app.spot < 0) {
    app.spot = direction > 0 ? 0 : count - 1;
  } else {
    app.spot = (app.spot + direction + count) % count;
  }
  int x = 0, y = 0;
  compare::firstDifferingIn(app.canvas, app.differences, app.spots[app.spot], app.look.threshold, x,
                            y);
  compare::View v = app.view;
  if (v.zoom < 1) {
    v.zoom = 1;
    v.fitted = false;
  }
  const int width = viewWidth();
  v.left = width / 2 + 0.5 - (x + 0.5) * v.zoom;
  v.top = app.areaHeight / 2 + 0.5 - (y + 0.5) * v.zoom;
  compare::settle(v, app.canvas.width, app.canvas.height, width, app.areaHeight);
  std::printf("spot %d of %d at (%d, %d)\n", app.spot + 1, count, x, y);
  changeView(v);
}

// The view carried from an area `before` wide to one `after` wide: a
// fitted one fits again, a zoomed one keeps the canvas point at the centre.
void carryView(int before, int after) {
  if (before <= 0 || after <= 0 || app.areaHeight <= 0) return;
  app.view = compare::resized(app.view, app.canvas.width, app.canvas.height, before, app.areaHeight,
                              after, app.areaHeight);
}

void showSideBySide() {
  if (app.sideBySide) return;
  const int before = viewWidth();
  app.sideBySide = true;
  carryView(before, viewWidth());
  std::printf("mode side by side\n");
  showTitle();
  redraw();
}

// Back to one area, in the look side by side was entered from.
void leaveSideBySide() {
  const int before = viewWidth();
  app.sideBySide = false;
  carryView(before, viewWidth());
}

// ---------------------------------------------------------------- input

// Side by side is left for any look, its own of before too.
void setMode(compare::Mode mode) {
  if (mode == app.look.mode && !app.sideBySide) return;
  if (app.sideBySide) leaveSideBySide();
  app.look.mode = mode;
  if (mode == compare::Mode::kFade) std::printf("mode fade\n");
  if (mode == compare::Mode::kSwipe) std::printf("mode swipe\n");
  if (mode == compare::Mode::kDifference) std::printf("mode difference %d\n", app.look.factor);
  if (mode == compare::Mode::kMarks) std::printf("mode marks\n");
  showTitle();
  redraw();
}

void stepFactor(int direction) {
  if (app.look.mode != compare::Mode::kDifference || app.sideBySide) return;
  const int factor = direction > 0 ? app.look.factor * 2 : app.look.factor / 2;
  if (factor < 1 || factor > 16) return;
  app.look.factor = factor;
  std::printf("mode difference %d\n", factor);
  showTitle();
  redraw();
}

// To the end of the slider t is farther from, the knob with it; from a
// look the slider does not change, to fade (side by side stays).
void flip() {
  const compare::Mode mode = app.look.mode;
  if (!app.sideBySide && (mode == compare::Mode::kDifference || mode == compare::Mode::kMarks)) {
    setMode(compare::Mode::kFade);
  }
  app.look.t = app.look.t < 0.5f ? 1.0f : 0.0f;
  vornSetFraction(app.slider, app.look.t);
  std::printf(app.look.t == 1.0f ? "flip second\n" : "flip first\n");
  redraw();
}

// Zooms to `zoom` around the pointer's pixel, or the area's centre when
// the pointer is not over the picture (side by side: the part's).
void zoomTo(double zoom, bool atPointer) {
  double x = viewWidth() / 2.0, y = app.areaHeight / 2.0;
  int px = 0;
  bool right = false;
  if (atPointer && inPart(app.pointerX, px, right)) {
    x = px + 0.5;
    y = app.pointerY - kStrip + 0.5;
  }
  changeView(compare::zoomedAt(app.view, zoom, x, y, app.canvas.width, app.canvas.height,
                               viewWidth(), app.areaHeight));
}

void pan(int dx, int dy) {
  compare::View v = app.view;
  v.left += dx;
  v.top += dy;
  compare::settle(v, app.canvas.width, app.canvas.height, viewWidth(), app.areaHeight);
  changeView(v);
}

// Ends the program as closing its window does, with status 0.
void quit() { glutLeaveMainLoop(); }

// The same over the picture and over the slider, whose window takes the
// keys while the pointer is over it. With the help panel shown, a key
// only hides it.
void keyboard(unsigned char key, int x, int y) {
  if (hideHelp()) return;
  const bool onPicture = glutGetWindow() == app.window && overArea(x, y);
  if (onPicture) {
    app.pointerX = x;
    app.pointerY = y;
  }
  switch (key) {
    case 'f':
      setMode(compare::Mode::kFade);
      break;
    case 's':
      setMode(compare::Mode::kSwipe);
      break;
    case 'd':
      setMode(compare::Mode::kDifference);
      break;
    case '+':
    case '=':
      stepFactor(1);
      break;
    case '-':
      stepFactor(-1);
      break;
    case '\t':
      flip();
      break;
    case '1':
      zoomTo(1, onPicture);
      break;
    case '0':
      changeView(
          compare::fittedView(app.canvas.width, app.canvas.height, viewWidth(), app.areaHeight));
      break;
    case 'm':
      setMode(compare::Mode::kMarks);
      break;
    case ']':
    case '[':
      stepThreshold(key == ']' ? 1 : -1);
      break;
    case 'n':
    case 'p':
      goToSpot(key == 'n' ? 1 : -1);
      break;
    case 'b':
      showSideBySide();
      break;
    case 'r':
      compare::askReload(app.watch, compare::WatchClock::now());
      break;
    case '?':
      showHelp();
      break;
    case 'q':
    case 'Q':
    case 27:  // Escape
      quit();
      break;
    default:
      break;
  }
}

// freeglut reports Shift, Ctrl, Alt and the like as keys of their own; they
// are no "next key" for the help panel (Shift comes before every '?').
bool modifier(int key) {
  return key == GLUT_KEY_NUM_LOCK || (key >= GLUT_KEY_SHIFT_L && key <= GLUT_KEY_SUPER_R);
}

// F1 shows the help; arrows over the picture move the view (over the
// slider they are its own).
void special(int key, int x, int y) {
  if (modifier(key) || hideHelp()) return;
  if (key == GLUT_KEY_F1) {
    showHelp();
    return;
  }
  if (!overArea(x, y)) return;
  switch (key) {
    case GLUT_KEY_LEFT:
      pan(kPanStep, 0);
      break;
    case GLUT_KEY_RIGHT:
      pan(-kPanStep, 0);
      break;
    case GLUT_KEY_UP:
      pan(0, kPanStep);
      break;
    case GLUT_KEY_DOWN:
      pan(0, -kPanStep);
      break;
    default:
      break;
  }
}

// Over the slider its special keys are the toolkit's, which passes F1 by:
// there F1 shows the help as it is let go. (With the panel shown the
// slider is hidden, so this never meets a shown panel.)
void sliderKeyUp(int key, int, int) {
  if (key == GLUT_KEY_F1) showHelp();
}

// With the help panel shown, a press of any button (the wheel too) only
// hides it.
void mouse(int button, int state, int x, int y) {
  app.pointerIn = true;
  if (state == GLUT_UP) {
    if (button == GLUT_LEFT_BUTTON) app.dragging = false;
    return;
  }
  if (hideHelp()) return;
  app.pointerX = x;
  app.pointerY = y;
  if (!overArea(x, y)) return;
  if (button == GLUT_LEFT_BUTTON) app.dragging = true;
  // The wheel: buttons 3 (away from the user, in) and 4 (out).
  if (button == 3 || button == 4) {
    zoomTo(compare::zoomStep(app.view.zoom, button == 3 ? 1 : -1), true);
  }
}

void motion(int x, int y) {
  const int dx = x - app.pointerX, dy = y - app.pointerY;
  app.pointerX = x;
  app.pointerY = y;
  if (app.dragging && (dx != 0 || dy != 0)) {
    pan(dx, dy);
  } else {
    showReadout();
  }
}

void passive(int x, int y) {
  app.pointerIn = true;
  app.pointerX = x;
  app.pointerY = y;
  showReadout();
}

void entry(int state) {
  app.pointerIn = state == GLUT_ENTERED;
  showReadout();
}

void reshape(int width, int height) {
  vornReshape(width, height);
  const int w = std::max(width, 0), h = areaHeightOf(height);
  // Side by side the view is a part's.
  const int before = viewWidthOf(app.areaWidth), after = viewWidthOf(w);
  if (after > 0 && h > 0) {
    compare::View v = before > 0 && app.areaHeight > 0
                          ? compare::resized(app.view, app.canvas.width, app.canvas.height, before,
                                             app.areaHeight, after, h)
                          : compare::fittedView(app.canvas.width, app.canvas.height, after, h);
    v.fitted = app.view.fitted;
    app.view = v;
  }
  app.areaWidth = w;
  app.areaHeight = h;
  showTitle();
  redraw();
}

void sliderMoved(float value) {
  app.look.t = value;
  std::printf("slider %f\n", static_cast<double>(value));
  redraw();
}

// ---------------------------------------------------------------- reload

constexpr int kWatchEvery = 50;  // ms between looks at the files' folders

// Picture `which` read again: on the canvas, in its numbers and the view.
void reloaded(int which, Picture& fresh) {
  compare::awaitReducing(app.reducing);
  compare::replacePicture(app.canvas, app.pictures, which, std::move(fresh), app.differences,
                          app.view, viewWidth(), app.areaHeight, app.frame);
  app.rightFrame.resampledWidth = -1;  // side by side's other part
  findSpots();
  traceDifferences(which == 0 ? "reload first\n" : "reload second\n");
  showTitle();
  redraw();
}

void lookAtFiles(int) {
  for (compare::Reload& r : compare::pollWatch(app.watch, compare::WatchClock::now())) {
    reloaded(r.which, r.picture);
  }
  showReadout();  // a failed read's line comes and goes in the bar
  glutTimerFunc(kWatchEvery, lookAtFiles, 0);
}

// ---------------------------------------------------------------- start

// Places the pictures on the canvas and starts reducing them, which goes
// on while `meanwhile` runs and the first frames are drawn; the program
// ends only once it is done.
template <typename F>
void prepareCanvas(F meanwhile) {
  compare::placePictures(app.canvas, app.pictures[0].rgb.data(), app.pictures[0].width,
                         app.pictures[0].height, app.pictures[1].rgb.data(), app.pictures[1].width,
                         app.pictures[1].height);
  compare::startReducing(app.reducing, app.canvas, true);
  static bool awaitedAtExit = false;
  if (!awaitedAtExit) {
    awaitedAtExit = true;
    std::atexit([] { compare::awaitReducing(app.reducing); });
  }
  meanwhile();
  findSpots();
}

// The top window, width × height at (x, y), current once made. It is
// named as it will be from the start: a reader of its name never finds a
// name it is about to lose.
void createWindow(int width, int height, int x, int y) {
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(width, height);
  glutInitWindowPosition(x, y);
  app.window = glutCreateWindow(compare::latin1(title()).c_str());
  app.xDisplay = glXGetCurrentDisplay();
  app.xWindow = glXGetCurrentDrawable();
  greyBackground();
  showTitle();
}

// The view of a window this size: the canvas fitted into it, or at 100 %.
void firstView(int width, int height, bool fitted) {
  app.areaWidth = width;
  app.areaHeight = areaHeightOf(height);
  if (fitted) {
    app.view =
        compare::fittedView(app.canvas.width, app.canvas.height, app.areaWidth, app.areaHeight);
  } else {
    app.view = compare::View{};
    compare::settle(app.view, app.canvas.width, app.canvas.height, app.areaWidth, app.areaHeight);
  }
}

void handleEvents() {
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  glutKeyboardFunc(keyboard);
  glutSpecialFunc(special);
  glutMouseFunc(mouse);
  glutMotionFunc(motion);
  glutPassiveMotionFunc(passive);
  glutEntryFunc(entry);
}

// The slider along the strip; it takes the program's keys too, as they
// reach the window under the pointer.
void makeSlider() {
  app.slider = vornHorizontalSlider(app.window, 10, 0, -10, kStrip, 0.0f, sliderMoved);
  if (app.slider == 0) return;
  glutSetWindow(app.slider);
  glutKeyboardFunc(keyboard);
  glutSpecialUpFunc(sliderKeyUp);
  glutSetWindow(app.window);
}

// The first window: the canvas at 100 % with the strip and the bar, cut to
// the room the desktop leaves, or as -geometry says; the canvas is fitted
// into it when it is larger than the picture area.
void openWindow(const compare::Desktop& desktop, const compare::Geometry& geometry) {
  const compare::Box w = compare::firstWindow(
      desktop, geometry, std::max(kMinWidth, app.canvas.width), app.canvas.height + kStrip + kBar);
  createWindow(w.width, w.height, w.x, w.y);
  firstView(w.width, w.height,
            app.canvas.width > w.width || app.canvas.height > areaHeightOf(w.height));
  handleEvents();
  makeSlider();
  showTitle();
}

#ifdef FADEWELL_COMPARE_NO_MAIN
// The same on a desktop that is a bare screen of this size: the benchmark's.
void openWindow(int screenWidth, int screenHeight) {
  openWindow(compare::bareScreen(screenWidth, screenHeight), compare::Geometry{});
}
#endif

}  // namespace

#ifndef FADEWELL_COMPARE_NO_MAIN
namespace {

// The command line read; --help and --version print and end the program,
// and a wrong argument fails it.
compare::Options readArguments(int argc, char** argv) {
  compare::Options options;
  const std::string error =
      compare::readOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (options.help) {
    std::fputs(compare::helpText(pictureFormats()).c_str(), stdout);
    std::exit(0);
  }
  if (options.version) {
    std::printf("fadewell-compare %s\n", FADEWELL_VERSION);
    std::exit(0);
  }
  if (!error.empty() && options.check) setFailStatus(compare::kCheckRefused);
  if (!error.empty()) fail(error);
  return options;
}

// GLUT sees the program's name and its own options, nothing else.
void startGlut(const char* program, const std::vector<std::string>& glutOptions) {
  std::vector<char*> args = {const_cast<char*>(program)};
  for (const std::string& o : glutOptions) args.push_back(const_cast<char*>(o.c_str()));
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  glutInit(&count, args.data());
}

// GLUT's display, asked for before any picture is decoded, as GLUT starts
// while they are: one that cannot be had, or draws no OpenGL, is told at
// once, in the program's words.
void checkDisplay(const std::string& asked) {
  const char* set = std::getenv("DISPLAY");
  const std::string name = !asked.empty() ? asked : set != nullptr ? set : "";
  if (name.empty()) fail("cannot open the display: DISPLAY is not set");
  Display* d = XOpenDisplay(name.c_str());
  if (d == nullptr) fail("cannot open the display " + quotedName(name));
  int errorBase = 0, eventBase = 0;
  const bool drawsGl = glXQueryExtension(d, &errorBase, &eventBase);
  XCloseDisplay(d);
  if (!drawsGl) fail("the display " + quotedName(name) + " has no OpenGL (GLX)");
}

void checkScreen() {
  const int width = glutGet(GLUT_SCREEN_WIDTH), height = glutGet(GLUT_SCREEN_HEIGHT);
  if (width < kMinWidth || height < kStrip + kBar + 1) {
    fail("the screen is " + std::to_string(width) + " × " + std::to_string(height) +
         " pixels, too small for the slider strip and the status bar (" +
         std::to_string(kMinWidth) + " × " + std::to_string(kStrip + kBar + 1) + " at least)");
  }
}

// The room the desktop of GLUT's display leaves; the screen alone when it
// cannot be asked.
compare::Desktop askedDesktop(const std::string& display) {
  compare::Desktop desktop;
  if (compare::askDesktop(display, desktop)) return desktop;
  return compare::bareScreen(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
}

}  // namespace

int main(int argc, char** argv) {
  traceByLines();
  const compare::Options options = readArguments(argc, argv);
  if (options.check) return compare::runCheck(options);
  checkDisplay(options.display);
  app.names[0] = titleName(options.pictures[0]);
  app.names[1] = titleName(options.pictures[1]);
  app.look.threshold = options.threshold;
  // Watched from before the load, so that no change goes unseen.
  compare::watchFiles(app.watch, options.pictures.data());
  // The loader stays up for reloads, its folder removed at exit.
  std::string error;
  // GLUT starts, and the desktop is asked for its room (a window manager's
  // answer awaited), while the pictures are decoded; the numbers are added
  // up as their rows arrive.
  compare::Desktop desktop;
  const bool loaded = compare::loadPairRowByRow(
      options.pictures.data(), app.pictures, app.canvas, error,
      [](int from, int to) {
        if (from == 0)
          compare::startDifferences(app.differences, app.canvas.width, app.canvas.height);
        compare::addDifferenceRows(app.differences, app.canvas.layer[0].level[0],
                                   app.canvas.layer[1].level[0], from, to);
      },
      [&] {
        startGlut(argv[0], options.glut);
        desktop = askedDesktop(options.display);
      });
  if (!loaded) fail(error);
  checkScreen();
  // What the decoders' threads freed goes back to the system, not kept by
  // their allocators beside the pictures for the rest of the run.
  malloc_trim(0);
  prepareCanvas([&] { openWindow(desktop, options.geometry); });
  glutTimerFunc(kWatchEvery, lookAtFiles, 0);
  glutMainLoop();
  return 0;
}
#endif  // FADEWELL_COMPARE_NO_MAIN
