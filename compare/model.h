// fadewell-compare's state and what its input does to it, with no window:
// the modes, the threshold, the spots, side by side, zoom and pan, the help
// panel, and the texts the window shows (title, status bar, help) and the
// lines it traces. The program's shell feeds it GLUT's events and carries
// out what it asks for (Output); the model itself draws nothing.
//
//   compare::Model m;  ... pictures loaded, canvas placed, firstView(m, ...)
//   compare::pressKey(m, 'd', x, y, true, now);
//   compare::Output out = compare::takeOutput(m);
//   ... print out.traces, show title(m), post a redraw ...
//   compare::renderArea(m);  // m.frame (and m.rightFrame) for the window

#ifndef FADEWELL_COMPARE_MODEL_H
#define FADEWELL_COMPARE_MODEL_H

#include <string>
#include <vector>

#include "compare/differences.h"
#include "compare/load.h"
#include "compare/view.h"
#include "compare/watch.h"
#include "loader/picture.h"

namespace compare {

constexpr int kStrip = 20;      // height of the slider strip above the picture area
constexpr int kBar = 20;        // height of the status bar below it
constexpr int kMinWidth = 160;  // leaves the slider some travel
constexpr int kPanStep = 32;    // screen pixels an arrow key moves the view
constexpr int kDivider = 2;     // side by side, columns of grey between the parts

// Pointer buttons as GLUT numbers them: the wheel is 3 (away from the
// user, in) and 4 (out).
constexpr int kLeftButton = 0;
constexpr int kWheelIn = 3;
constexpr int kWheelOut = 4;

// The keys beside the characters that the program tells apart.
enum class Special { kF1, kLeft, kRight, kUp, kDown, kModifier, kOther };

// What the shell is to do after an input, gathered until it takes it.
struct Output {
  std::vector<std::string> traces;  // writes for standard output, in order
  // The title to be shown again (once traces[0 … titleAfter − 1] are out).
  bool title = false;
  size_t titleAfter = 0;
  bool readout = false;  // the title, and a redraw if the bar's text changed
  bool redraw = false;
  bool slider = false;  // the slider's knob to look.t
  bool help = false;    // the help panel shown or hidden (helpShown)
  bool quit = false;
};

// Everything the program keeps between events.
struct Model {
  std::string names[2];  // the files' names for the title (titleName)
  Picture pictures[2];
  Canvas canvas;
  // Its reductions, built while the first frames that need none are drawn.
  Reducing reducing;
  View view;
  Look look;
  Frame frame;

  int areaWidth = 0;  // the picture area, below the strip and above the bar
  int areaHeight = 0;
  double tracedZoom = 0;  // the zoom last traced; 0 before the first frame

  // The pointer in the window's coordinates, while it is over the window
  // itself (not the slider).
  bool pointerIn = false;
  int pointerX = 0;
  int pointerY = 0;
  bool dragging = false;

  bool hasSlider = false;  // the help panel needs one to hide
  bool helpShown = false;  // the help panel is over the picture

  // Where the pictures differ, for every threshold (look.threshold is T),
  // the spots at T, and the one last gone to (-1: none yet).
  Differences differences;
  std::vector<int> spots;
  int spot = -1;

  // Side by side: the first picture left, the second right, both in the
  // view, which is a part's (the left's); look.mode is the look it left.
  bool sideBySide = false;
  Frame rightFrame;

  Watch watch;  // both files, read again when they change

  Output out;
};

// Output gathered since the last call, and none left.
Output takeOutput(Model& m);

// The title's name for a picture: /dev/null is none, "-" standard input,
// a shell's pipe (/dev/fd/N) its whole path, else the file's own name.
std::string titleName(const std::string& path);

// The picture area of a window `height` pixels high.
int areaHeightOf(int height);
bool overArea(const Model& m, int x, int y);
// The width the view is for: side by side, the left part's.
int viewWidth(const Model& m);

// The window's title in UTF-8, the status bar's text (a failed reload's
// line stands in for the readout until `now` passes its time) and the help
// panel's lines.
std::string title(const Model& m);
std::string barText(const Model& m, WatchClock::time_point now);
std::vector<std::string> helpLines();

// The view of a window this size: the canvas at 100 %, or fitted into the
// area when it is larger.
void firstView(Model& m, int width, int height);
// Places the pictures on the canvas and starts reducing them.
void placeCanvas(Model& m);
// The spots at T, once the numbers or T changed.
void findSpots(Model& m);

// Input. (x, y) in the top window's coordinates. A character key over the
// top window (`overWindow`; else over the slider) or the slider.
void pressKey(Model& m, unsigned char key, int x, int y, bool overWindow,
              WatchClock::time_point now);
// A special key over the top window or, for kF1 ... kDown, the slider.
void pressSpecial(Model& m, Special key, int x, int y);
// F1 let go over the slider, which passes it by.
void showHelp(Model& m);
void pressButton(Model& m, int button, int x, int y);
void releaseButton(Model& m, int button);
void movePointer(Model& m, int x, int y);     // with a button held
void passPointer(Model& m, int x, int y);     // with none
void pointerEntered(Model& m, bool entered);  // or left
void resize(Model& m, int width, int height);
void slide(Model& m, float value);
// Picture `which` read again.
void reloaded(Model& m, int which, Picture& fresh);

// The picture area's pixels for this view and look: m.frame, and side by
// side the right part's in m.rightFrame, which starts rightPartX(m) in.
void renderArea(Model& m);
int rightPartX(const Model& m);
// After a frame is on the screen: its zoom traced when it changed, the
// first time with the numbers.
void frameShown(Model& m);

}  // namespace compare

#endif  // FADEWELL_COMPARE_MODEL_H
