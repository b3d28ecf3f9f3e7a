// fadewell-compare: two pictures of any size at full resolution, one canvas,
// a slider that fades, swipes or takes the difference between them, zoom
// and pan, and a readout of both pictures' values under the pointer.
//
// Defining FADEWELL_COMPARE_NO_MAIN before including this file leaves out
// `main`, so that a benchmark can reach the program's own drawing.

#define GL_GLEXT_PROTOTYPES
#include <GL/glut.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "compare/view.h"
#include "loader/picture.h"

#define VORN_IMPLEMENTATION
#include "vorn/vorn.h"

namespace {

constexpr int kStrip = 20;      // height of the slider strip above the picture area
constexpr int kMinWidth = 160;  // leaves the slider some travel
constexpr int kPanStep = 32;    // screen pixels an arrow key moves the view
const char* const kUsage = "usage: fadewell-compare FIRST SECOND [GLUT-ARG ...]";

std::string names[2];  // the files' base names, for the title
Picture pictures[2];
compare::Canvas canvas;
compare::View view;
compare::Look look;
compare::Frame frame;

int window = 0;
int slider = 0;
int areaWidth = 0;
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

Display* xDisplay = nullptr;
Window xWindow = 0;
std::string shownTitle;

char tempDir[PATH_MAX] = "";  // libvips's private directory while pictures load

// ---------------------------------------------------------------- loading

void removeTempDir() {
  if (tempDir[0] == '\0') return;
  std::error_code ignored;
  std::filesystem::remove_all(tempDir, ignored);
  tempDir[0] = '\0';
}

// A signal while the pictures load takes the private directory with it.
void signalled(int sig) {
  if (tempDir[0] != '\0') rmdir(tempDir);
  signal(sig, SIG_DFL);
  raise(sig);
}

[[noreturn]] void fail(const std::string& message) {
  removeTempDir();
  std::fprintf(stderr, "fadewell-compare: %s\n", message.c_str());
  std::exit(1);
}

std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Decodes both pictures at the same time, through the project's loader.
void loadPictures(const char* first, const char* second) {
  // What the files tell without decoding is told before libvips starts.
  std::string error;
  PictureFile files[2];
  if (!checkPicture(first, files[0], error) || !checkPicture(second, files[1], error)) fail(error);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fadewell-compare-XXXXXX";
  if (pattern.size() >= sizeof tempDir || mkdtemp(&pattern[0]) == nullptr) {
    fail("cannot make a private directory in " + pattern.substr(0, pattern.rfind('/')) + ": " +
         std::strerror(errno));
  }
  std::strcpy(tempDir, pattern.c_str());
  // A signal ignored from the start (nohup, a background job) stays ignored.
  struct sigaction kept[3]{};
  const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
  for (int n = 0; n < 3; ++n) {
    sigaction(signals[n], nullptr, &kept[n]);
    if (kept[n].sa_handler != SIG_IGN) signal(signals[n], signalled);
  }
  if (!pictureLoaderStart(tempDir, error)) fail(error);
  std::string errors[2];
  std::thread other([&] { decodePicture(files[1], pictures[1], errors[1]); });
  decodePicture(files[0], pictures[0], errors[0]);
  other.join();
  pictureLoaderStop();
  for (const std::string& e : errors) {
    if (!e.empty()) fail(e);
  }
  removeTempDir();
  for (int n = 0; n < 3; ++n) sigaction(signals[n], &kept[n], nullptr);
}

// ---------------------------------------------------------------- title

std::string hexColour(const unsigned char* p) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", p[0], p[1], p[2]);
  return buf;
}

bool overArea(int x, int y) {
  return x >= 0 && x < areaWidth && y >= kStrip && y < kStrip + areaHeight;
}

std::string title() {
  std::string t = names[0] + " \xC2\xB7 " + names[1] + " \xE2\x80\x94 Fadewell";
  if (look.mode == compare::Mode::kDifference) {
    t += " \xE2\x80\x94 difference \xC3\x97" + std::to_string(look.factor);
  }
  int cx = 0, cy = 0;
  if (pointerIn && overArea(pointerX, pointerY) &&
      compare::canvasPixel(view, canvas.width, canvas.height, pointerX, pointerY - kStrip, cx,
                           cy)) {
    t += " \xE2\x80\x94 (" + std::to_string(cx) + ", " + std::to_string(cy) + ") " +
         hexColour(compare::pixelAt(canvas, 0, cx, cy)) + " / " +
         hexColour(compare::pixelAt(canvas, 1, cx, cy));
  }
  return t;
}

// freeglut sets WM_NAME only, taken as Latin-1; _NET_WM_NAME carries UTF-8.
void showTitle() {
  const std::string t = title();
  if (t == shownTitle) return;
  shownTitle = t;
  const int current = glutGetWindow();
  glutSetWindow(window);
  glutSetWindowTitle(t.c_str());
  if (xDisplay != nullptr && xWindow != 0) {
    XChangeProperty(xDisplay, xWindow, XInternAtom(xDisplay, "_NET_WM_NAME", False),
                    XInternAtom(xDisplay, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
  }
  if (current != 0) glutSetWindow(current);
}

// ---------------------------------------------------------------- drawing

void redraw() { glutPostWindowRedisplay(window); }

void display() {
  compare::render(canvas, view, look, areaWidth, areaHeight, frame);
  const int width = glutGet(GLUT_WINDOW_WIDTH);
  const int height = glutGet(GLUT_WINDOW_HEIGHT);
  glViewport(0, 0, width, height);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (frame.width > 0 && frame.height > 0) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glWindowPos2i(0, 0);
    glDrawPixels(frame.width, frame.height, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
  }
  glutSwapBuffers();
  // Mesa's software GLX takes a new window size only after a swap, so the
  // first frame after a resize lands in a buffer of the old size: draw again.
  if (width != frameWidth || height != frameHeight) {
    frameWidth = width;
    frameHeight = height;
    glutPostRedisplay();
  }
  // Traced once drawn, so that the first one also says the picture is up.
  if (view.zoom != tracedZoom) {
    tracedZoom = view.zoom;
    std::printf("zoom %g\n", view.zoom);
  }
}

void changeView(const compare::View& v) {
  view = v;
  showTitle();
  redraw();
}

// ---------------------------------------------------------------- input

void setMode(compare::Mode mode) {
  if (mode == look.mode) return;
  look.mode = mode;
  if (mode == compare::Mode::kFade) std::printf("mode fade\n");
  if (mode == compare::Mode::kSwipe) std::printf("mode swipe\n");
  if (mode == compare::Mode::kDifference) std::printf("mode difference %d\n", look.factor);
  showTitle();
  redraw();
}

void stepFactor(int direction) {
  if (look.mode != compare::Mode::kDifference) return;
  const int factor = direction > 0 ? look.factor * 2 : look.factor / 2;
  if (factor < 1 || factor > 16) return;
  look.factor = factor;
  std::printf("mode difference %d\n", factor);
  showTitle();
  redraw();
}

// To the end of the slider t is farther from, the knob with it.
void flip() {
  if (look.mode == compare::Mode::kDifference) setMode(compare::Mode::kFade);
  look.t = look.t < 0.5f ? 1.0f : 0.0f;
  vornSetFraction(slider, look.t);
  std::printf(look.t == 1.0f ? "flip second\n" : "flip first\n");
  redraw();
}

// Zooms to `zoom` around the pointer's pixel, or the area's centre when
// the pointer is not over the picture.
void zoomTo(double zoom, bool atPointer) {
  double x = areaWidth / 2.0, y = areaHeight / 2.0;
  if (atPointer) {
    x = pointerX + 0.5;
    y = pointerY - kStrip + 0.5;
  }
  changeView(
      compare::zoomedAt(view, zoom, x, y, canvas.width, canvas.height, areaWidth, areaHeight));
}

void pan(int dx, int dy) {
  compare::View v = view;
  v.left += dx;
  v.top += dy;
  compare::settle(v, canvas.width, canvas.height, areaWidth, areaHeight);
  changeView(v);
}

// The same over the picture and over the slider, whose window takes the
// keys while the pointer is over it.
void keyboard(unsigned char key, int x, int y) {
  const bool onPicture = glutGetWindow() == window && overArea(x, y);
  if (onPicture) {
    pointerX = x;
    pointerY = y;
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
      changeView(compare::fittedView(canvas.width, canvas.height, areaWidth, areaHeight));
      break;
    default:
      break;
  }
}

// Arrows over the picture move the view; over the slider they are its own.
void special(int key, int x, int y) {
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

void mouse(int button, int state, int x, int y) {
  pointerIn = true;
  if (state == GLUT_UP) {
    if (button == GLUT_LEFT_BUTTON) dragging = false;
    return;
  }
  pointerX = x;
  pointerY = y;
  if (!overArea(x, y)) return;
  if (button == GLUT_LEFT_BUTTON) dragging = true;
  // The wheel: buttons 3 (away from the user, in) and 4 (out).
  if (button == 3 || button == 4) zoomTo(compare::zoomStep(view.zoom, button == 3 ? 1 : -1), true);
}

void motion(int x, int y) {
  const int dx = x - pointerX, dy = y - pointerY;
  pointerX = x;
  pointerY = y;
  if (dragging && (dx != 0 || dy != 0)) {
    pan(dx, dy);
  } else {
    showTitle();
  }
}

void passive(int x, int y) {
  pointerIn = true;
  pointerX = x;
  pointerY = y;
  showTitle();
}

void entry(int state) {
  pointerIn = state == GLUT_ENTERED;
  showTitle();
}

void reshape(int width, int height) {
  vornReshape(width, height);
  const int w = std::max(width, 0), h = std::max(height - kStrip, 0);
  if (w > 0 && h > 0) {
    compare::View v =
        areaWidth > 0 && areaHeight > 0
            ? compare::resized(view, canvas.width, canvas.height, areaWidth, areaHeight, w, h)
            : compare::fittedView(canvas.width, canvas.height, w, h);
    v.fitted = view.fitted;
    view = v;
  }
  areaWidth = w;
  areaHeight = h;
  showTitle();
  redraw();
}

void sliderMoved(float value) {
  look.t = value;
  std::printf("slider %f\n", static_cast<double>(value));
  redraw();
}

// ---------------------------------------------------------------- start

// Places the pictures on the canvas and reduces both, one thread each,
// while `meanwhile` runs.
template <typename F>
void prepareCanvas(F meanwhile) {
  compare::placePictures(canvas, pictures[0].rgb.data(), pictures[0].width, pictures[0].height,
                         pictures[1].rgb.data(), pictures[1].width, pictures[1].height);
  std::thread other([] { compare::buildReductions(canvas, 1); });
  std::thread first([] { compare::buildReductions(canvas, 0); });
  meanwhile();
  first.join();
  other.join();
}

// The window for the canvas at 100 %, or fitted into the screen when that
// is too small for it.
void openWindow(int screenWidth, int screenHeight) {
  int width = std::max(kMinWidth, canvas.width);
  int height = canvas.height + kStrip;
  const bool fitted = width > screenWidth || height > screenHeight;
  width = std::min(width, screenWidth);
  height = std::min(height, screenHeight);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(width, height);
  glutInitWindowPosition(std::min(150, screenWidth - width), std::min(150, screenHeight - height));
  window = glutCreateWindow("Fadewell");
  xDisplay = glXGetCurrentDisplay();
  xWindow = glXGetCurrentDrawable();
  areaWidth = width;
  areaHeight = height - kStrip;
  if (fitted) {
    view = compare::fittedView(canvas.width, canvas.height, areaWidth, areaHeight);
  } else {
    view = compare::View{};
    compare::settle(view, canvas.width, canvas.height, areaWidth, areaHeight);
  }
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  glutKeyboardFunc(keyboard);
  glutSpecialFunc(special);
  glutMouseFunc(mouse);
  glutMotionFunc(motion);
  glutPassiveMotionFunc(passive);
  glutEntryFunc(entry);
  slider = vornHorizontalSlider(window, 10, 0, -10, kStrip, 0.0f, sliderMoved);
  if (slider != 0) {
    glutSetWindow(slider);
    glutKeyboardFunc(keyboard);
    glutSetWindow(window);
  }
  showTitle();
}

}  // namespace

#ifndef FADEWELL_COMPARE_NO_MAIN
int main(int argc, char** argv) {
  // Traces are read as they happen, often through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 3) fail(kUsage);
  // GLUT sees the program's name and whatever follows the two pictures.
  std::vector<char*> glutArgs = {argv[0]};
  glutArgs.insert(glutArgs.end(), argv + 3, argv + argc);
  int glutCount = static_cast<int>(glutArgs.size());
  glutArgs.push_back(nullptr);
  glutInit(&glutCount, glutArgs.data());
  if (glutCount > 1) fail(kUsage);
  const int screenWidth = glutGet(GLUT_SCREEN_WIDTH);
  const int screenHeight = glutGet(GLUT_SCREEN_HEIGHT);
  if (screenWidth < kMinWidth || screenHeight < kStrip + 1) {
    fail("the screen is " + std::to_string(screenWidth) + " × " + std::to_string(screenHeight) +
         " pixels, too small for the slider strip (" + std::to_string(kMinWidth) + " × " +
         std::to_string(kStrip + 1) + " at least)");
  }
  names[0] = baseName(argv[1]);
  names[1] = baseName(argv[2]);
  loadPictures(argv[1], argv[2]);
  prepareCanvas([&] { openWindow(screenWidth, screenHeight); });
  glutMainLoop();
  return 0;
}
#endif  // FADEWELL_COMPARE_NO_MAIN
