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

#include "compare/desktop.h"
#include "compare/keys.h"
#include "compare/options.h"
#include "compare/text.h"
#include "compare/view.h"
#include "loader/picture.h"
#include "loader/private_dir.h"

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
  compare::View view;
  compare::Look look;
  compare::Frame frame;

  int window = 0;  // GLUT's ids of the top window and of the slider's
  int slider = 0;
  int areaWidth = 0;  // the picture area, below the strip and above the bar
  int areaHeight = 0;
  int frameWidth = 0;  // size of the last frame drawn, for Mesa's resize lag
  int frameHeight = 0;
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

// Decodes both pictures at the same time, through the project's loader,
// in a private folder. Meanwhile an ending signal removes the folder and
// ends the program by that signal; one that was ignored stays ignored.
void loadPictures(const char* first, const char* second) {
  // What the files tell without decoding is told before libvips starts.
  std::string error;
  PictureFile files[2];
  if (!checkPicture(first, files[0], error) || !checkPicture(second, files[1], error)) fail(error);
  const sigset_t ending = endingSignalsNotIgnored();
  removePrivateDirOnSignals(ending);
  const std::string dir = makePrivateDir("fadewell-compare-");
  // Only this thread takes the signals, so that their handler never runs
  // in two threads at once: every thread libvips and the decoders start
  // inherits them blocked.
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  if (!pictureLoaderStart(dir, error)) fail(error);
  std::string errors[2];
  std::thread decoders[2];
  for (int n = 0; n < 2; ++n) {
    decoders[n] = std::thread([&, n] { decodePicture(files[n], app.pictures[n], errors[n]); });
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  for (std::thread& t : decoders) t.join();
  pictureLoaderStop();
  for (const std::string& e : errors) {
    if (!e.empty()) fail(e);
  }
  removePrivateDir();
  restoreSignals();
}

// ---------------------------------------------------------------- readout

// The picture area of a window `height` pixels high.
int areaHeightOf(int height) { return std::max(height - kStrip - kBar, 0); }

bool overArea(int x, int y) {
  return x >= 0 && x < app.areaWidth && y >= kStrip && y < kStrip + app.areaHeight;
}

// The canvas pixel under the pointer; false when the pointer is not over
// the canvas.
bool pointedPixel(int& cx, int& cy) {
  return app.pointerIn && overArea(app.pointerX, app.pointerY) &&
         compare::canvasPixel(app.view, app.canvas.width, app.canvas.height, app.pointerX,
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

std::string title() {
  std::string t = compare::titleText(app.names[0]) + kDot + compare::titleText(app.names[1]) +
                  kDash + "Fadewell";
  if (app.look.mode == compare::Mode::kDifference) {
    t += kDash + std::string("difference ") + kTimes + std::to_string(app.look.factor);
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
  }
  if (current != 0) glutSetWindow(current);
}

// ---------------------------------------------------------------- status bar

// A whole percentage of `fraction`.
std::string percentOf(double fraction) {
  return std::to_string(static_cast<int>(std::lround(fraction * 100))) + " %";
}

std::string modeText() {
  switch (app.look.mode) {
    case compare::Mode::kFade:
      return "fade " + percentOf(app.look.t);
    case compare::Mode::kSwipe:
      return "swipe " + percentOf(app.look.t);
    case compare::Mode::kDifference:
      return std::string("difference ") + kTimes + std::to_string(app.look.factor);
  }
  return "";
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

// The mode, the zoom and the readout, in columns that stay put while
// their values change (but for the longest: "difference ×16", "zoom 1.5625 %").
std::string barText() {
  std::string t = padded(modeText(), 12) + padded(zoomText(), 12);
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

// The picture area's pixels, computed for this view, above the bar.
void drawArea() {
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

// Mesa's software GLX takes a new window size only after a swap, so the
// first frame after a resize lands in a buffer of the old size: draw again.
void redrawIfResized(int width, int height) {
  if (width == app.frameWidth && height == app.frameHeight) return;
  app.frameWidth = width;
  app.frameHeight = height;
  glutPostRedisplay();
}

// Traced once drawn, so that the first one also says the picture is up.
void traceZoom() {
  if (app.view.zoom == app.tracedZoom) return;
  app.tracedZoom = app.view.zoom;
  std::printf("zoom %g\n", app.view.zoom);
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
  glutSwapBuffers();
  redrawIfResized(width, height);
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

// ---------------------------------------------------------------- input

void setMode(compare::Mode mode) {
  if (mode == app.look.mode) return;
  app.look.mode = mode;
  if (mode == compare::Mode::kFade) std::printf("mode fade\n");
  if (mode == compare::Mode::kSwipe) std::printf("mode swipe\n");
  if (mode == compare::Mode::kDifference) std::printf("mode difference %d\n", app.look.factor);
  showTitle();
  redraw();
}

void stepFactor(int direction) {
  if (app.look.mode != compare::Mode::kDifference) return;
  const int factor = direction > 0 ? app.look.factor * 2 : app.look.factor / 2;
  if (factor < 1 || factor > 16) return;
  app.look.factor = factor;
  std::printf("mode difference %d\n", factor);
  showTitle();
  redraw();
}

// To the end of the slider t is farther from, the knob with it.
void flip() {
  if (app.look.mode == compare::Mode::kDifference) setMode(compare::Mode::kFade);
  app.look.t = app.look.t < 0.5f ? 1.0f : 0.0f;
  vornSetFraction(app.slider, app.look.t);
  std::printf(app.look.t == 1.0f ? "flip second\n" : "flip first\n");
  redraw();
}

// Zooms to `zoom` around the pointer's pixel, or the area's centre when
// the pointer is not over the picture.
void zoomTo(double zoom, bool atPointer) {
  double x = app.areaWidth / 2.0, y = app.areaHeight / 2.0;
  if (atPointer) {
    x = app.pointerX + 0.5;
    y = app.pointerY - kStrip + 0.5;
  }
  changeView(compare::zoomedAt(app.view, zoom, x, y, app.canvas.width, app.canvas.height,
                               app.areaWidth, app.areaHeight));
}

void pan(int dx, int dy) {
  compare::View v = app.view;
  v.left += dx;
  v.top += dy;
  compare::settle(v, app.canvas.width, app.canvas.height, app.areaWidth, app.areaHeight);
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
          compare::fittedView(app.canvas.width, app.canvas.height, app.areaWidth, app.areaHeight));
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
  if (w > 0 && h > 0) {
    compare::View v = app.areaWidth > 0 && app.areaHeight > 0
                          ? compare::resized(app.view, app.canvas.width, app.canvas.height,
                                             app.areaWidth, app.areaHeight, w, h)
                          : compare::fittedView(app.canvas.width, app.canvas.height, w, h);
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

// ---------------------------------------------------------------- start

// Places the pictures on the canvas and reduces both, one thread each,
// while `meanwhile` runs.
template <typename F>
void prepareCanvas(F meanwhile) {
  compare::placePictures(app.canvas, app.pictures[0].rgb.data(), app.pictures[0].width,
                         app.pictures[0].height, app.pictures[1].rgb.data(), app.pictures[1].width,
                         app.pictures[1].height);
  std::thread other([] { compare::buildReductions(app.canvas, 1); });
  std::thread first([] { compare::buildReductions(app.canvas, 0); });
  meanwhile();
  first.join();
  other.join();
}

// The top window, width × height at (x, y), current once made.
void createWindow(int width, int height, int x, int y) {
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(width, height);
  glutInitWindowPosition(x, y);
  app.window = glutCreateWindow("Fadewell");
  app.xDisplay = glXGetCurrentDisplay();
  app.xWindow = glXGetCurrentDrawable();
  greyBackground();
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
  // Traces are read as they happen, often through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const compare::Options options = readArguments(argc, argv);
  startGlut(argv[0], options.glut);
  checkScreen();
  app.names[0] = baseName(options.pictures[0]);
  app.names[1] = baseName(options.pictures[1]);
  loadPictures(options.pictures[0].c_str(), options.pictures[1].c_str());
  // The desktop is asked (and a window manager's answer awaited) while
  // the reductions are built.
  prepareCanvas([&] { openWindow(askedDesktop(options.display), options.geometry); });
  glutMainLoop();
  return 0;
}
#endif  // FADEWELL_COMPARE_NO_MAIN
