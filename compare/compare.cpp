// fadewell-compare: two pictures of any size at full resolution, one canvas,
// a slider that fades, swipes or takes the difference between them, zoom
// and pan, and a readout of both pictures' values under the pointer.
//
// The shell around compare/model.h: GLUT's and X's events into the model,
// what it asks for out to GLUT, X and standard output, its frames drawn by
// compare/draw.h.

#include <GL/freeglut.h>  // glutLeaveMainLoop beside GLUT itself
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compare/check.h"
#include "compare/desktop.h"
#include "compare/differences.h"
#include "compare/draw.h"
#include "compare/load.h"
#include "compare/model.h"
#include "compare/options.h"
#include "compare/text.h"
#include "compare/view.h"
#include "compare/watch.h"
#include "loader/picture.h"
#include "process/display.h"
#include "process/program.h"
#include "trace/lines.h"

#define VORN_IMPLEMENTATION
#include "vorn/vorn.h"

namespace {

using compare::kBar;
using compare::kMinWidth;
using compare::kStrip;

static_assert(GLUT_LEFT_BUTTON == compare::kLeftButton, "the model counts buttons as GLUT does");

// Everything the program keeps between events: the model, and what of the
// window GLUT and X hold.
struct App {
  compare::Model model;
  int window = 0;  // GLUT's ids of the top window and of the slider's
  int slider = 0;
  // The top window as Xlib knows it, for what GLUT does not set.
  Display* xDisplay = nullptr;
  Window xWindow = 0;
  std::string shownTitle;
  std::string shownBar;  // the bar's text in the last frame
};

App app;
compare::Model& model = app.model;

// ---------------------------------------------------------------- title

// freeglut sets WM_NAME only, from bytes it takes as Latin-1; window
// managers read the UTF-8 of _NET_WM_NAME first.
void showTitle() {
  const std::string t = compare::title(model);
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

void redraw() { glutPostWindowRedisplay(app.window); }

// The title and the bar follow the pointer and the state: the window is
// drawn again when the bar's text changes.
void showReadout() {
  showTitle();
  if (compare::barText(model, compare::WatchClock::now()) != app.shownBar) redraw();
}

// ---------------------------------------------------------------- help

// The slider hides while the panel shows, so that every key, click and
// wheel step reaches the window and only hides the panel.
void showSlider(bool shown) {
  glutSetWindow(app.slider);
  if (shown) {
    glutShowWindow();
  } else {
    glutHideWindow();
    // GLUT would unmap the slider only after drawing the window's next
    // frame (it goes through a window before its subwindows): unmapped
    // now, so that no click lands on it once the panel shows.
    if (app.xDisplay != nullptr) XUnmapWindow(app.xDisplay, glXGetCurrentDrawable());
  }
  glutSetWindow(app.window);
}

// ---------------------------------------------------------------- the model's output

// Ends the program as closing its window does, with status 0.
void quit() { glutLeaveMainLoop(); }

// What the model asked for since the last time, in its order: the title
// once the lines before it are traced.
void carryOut() {
  const compare::Output out = compare::takeOutput(model);
  for (size_t i = 0; i < out.traces.size(); ++i) {
    if (out.title && i == out.titleAfter) showTitle();
    traceTogether(out.traces[i]);
  }
  if (out.title && out.titleAfter >= out.traces.size()) showTitle();
  if (out.slider) vornSetFraction(app.slider, model.look.t);
  if (out.help) showSlider(!model.helpShown);
  if (out.redraw) redraw();
  if (out.readout) showReadout();
  if (out.quit) quit();
}

// ---------------------------------------------------------------- drawing

void display() {
  const int width = glutGet(GLUT_WINDOW_WIDTH);
  const int height = glutGet(GLUT_WINDOW_HEIGHT);
  app.shownBar = compare::barText(model, compare::WatchClock::now());
  compare::drawWindow(model, width, height, app.shownBar);
  vornSwapBuffers();
  compare::frameShown(model);
  carryOut();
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

// ---------------------------------------------------------------- input

void keyboard(unsigned char key, int x, int y) {
  compare::pressKey(model, key, x, y, glutGetWindow() == app.window, compare::WatchClock::now());
  carryOut();
}

// freeglut reports Shift, Ctrl, Alt and the like as keys of their own.
compare::Special specialOf(int key) {
  if (key == GLUT_KEY_NUM_LOCK || (key >= GLUT_KEY_SHIFT_L && key <= GLUT_KEY_SUPER_R)) {
    return compare::Special::kModifier;
  }
  switch (key) {
    case GLUT_KEY_F1:
      return compare::Special::kF1;
    case GLUT_KEY_LEFT:
      return compare::Special::kLeft;
    case GLUT_KEY_RIGHT:
      return compare::Special::kRight;
    case GLUT_KEY_UP:
      return compare::Special::kUp;
    case GLUT_KEY_DOWN:
      return compare::Special::kDown;
    default:
      return compare::Special::kOther;
  }
}

void special(int key, int x, int y) {
  compare::pressSpecial(model, specialOf(key), x, y);
  carryOut();
}

// Over the slider its special keys are the toolkit's, which passes F1 by:
// there F1 shows the help as it is let go. (With the panel shown the
// slider is hidden, so this never meets a shown panel.)
void sliderKeyUp(int key, int, int) {
  if (key == GLUT_KEY_F1) compare::showHelp(model);
  carryOut();
}

void mouse(int button, int state, int x, int y) {
  if (state == GLUT_UP) {
    compare::releaseButton(model, button);
  } else {
    compare::pressButton(model, button, x, y);
  }
  carryOut();
}

void motion(int x, int y) {
  compare::movePointer(model, x, y);
  carryOut();
}

void passive(int x, int y) {
  compare::passPointer(model, x, y);
  carryOut();
}

void entry(int state) {
  compare::pointerEntered(model, state == GLUT_ENTERED);
  carryOut();
}

void reshape(int width, int height) {
  vornReshape(width, height);
  compare::resize(model, width, height);
  carryOut();
}

void sliderMoved(float value) {
  compare::slide(model, value);
  carryOut();
}

// ---------------------------------------------------------------- reload

constexpr int kWatchEvery = 50;  // ms between looks at the files' folders

void lookAtFiles(int) {
  for (compare::Reload& r : compare::pollWatch(model.watch, compare::WatchClock::now())) {
    compare::reloaded(model, r.which, r.picture);
    carryOut();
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
  compare::placeCanvas(model);
  std::atexit([] { compare::awaitReducing(model.reducing); });
  meanwhile();
  compare::findSpots(model);
}

// The top window, width × height at (x, y), current once made. It is
// named as it will be from the start: a reader of its name never finds a
// name it is about to lose.
void createWindow(int width, int height, int x, int y) {
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(width, height);
  glutInitWindowPosition(x, y);
  app.window = glutCreateWindow(compare::latin1(compare::title(model)).c_str());
  app.xDisplay = glXGetCurrentDisplay();
  app.xWindow = glXGetCurrentDrawable();
  greyBackground();
  showTitle();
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
  model.hasSlider = app.slider != 0;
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
  const compare::Box w =
      compare::firstWindow(desktop, geometry, std::max(kMinWidth, model.canvas.width),
                           model.canvas.height + kStrip + kBar);
  createWindow(w.width, w.height, w.x, w.y);
  compare::firstView(model, w.width, w.height);
  handleEvents();
  makeSlider();
  showTitle();
}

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
  setProgramName("fadewell-compare");
  traceByLines();
  const compare::Options options = readArguments(argc, argv);
  if (options.check) return compare::runCheck(options);
  // GLUT's display, asked for before any picture is decoded, as GLUT starts
  // while they are: one that cannot be had, or draws no OpenGL, is told at
  // once, in the program's words.
  checkDisplay(options.display, DisplayNeeds::kOpenGl);
  model.names[0] = compare::titleName(options.pictures[0]);
  model.names[1] = compare::titleName(options.pictures[1]);
  model.look.threshold = options.threshold;
  // Watched from before the load, so that no change goes unseen.
  compare::watchFiles(model.watch, options.pictures.data());
  // The loader stays up for reloads, its folder removed at exit.
  std::string error;
  // GLUT starts, and the desktop is asked for its room (a window manager's
  // answer awaited), while the pictures are decoded; the numbers are added
  // up as their rows arrive.
  compare::Desktop desktop;
  const bool loaded = compare::loadPairRowByRow(
      options.pictures.data(), model.pictures, model.canvas, error,
      [](int from, int to) {
        if (from == 0) compare::startDifferences(model.differences, model.canvas);
        compare::addDifferenceRows(model.differences, model.canvas.layer[0].level[0],
                                   model.canvas.layer[1].level[0], from, to);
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
