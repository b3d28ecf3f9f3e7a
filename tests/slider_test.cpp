// The sliders that vornSlider makes, driven in-process against real freeglut
// windows: their values, ranges and steps; the pointer, the wheel and the
// keys (the handlers called as GLUT calls them, with the slider's subwindow
// current); focus and the keys handed on to the program; when `changed`
// comes; the refusals and their messages; the pixels they draw, read back
// from the X server; and the GL state they leave to the program.

// gtest first: Xlib, which GLX brings in, defines macros such as None.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// The toolkit is compiled here. Its messages are collected, not printed,
// and its memory comes from an allocator that a test can make fail after a
// number of allocations, and that knows what it handed out.
namespace {
std::vector<std::string> g_messages;
void collectMessage(const char* text) { g_messages.emplace_back(text); }

int g_allocationsLeft = -1;  // below 0: no limit
std::set<void*>& liveAllocations() {
  static std::set<void*>* live = new std::set<void*>;  // outlives the process's static objects
  return *live;
}
void* testMalloc(std::size_t size) {
  if (g_allocationsLeft == 0) return nullptr;
  if (g_allocationsLeft > 0) --g_allocationsLeft;
  void* p = std::malloc(size);
  if (p != nullptr) liveAllocations().insert(p);
  return p;
}
void testFree(void* p) {
  if (p != nullptr) {
    EXPECT_EQ(liveAllocations().erase(p), 1u) << "VORN_FREE of memory that VORN_MALLOC never gave";
  }
  std::free(p);
}
}  // namespace
#define VORN_MESSAGE(text) collectMessage(text)
#define VORN_MALLOC(size) testMalloc(size)
#define VORN_FREE(pointer) testFree(pointer)
#define VORN_IMPLEMENTATION
// The GL state test binds a program, a framebuffer and a vertex array.
#define GL_GLEXT_PROTOTYPES

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>

#include "tests/support/glut_loop.h"
#include "tests/support/look.h"
#include "tests/support/pixel_cases.h"
#include "tools/xwin.h"
#include "vorn/vorn.h"

namespace {

using support::Colour;
using support::pumpPast;
using support::pumpUntil;

// ---- What a slider reported ----

// One call of `changed`: the value, the window current then, and what
// `bind` held at that moment.
struct Change {
  double value;
  int window;
  double bound;
};

// A slider's `changed`, `user_data` and `bind` in one: every call is kept.
struct Watch {
  int parent = 0;
  double bound = -12345.0;
  std::vector<Change> changes;
};

void watchChange(double value, void* data) {
  Watch* w = static_cast<Watch*>(data);
  w->changes.push_back({value, glutGetWindow(), w->bound});
}

// The values reported so far. Every report must have come with the parent
// current and `bind` already holding it.
std::vector<double> reported(const Watch& w) {
  std::vector<double> values;
  for (const Change& c : w.changes) {
    EXPECT_EQ(c.window, w.parent) << "changed(" << c.value << ") without the parent current";
    EXPECT_EQ(c.bound, c.value) << "bind not written before changed(" << c.value << ")";
    values.push_back(c.value);
  }
  return values;
}

VORNoptions range(double min, double max, double step = 0.0, double value = 0.0,
                  unsigned flags = 0u) {
  VORNoptions o = vornOptions();
  o.min = min;
  o.max = max;
  o.step = step;
  o.value = value;
  o.flags = flags;
  return o;
}

// ---- Driving a slider as GLUT does ----

// A slider made by a test and its window's size.
struct Slider {
  int id = 0;
  bool vertical = false;
  int width = 0, height = 0;
};

std::pair<int, int> sizeOf(int window) {
  glutSetWindow(window);
  return {glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT)};
}

// GLUT's pointer position for the point `along` the slider's axis (from
// its left, or from its bottom for a vertical one), halfway across it or
// `across` pixels off that line.
void glutPoint(const Slider& s, int along, int across, int& x, int& y) {
  if (s.vertical) {
    x = s.width / 2 + across;
    y = s.height - along;
  } else {
    x = along;
    y = s.height / 2 - across;
  }
}

void mouse(const Slider& s, int button, int state, int along) {
  if (s.id == 0) return;
  int x, y;
  glutPoint(s, along, 0, x, y);
  glutSetWindow(s.id);
  _vornMouse(button, state, x, y);
}
void press(const Slider& s, int along, int button = GLUT_LEFT_BUTTON) {
  mouse(s, button, GLUT_DOWN, along);
}
void release(const Slider& s, int along, int button = GLUT_LEFT_BUTTON) {
  mouse(s, button, GLUT_UP, along);
}
void dragTo(const Slider& s, int along, int across = 0) {
  if (s.id == 0) return;
  int x, y;
  glutPoint(s, along, across, x, y);
  glutSetWindow(s.id);
  _vornMotion(x, y);
}
void hover(const Slider& s, int along) {
  if (s.id == 0) return;
  int x, y;
  glutPoint(s, along, 0, x, y);
  glutSetWindow(s.id);
  _vornPassive(x, y);
}
// A key typed with the pointer over the slider, at (5, 7) in it.
void special(const Slider& s, int key) {
  if (s.id == 0) return;
  glutSetWindow(s.id);
  _vornKey(key, 5, 7);
}
void typed(const Slider& s, unsigned char key) {
  if (s.id == 0) return;
  glutSetWindow(s.id);
  _vornKeyboardKey(key, 5, 7);
}

// The knob's pixel along the axis; -1 for no slider.
int knob(const Slider& s) {
  const VORNslider* r = _vornFindSlider(s.id);
  return r != nullptr ? r->knob : -1;
}
int lit(const Slider& s) {
  const VORNslider* r = _vornFindSlider(s.id);
  return r != nullptr ? r->lit : -1;
}

// A knob at the fraction p of the travel of a slider `length` long with
// no texts, at scale 1: the travel runs from 23 to length − 26.
int knobAt(double p, int length) { return 23 + static_cast<int>(std::lround(p * (length - 49))); }

// ---- Frames ----

// Frames drawn per slider window, counted around the toolkit's display.
std::map<int, int> g_frames;
void countedDisplay() {
  ++g_frames[glutGetWindow()];
  _vornDisplay();
}

// Has each slider draw two frames from now and waits for them: the second
// is at the window's size, whatever Mesa made of the first after a resize.
bool settle(std::initializer_list<int> ids) {
  for (int id : ids) {
    glutSetWindow(id);
    glutDisplayFunc(countedDisplay);
  }
  for (int round = 0; round < 2; ++round) {
    std::map<int, int> before;
    for (int id : ids) {
      before[id] = g_frames[id];
      glutPostWindowRedisplay(id);
    }
    const bool drawn = pumpUntil(
        [&] {
          for (const auto& [id, frames] : before) {
            if (g_frames[id] == frames) return false;
          }
          return true;
        },
        support::kDeadline);
    EXPECT_TRUE(drawn) << "a slider was never redrawn";
    if (!drawn) return false;
  }
  return true;
}

// ---- The fixture: a client window of 420 × 420, torn down with its sliders ----

class SliderTest : public testing::Test {
 protected:
  void SetUp() override {
    _vornPointerReset();
    g_messages.clear();
    g_allocationsLeft = -1;
    client_ = openClient(420, 420, 150, 150);
  }

  void TearDown() override {
    _vornPointerReset();
    vornFocus(0);
    vornSetDefaultStyle(nullptr);
    g_allocationsLeft = -1;
    for (int w : clients_) glutDestroyWindow(w);
    clients_.clear();
    // freeglut runs the sliders' close callbacks at the loop's next pass.
    EXPECT_TRUE(pumpUntil([] { return _vornSliders == nullptr; }, support::kDeadline))
        << "sliders outlived their window";
  }

  // A top window at (x, y) that lays its sliders out, once it is reshaped.
  int openClient(int width, int height, int x, int y) {
    glutInitWindowSize(width, height);
    glutInitWindowPosition(x, y);
    const int win = glutCreateWindow("slider_test");
    glutDisplayFunc(clientDisplay);
    glutReshapeFunc(clientReshape);
    clients_.push_back(win);
    g_clientWidth = g_clientHeight = 0;
    EXPECT_TRUE(pumpUntil([&] { return g_clientWidth == width && g_clientHeight == height; },
                          support::kStartup))
        << "the window was never reshaped";
    return win;
  }

  // A slider of `parent` at (x, y), `width` × `height`, made with
  // `options` and reporting to `watch`; waits until it has that size.
  Slider make(int parent, int x, int y, int width, int height, VORNoptions options,
              Watch* watch = nullptr) {
    if (watch != nullptr) {
      options.changed = watchChange;
      options.user_data = watch;
      options.bind = &watch->bound;
      watch->parent = parent;
    }
    const int current = glutGetWindow();
    // A stretched side is the parent's less the position and the margin.
    const auto [parentWidth, parentHeight] = sizeOf(parent);
    glutSetWindow(current != 0 ? current : parent);
    Slider s;
    s.id = vornSlider(parent, x, y, width, height, &options);
    s.vertical = (options.flags & VORN_VERTICAL) != 0;
    s.width = width < 0 ? parentWidth + width - x : width;
    s.height = height < 0 ? parentHeight + height - y : height;
    EXPECT_NE(s.id, 0) << "no slider made; messages: " << testing::PrintToString(g_messages);
    // (A window destroyed while current leaves none, which GLUT cannot set.)
    if (current != 0) {
      EXPECT_EQ(glutGetWindow(), current) << "vornSlider changed the current window";
    }
    if (s.id != 0) {
      EXPECT_TRUE(pumpUntil([&] { return sizeOf(s.id) == std::pair(s.width, s.height); },
                            support::kDeadline))
          << "slider " << s.id << " never reached " << s.width << " x " << s.height;
    }
    return s;
  }
  Slider make(int x, int y, int width, int height, VORNoptions options, Watch* watch = nullptr) {
    return make(client_, x, y, width, height, options, watch);
  }

  void resizeClient(int width, int height) {
    glutSetWindow(client_);
    glutReshapeWindow(width, height);
    ASSERT_TRUE(pumpUntil([&] { return g_clientWidth == width && g_clientHeight == height; }))
        << "no reshape to " << width << " x " << height;
  }

  int client_ = 0;
  std::vector<int> clients_;
};

// ---- Values ----

using SliderValues = SliderTest;

// What a slider starts at, and where its knob stands, for ranges, steps,
// logarithmic sliders and switches; 241 long, so the travel spans 192.
TEST_F(SliderValues, RangesStepsAndFirstValues) {
  const double kInf = INFINITY;
  const double kLogMiddle = 20.0 * std::sqrt(1000.0);  // 632.46
  struct Case {
    const char* name;
    double min, max, step;
    unsigned flags;
    double value, expected;
    int knob;
  } const cases[] = {
      {"defaults", 0, 0, 0, 0, 0.0, 0.0, 23},
      {"defaults at a quarter", 0, 0, 0, 0, 0.25, 0.25, 71},
      {"0 … 1 halfway", 0, 1, 0, 0, 0.5, 0.5, 119},
      {"−50 … 50", -50, 50, 0, 0, 25, 25, 167},
      {"−50 … 50, above", -50, 50, 0, 0, 80, 50, 215},
      {"−50 … 50, infinite", -50, 50, 0, 0, -kInf, -50, 23},
      {"reversed 10 … 0", 10, 0, 0, 0, 2.5, 2.5, 167},
      {"reversed, above min", 10, 0, 0, 0, 20, 10, 23},
      {"reversed, below max", 10, 0, 0, 0, -3, 0, 215},
      {"0 … 10 by 1, down", 0, 10, 1, 0, 3.4, 3, 81},
      {"0 … 10 by 1, up", 0, 10, 1, 0, 3.6, 4, 100},
      {"−50 … 50 by 10", -50, 50, 10, 0, 33, 30, 177},
      {"0 … 1 by 0.3: 0", 0, 1, 0.3, 0, 0.14, 0, 23},
      {"0 … 1 by 0.3: 0.3", 0, 1, 0.3, 0, 0.16, 0.3, 81},
      {"0 … 1 by 0.3: 0.9", 0, 1, 0.3, 0, 0.93, 3 * 0.3, 196},
      {"0 … 1 by 0.3: 1", 0, 1, 0.3, 0, 0.97, 1, 215},
      {"0 … 1 by 5", 0, 1, 5, 0, 0.7, 1, 215},
      {"reversed 10 … 0 by 3: 4", 10, 0, 3, 0, 5.4, 4, 138},
      {"reversed 10 … 0 by 3: 1", 10, 0, 3, 0, 1.4, 1, 196},
      {"reversed 10 … 0 by 3: 0", 10, 0, 3, 0, 0.4, 0, 215},
      {"logarithmic middle", 20, 20000, 0, VORN_LOGARITHMIC, kLogMiddle, kLogMiddle, 119},
      {"logarithmic third", 20, 20000, 0, VORN_LOGARITHMIC, 200, 200, 87},
      {"logarithmic, below", 20, 20000, 0, VORN_LOGARITHMIC, 2, 20, 23},
      {"logarithmic, above", 20, 20000, 0, VORN_LOGARITHMIC, 1e9, 20000, 215},
      {"switch, near max", 0, 1, 0, VORN_SWITCH, 0.7, 1, 66},
      {"switch, near min", 0, 1, 0, VORN_SWITCH, 0.3, 0, 23},
      {"vertical halfway", 0, 1, 0, VORN_VERTICAL, 0.5, 0.5, 119},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watch w;
    const bool vertical = (c.flags & VORN_VERTICAL) != 0;
    const Slider s = make(10, 10, vertical ? 20 : 241, vertical ? 241 : 20,
                          range(c.min, c.max, c.step, c.value, c.flags), &w);
    EXPECT_EQ(vornGetValue(s.id), c.expected);
    EXPECT_EQ(w.bound, c.expected) << "bind not set at creation";
    EXPECT_EQ(knob(s), c.knob);
    EXPECT_TRUE(w.changes.empty()) << "changed called at creation";
    glutDestroyWindow(s.id);
  }
  // No options at all: the defaults.
  const int id = vornSlider(client_, 10, 40, 241, 20, nullptr);
  ASSERT_NE(id, 0);
  EXPECT_EQ(vornGetValue(id), 0.0);
  EXPECT_EQ(g_messages, std::vector<std::string>{});
}

// vornSetValue clamps and snaps, moves the knob, writes bind, redraws and
// calls nobody; an old slider takes the value as its fraction; an unknown
// id gets NaN from vornGetValue and a message from vornSetValue.
TEST_F(SliderValues, SetAndGetFromCode) {
  Watch w;
  const Slider s = make(10, 10, 240, 20, range(0, 100, 1, 40), &w);
  struct Set {
    double value, kept;
    int knob;
  } const sets[] = {{57.4, 57, 132}, {150, 100, 214}, {-5, 0, 23}, {60.4, 60, 138}};
  for (const Set& set : sets) {
    SCOPED_TRACE("set to " + std::to_string(set.value));
    settle({s.id});
    const int frames = g_frames[s.id];
    glutSetWindow(client_);
    EXPECT_EQ(vornSetValue(s.id, set.value), 1);
    EXPECT_EQ(glutGetWindow(), client_);
    EXPECT_EQ(vornGetValue(s.id), set.kept);
    EXPECT_EQ(w.bound, set.kept);
    EXPECT_EQ(knob(s), set.knob);
    EXPECT_TRUE(pumpUntil([&] { return g_frames[s.id] > frames; }, support::kDeadline))
        << "not redrawn";
  }
  EXPECT_TRUE(w.changes.empty()) << "vornSetValue called changed";
  EXPECT_EQ(g_messages, std::vector<std::string>{});

  EXPECT_EQ(vornSetValue(s.id, NAN), 0);
  EXPECT_EQ(vornGetValue(s.id), 60.0);
  EXPECT_EQ(g_messages, std::vector<std::string>{"vorn: vornSetValue(" + std::to_string(s.id) +
                                                 "): the value is not a number"});
  g_messages.clear();

  // An old slider: the value is its fraction, and its update is not called.
  static int oldUpdates = 0;
  oldUpdates = 0;
  const int old =
      vornHorizontalSlider(client_, 10, 40, 240, 20, 0.25f, [](float) { ++oldUpdates; });
  ASSERT_NE(old, 0);
  EXPECT_EQ(vornGetValue(old), 0.25);
  EXPECT_EQ(vornSetValue(old, 0.75), 1);
  EXPECT_EQ(vornGetFraction(old), 0.75f);
  EXPECT_EQ(vornGetValue(old), 0.75);
  EXPECT_EQ(vornSetValue(old, 2.0), 1);
  EXPECT_EQ(vornGetFraction(old), 1.0f);
  EXPECT_EQ(oldUpdates, 0);
  EXPECT_EQ(g_messages, std::vector<std::string>{});

  const int gone = make(10, 70, 240, 20, vornOptions()).id;
  glutDestroyWindow(gone);
  ASSERT_TRUE(pumpUntil([&] { return _vornFindSlider(gone) == nullptr; }, support::kDeadline));
  for (const int id : {0, client_, gone, 99999}) {
    SCOPED_TRACE("id " + std::to_string(id));
    g_messages.clear();
    EXPECT_TRUE(std::isnan(vornGetValue(id)));
    EXPECT_EQ(g_messages, std::vector<std::string>{}) << "vornGetValue said something";
    EXPECT_EQ(vornSetValue(id, 1.0), 0);
    EXPECT_EQ(g_messages, std::vector<std::string>{"vorn: vornSetValue(" + std::to_string(id) +
                                                   "): no such slider"});
  }
  EXPECT_EQ(vornGetValue(s.id), 60.0);
}

// ---- The pointer ----

using SliderPointer = SliderTest;

// 128 of 0 … 255 on a 240-pixel slider: presses on the knob, a drag event
// that does not move, layouts and resizes leave the value exactly as it is.
TEST_F(SliderPointer, PressOnTheKnobAndLayoutChangeNothing) {
  Watch w;
  // Stretched: 240 long in the 420-wide window.
  const Slider s = make(10, 10, -170, 20, range(0, 255, 1, 128), &w);
  ASSERT_EQ(knob(s), 119);  // 23 + 191 × 128 / 255 = 118.88
  for (const int at : {119, 134, 104}) {
    SCOPED_TRACE("press at " + std::to_string(at));
    press(s, at);
    dragTo(s, at);
    release(s, at);
    EXPECT_EQ(vornGetValue(s.id), 128.0);
    EXPECT_EQ(knob(s), 119);
  }
  settle({s.id});
  for (const int width : {300, 700, 420}) {
    ASSERT_NO_FATAL_FAILURE(resizeClient(width, 420));
    ASSERT_TRUE(pumpUntil([&] { return sizeOf(s.id).first == width - 180; }, support::kDeadline));
    settle({s.id});
    EXPECT_EQ(vornGetValue(s.id), 128.0) << "at width " << width;
  }
  EXPECT_EQ(knob(s), 119);
  EXPECT_EQ(reported(w), std::vector<double>{});
}

// A drag follows the pointer with the grab's offset, also off the slider
// across its axis; past an end it stays there, and back at the grab point
// it is the grabbed value again, not the value of the knob's pixel.
TEST_F(SliderPointer, DragComesBackToTheGrabbedValue) {
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    Watch w;
    const unsigned flags = vertical ? VORN_VERTICAL : 0u;
    const Slider t =
        make(10, 10, vertical ? 20 : 240, vertical ? 240 : 20, range(0, 1, 0, 1, flags), &w);
    ASSERT_EQ(knob(t), 214);
    press(t, 219);  // 5 past the knob's centre
    dragTo(t, 236);
    EXPECT_EQ(vornGetValue(t.id), 1.0) << "17 past the grab";
    dragTo(t, 219);
    EXPECT_EQ(vornGetValue(t.id), 1.0) << "back at the grab";
    EXPECT_EQ(knob(t), 214);
    dragTo(t, 119);  // the knob's place 114: 91 of 191 along
    EXPECT_DOUBLE_EQ(vornGetValue(t.id), 91.0 / 191.0);
    EXPECT_EQ(knob(t), 114);
    dragTo(t, 119, 60);  // far off the slider across its axis
    EXPECT_DOUBLE_EQ(vornGetValue(t.id), 91.0 / 191.0);
    dragTo(t, 139, -60);
    EXPECT_DOUBLE_EQ(vornGetValue(t.id), 111.0 / 191.0);
    dragTo(t, -40);
    EXPECT_EQ(vornGetValue(t.id), 0.0);
    dragTo(t, 219);
    EXPECT_EQ(vornGetValue(t.id), 1.0);
    release(t, 219);
    const std::vector<double> got = reported(w);
    ASSERT_EQ(got.size(), 4u) << testing::PrintToString(got);
    EXPECT_DOUBLE_EQ(got[0], 91.0 / 191.0);
    EXPECT_DOUBLE_EQ(got[1], 111.0 / 191.0);
    EXPECT_EQ(got[2], 0.0);
    EXPECT_EQ(got[3], 1.0);

    // A value between two pixels (0.3 is at 57.3 of 191) comes back exactly.
    w.changes.clear();
    glutSetWindow(client_);
    vornSetValue(t.id, 0.3);
    ASSERT_EQ(knob(t), 80);
    press(t, 82);
    dragTo(t, 150);
    dragTo(t, 82);
    release(t, 82);
    EXPECT_EQ(vornGetValue(t.id), 0.3);
    EXPECT_EQ(knob(t), 80);
    EXPECT_EQ(reported(w).size(), 2u);
    glutDestroyWindow(t.id);
  }
  // Likewise on a logarithmic slider, whose places rarely lead back to the
  // same double.
  Watch w;
  const Slider s = make(10, 10, 240, 20, range(20, 20000, 0, 100, VORN_LOGARITHMIC), &w);
  const int k = knob(s);
  press(s, k + 3);
  dragTo(s, k + 60);
  dragTo(s, k + 3);
  release(s, k + 3);
  EXPECT_EQ(vornGetValue(s.id), 100.0);
  EXPECT_EQ(reported(w).size(), 2u);
}

// A count 1 … 20 on 240 pixels (about ten pixels a step): a drag in 1-pixel
// moves steps through every value once each way, the knob at each step's
// own pixel.
TEST_F(SliderPointer, SteppedDragStepsPixelByPixel) {
  Watch w;
  const Slider s = make(10, 10, 240, 20, range(1, 20, 1, 1), &w);
  ASSERT_EQ(knob(s), 23);
  press(s, 23);
  std::vector<double> expected;
  for (int at = 24; at <= 240; ++at) {
    dragTo(s, at);
    const double v = vornGetValue(s.id);
    ASSERT_EQ(knob(s), knobAt((v - 1) / 19, 240)) << "at " << at << ", value " << v;
  }
  for (int v = 2; v <= 20; ++v) expected.push_back(v);
  EXPECT_EQ(reported(w), expected);
  for (int at = 239; at >= 23; --at) dragTo(s, at);
  release(s, 23);
  for (int v = 19; v >= 1; --v) expected.push_back(v);
  EXPECT_EQ(reported(w), expected);
  EXPECT_EQ(vornGetValue(s.id), 1.0);
  EXPECT_EQ(knob(s), 23);
}

// A left press held beside the knob pages towards the pointer, and its
// repeats stop where the knob reaches the pointer: the last page takes the
// value under it. The loop runs on past several more repeat ticks.
TEST_F(SliderPointer, HeldPressStopsWhereTheKnobReachesThePointer) {
  struct Case {
    const char* name;
    double step;
    bool vertical;
    double start;
    int at;
    std::vector<double> expected;
  } const cases[] = {
      {"continuous, up", 0, false, 0, 150, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 127.0 / 191.0}},
      {"continuous, down", 0, false, 1, 60, {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 37.0 / 191.0}},
      {"stepped, up", 0.01, false, 0, 150, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.66}},
      {"stepped, vertical, down",
       0.01,
       true,
       1,
       60,
       {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watch w;
    const Slider s = make(10, 10, c.vertical ? 20 : 240, c.vertical ? 240 : 20,
                          range(0, 1, c.step, c.start, c.vertical ? VORN_VERTICAL : 0u), &w);
    press(s, c.at);
    ASSERT_FALSE(w.changes.empty()) << "the press did not page";
    ASSERT_TRUE(
        pumpUntil([&] { return w.changes.size() >= c.expected.size(); }, support::kDeadline))
        << "the repeat stopped after " << w.changes.size() << " pages";
    // Ticks due 20 ms after each other: several fall before this probe.
    ASSERT_TRUE(pumpPast(support::Ms(120)));
    const std::vector<double> got = reported(w);
    ASSERT_EQ(got.size(), c.expected.size()) << testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12) << i;
    if (c.step == 0) {
      EXPECT_EQ(knob(s), c.at) << "the knob is not at the pointer";
    }
    release(s, c.at);
    ASSERT_TRUE(pumpPast(support::Ms(60)));
    EXPECT_EQ(w.changes.size(), c.expected.size()) << "changed after the release";
    glutDestroyWindow(s.id);
  }
}

// The wheel steps the value up (buttons 3 and 6) or down (4 and 5) on a
// press, wherever the pointer is; it neither drags nor pages. The right and
// middle buttons do nothing at all.
TEST_F(SliderPointer, WheelStepsAndOtherButtonsDoNothing) {
  Watch w;
  const Slider s = make(10, 10, 240, 20, range(0, 255, 1, 128), &w);
  struct Case {
    const char* name;
    int button, step;
  } const cases[] = {
      {"wheel up", 3, 1},
      {"wheel right", 6, 1},
      {"wheel down", 4, -1},
      {"wheel left", 5, -1},
      {"right button", GLUT_RIGHT_BUTTON, 0},
      {"middle button", GLUT_MIDDLE_BUTTON, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glutSetWindow(client_);
    vornSetValue(s.id, 128);
    w.changes.clear();
    press(s, 119, c.button);  // on the knob
    dragTo(s, 169);
    release(s, 169, c.button);
    press(s, 180, c.button);  // beside it, above
    release(s, 180, c.button);
    std::vector<double> expected;
    if (c.step != 0) expected = {128.0 + c.step, 128.0 + 2 * c.step};
    EXPECT_EQ(reported(w), expected);
  }
  // At the end nothing changes.
  glutSetWindow(client_);
  vornSetValue(s.id, 255);
  w.changes.clear();
  press(s, 214, 3);
  release(s, 214, 3);
  EXPECT_EQ(reported(w), std::vector<double>{});

  // A continuous slider steps a hundredth of its travel: on a logarithmic
  // one that is a hundredth of the way in log(value).
  Watch lw;
  const Slider logarithmic =
      make(10, 40, 240, 20, range(20, 20000, 0, 20.0 * std::sqrt(1000.0), VORN_LOGARITHMIC), &lw);
  press(logarithmic, 10, 3);
  EXPECT_NEAR(vornGetValue(logarithmic.id), 20.0 * std::pow(1000.0, 0.51), 1e-9);
  press(logarithmic, 10, 4);
  press(logarithmic, 10, 4);
  EXPECT_NEAR(vornGetValue(logarithmic.id), 20.0 * std::pow(1000.0, 0.49), 1e-9);
  EXPECT_EQ(lw.changes.size(), 3u);
}

// The knob at the middle of a logarithmic slider's travel is the geometric
// middle of its range.
TEST_F(SliderPointer, LogarithmicMiddleOfTheTravel) {
  Watch w;
  const Slider s = make(10, 10, 241, 20, range(20, 20000, 0, 20, VORN_LOGARITHMIC), &w);
  press(s, 23);
  dragTo(s, 119);  // 96 of 192
  release(s, 119);
  EXPECT_NEAR(vornGetValue(s.id), 632.46, 0.005);
  EXPECT_EQ(reported(w).size(), 1u);
}

// ---- Keys ----

using SliderKeys = SliderTest;

// A key: special (GLUT_KEY_…) or typed (a character).
struct Key {
  bool special;
  int code;
  const char* name;
};
constexpr Key kRight{true, GLUT_KEY_RIGHT, "Right"}, kLeft{true, GLUT_KEY_LEFT, "Left"},
    kUp{true, GLUT_KEY_UP, "Up"}, kDown{true, GLUT_KEY_DOWN, "Down"},
    kPageUp{true, GLUT_KEY_PAGE_UP, "Page Up"}, kPageDown{true, GLUT_KEY_PAGE_DOWN, "Page Down"},
    kHome{true, GLUT_KEY_HOME, "Home"}, kEnd{true, GLUT_KEY_END, "End"},
    kF1{true, GLUT_KEY_F1, "F1"}, kSpace{false, ' ', "Space"}, kReturn{false, 13, "Return"},
    kLetter{false, 'x', "x"};

void hit(const Slider& s, const Key& k) {
  if (k.special) {
    special(s, k.code);
  } else {
    typed(s, static_cast<unsigned char>(k.code));
  }
}

// Each key from the same start, over the slider.
TEST_F(SliderKeys, StepsPagesAndEnds) {
  const double kLog = 20.0 * std::sqrt(1000.0);
  struct Press {
    Key key;
    double expected;
  };
  struct Kind {
    const char* name;
    VORNoptions options;
    std::vector<Press> presses;
  } const kinds[] = {
      {"0 … 100 by 1",
       range(0, 100, 1, 50),
       {{kRight, 51},
        {kUp, 51},
        {kLeft, 49},
        {kDown, 49},
        {kPageUp, 60},
        {kPageDown, 40},
        {kHome, 0},
        {kEnd, 100},
        {kF1, 50},
        {kSpace, 50},
        {kLetter, 50}}},
      {"reversed 10 … 0 by 1",
       range(10, 0, 1, 5),
       {{kRight, 4}, {kLeft, 6}, {kPageUp, 4}, {kPageDown, 6}, {kHome, 10}, {kEnd, 0}}},
      {"0 … 1 by 0.3, at 0.9",
       range(0, 1, 0.3, 0.9),
       {{kRight, 1}, {kLeft, 0.6}, {kPageUp, 1}, {kHome, 0}, {kEnd, 1}}},
      {"0 … 1 by 0.3, at 1", range(0, 1, 0.3, 1), {{kLeft, 0.9}, {kRight, 1}, {kPageDown, 0.9}}},
      {"continuous 0 … 1",
       range(0, 1, 0, 0.5),
       {{kRight, 0.51}, {kLeft, 0.49}, {kPageUp, 0.6}, {kPageDown, 0.4}, {kEnd, 1}}},
      {"logarithmic 20 … 20000",
       range(20, 20000, 0, kLog, VORN_LOGARITHMIC),
       {{kRight, 20.0 * std::pow(1000.0, 0.51)},
        {kPageUp, 20.0 * std::pow(1000.0, 0.6)},
        {kPageDown, 20.0 * std::pow(1000.0, 0.4)},
        {kHome, 20},
        {kEnd, 20000}}},
      {"switch, off",
       range(0, 1, 0, 0, VORN_SWITCH),
       {{kRight, 1}, {kLeft, 0}, {kEnd, 1}, {kPageUp, 1}, {kSpace, 1}, {kReturn, 1}, {kLetter, 0}}},
      {"switch, on",
       range(0, 1, 0, 1, VORN_SWITCH),
       {{kSpace, 0}, {kReturn, 0}, {kLeft, 0}, {kRight, 1}, {kHome, 0}}},
      {"vertical 0 … 100 by 1", range(0, 100, 1, 50, VORN_VERTICAL), {{kUp, 51}, {kDown, 49}}},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Watch w;
    const bool vertical = (kind.options.flags & VORN_VERTICAL) != 0;
    const Slider s = make(10, 10, vertical ? 20 : 240, vertical ? 240 : 20, kind.options, &w);
    const double start = vornGetValue(s.id);
    for (const Press& p : kind.presses) {
      SCOPED_TRACE(p.key.name);
      glutSetWindow(client_);
      vornSetValue(s.id, start);
      w.changes.clear();
      hit(s, p.key);
      const double v = vornGetValue(s.id);
      EXPECT_NEAR(v, p.expected, 1e-9 * std::max(1.0, std::fabs(p.expected)));
      const std::vector<double> got = reported(w);
      if (p.expected == start) {
        EXPECT_EQ(got, std::vector<double>{}) << "changed for a key that changed nothing";
      } else {
        EXPECT_EQ(got, std::vector<double>{v});
      }
    }
    glutDestroyWindow(s.id);
  }
}

// Keys and the wheel reach every step whatever the slider's length: 0 …
// 255 on 240 pixels (191 of travel), and a count 1 … 20, where 11 Right
// presses from 1 give 12.
TEST_F(SliderKeys, EveryStepIsReachable) {
  struct Case {
    const char* name;
    double min, max;
    bool wheel;  // else the Right and Left keys
  } const cases[] = {
      {"0 … 255 by keys", 0, 255, false},
      {"0 … 255 by the wheel", 0, 255, true},
      {"1 … 20 by keys", 1, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watch w;
    const Slider s = make(10, 10, 240, 20, range(c.min, c.max, 1, c.min), &w);
    // One step up (1) or down (−1): Right or Left, or the wheel up or down.
    auto nudge = [&](int direction) {
      if (!c.wheel) {
        special(s, direction > 0 ? GLUT_KEY_RIGHT : GLUT_KEY_LEFT);
      } else {
        press(s, 100, direction > 0 ? 3 : 4);
        release(s, 100, direction > 0 ? 3 : 4);
      }
    };
    std::vector<double> expected;
    const int count = static_cast<int>(c.max - c.min);
    for (int i = 1; i <= count; ++i) {
      nudge(1);
      expected.push_back(c.min + i);
      if (i == 11 && c.min == 1) {
        EXPECT_EQ(vornGetValue(s.id), 12.0) << "after 11 presses";
      }
    }
    nudge(1);  // at the end: nothing more
    for (int i = count - 1; i >= 0; --i) {
      nudge(-1);
      expected.push_back(c.min + i);
    }
    nudge(-1);
    EXPECT_EQ(reported(w), expected);
    glutDestroyWindow(s.id);
  }
}

// What the program's own key handlers received, and what the toolkit's
// said of each key when the handler passed it on.
struct Forwarded {
  int key;
  bool special;
  int x, y, window;
  int took;
};
std::vector<Forwarded> g_forwarded;
void programKeyboard(unsigned char key, int x, int y) {
  const int window = glutGetWindow();
  const int took = vornKeyboard(key, x, y);
  g_forwarded.push_back({key, false, x, y, window, took});
}
void programSpecial(int key, int x, int y) {
  const int window = glutGetWindow();
  const int took = vornSpecial(key, x, y);
  g_forwarded.push_back({key, true, x, y, window, took});
}
int g_otherSpecials = 0;
void otherSpecial(int, int, int) { ++g_otherSpecials; }

// Keys typed over a slider, old or new, that it does not take reach the
// handlers registered with vornForwardKeys, with the parent current and in
// its coordinates; a focused slider does not take what comes that way.
TEST_F(SliderKeys, UnusedKeysReachTheProgram) {
  g_forwarded.clear();
  Watch nw, sw;
  const Slider n = make(10, 50, 240, 20, range(0, 100, 1, 50), &nw);
  const int oldId = vornHorizontalSlider(client_, 10, 90, 240, 20, 0.5f, nullptr);
  ASSERT_NE(oldId, 0);
  const Slider old{oldId, false, 240, 20};
  const Slider sw_ = make(10, 130, 240, 20, range(0, 1, 0, 0, VORN_SWITCH), &sw);
  ASSERT_TRUE(pumpUntil([&] { return sizeOf(oldId) == std::pair(240, 20); }, support::kDeadline));

  // Nothing registered yet: an unused key goes nowhere, quietly.
  special(n, GLUT_KEY_F1);
  EXPECT_TRUE(g_forwarded.empty());
  EXPECT_EQ(g_messages, std::vector<std::string>{});

  glutSetWindow(n.id);
  EXPECT_EQ(vornForwardKeys(client_, programKeyboard, programSpecial), 1);
  EXPECT_EQ(glutGetWindow(), n.id);
  auto last = [] {
    return g_forwarded.empty() ? Forwarded{-1, false, 0, 0, 0, 0} : g_forwarded.back();
  };

  special(n, GLUT_KEY_F1);
  ASSERT_EQ(g_forwarded.size(), 1u) << "F1 over a slider never reached the program";
  EXPECT_EQ(last().key, GLUT_KEY_F1);
  EXPECT_TRUE(last().special);
  EXPECT_EQ(last().x, 15);
  EXPECT_EQ(last().y, 57);
  EXPECT_EQ(last().window, client_);
  EXPECT_EQ(last().took, 0);
  typed(n, 'q');
  ASSERT_EQ(g_forwarded.size(), 2u);
  EXPECT_EQ(last().key, 'q');
  EXPECT_FALSE(last().special);
  EXPECT_EQ(last().window, client_);
  special(n, GLUT_KEY_RIGHT);  // taken
  EXPECT_EQ(g_forwarded.size(), 2u);
  EXPECT_EQ(vornGetValue(n.id), 51.0);

  special(old, GLUT_KEY_F1);
  ASSERT_EQ(g_forwarded.size(), 3u) << "F1 over an old slider never reached the program";
  EXPECT_EQ(last().key, GLUT_KEY_F1);
  EXPECT_EQ(last().x, 15);
  EXPECT_EQ(last().y, 97);
  EXPECT_EQ(last().window, client_);
  typed(old, 'q');
  ASSERT_EQ(g_forwarded.size(), 4u);
  EXPECT_EQ(last().key, 'q');
  const float fraction = vornGetFraction(oldId);
  special(old, GLUT_KEY_RIGHT);  // taken, as always
  EXPECT_GT(vornGetFraction(oldId), fraction);
  EXPECT_EQ(g_forwarded.size(), 4u);

  typed(sw_, ' ');  // a switch takes Space
  EXPECT_EQ(vornGetValue(sw_.id), 1.0);
  EXPECT_EQ(g_forwarded.size(), 4u);

  // The switch focused, Space over the plain slider: the plain slider does
  // not take it, and the focused switch does not take it from the program.
  ASSERT_EQ(vornFocus(sw_.id), 1);
  typed(n, ' ');
  ASSERT_EQ(g_forwarded.size(), 5u);
  EXPECT_EQ(last().key, ' ');
  EXPECT_EQ(last().took, 0) << "the focused slider took a key handed on to the program";
  EXPECT_EQ(vornGetValue(sw_.id), 1.0);
  special(old, GLUT_KEY_F2);
  ASSERT_EQ(g_forwarded.size(), 6u);
  EXPECT_EQ(last().took, 0);

  // Registered again: the new handlers replace the old ones.
  EXPECT_EQ(vornForwardKeys(client_, nullptr, otherSpecial), 1);
  g_otherSpecials = 0;
  typed(n, 'q');
  special(n, GLUT_KEY_F1);
  EXPECT_EQ(g_forwarded.size(), 6u);
  EXPECT_EQ(g_otherSpecials, 1);
  EXPECT_EQ(reported(nw), std::vector<double>{51});
  EXPECT_EQ(reported(sw), std::vector<double>{1});
  EXPECT_EQ(g_messages, std::vector<std::string>{});
}

// Real key events from the X server, with the pointer over a slider: F1
// and a letter reach the program over a new and an old slider, Right steps
// the new one.
TEST_F(SliderKeys, RealKeysOverSlidersReachTheProgram) {
  g_forwarded.clear();
  Watch w;
  const Slider n = make(10, 50, 240, 20, range(0, 100, 1, 50), &w);
  const int old = vornHorizontalSlider(client_, 10, 90, 240, 20, 0.5f, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return sizeOf(old) == std::pair(240, 20); }, support::kDeadline));
  ASSERT_EQ(vornForwardKeys(client_, programKeyboard, programSpecial), 1);
  settle({n.id, old});

  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  int ignored = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &ignored, &ignored, &ignored, &ignored));
  auto pointTo = [&](int window, int sx, int sy) {
    glutSetWindow(window);
    const Window xw = glXGetCurrentDrawable();
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(x, xw, DefaultRootWindow(x), sx, sy, &rx, &ry, &child);
    XTestFakeMotionEvent(x, DefaultScreen(x), rx, ry, 0);
    XSync(x, False);
  };
  auto type = [&](KeySym sym) {
    const KeyCode code = XKeysymToKeycode(x, sym);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    XSync(x, False);
  };
  struct Case {
    const char* name;
    int window, parentY;
    KeySym sym;
    int key;
    bool special;
  } const cases[] = {
      {"F1 over the new slider", n.id, 50, XK_F1, GLUT_KEY_F1, true},
      {"a letter over the new slider", n.id, 50, XK_q, 'q', false},
      {"F1 over the old slider", old, 90, XK_F1, GLUT_KEY_F1, true},
      {"a letter over the old slider", old, 90, XK_q, 'q', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = g_forwarded.size();
    pointTo(c.window, 100, 10);
    type(c.sym);
    ASSERT_TRUE(pumpUntil([&] { return g_forwarded.size() > before; }, support::kDeadline))
        << "the key never reached the program";
    const Forwarded& f = g_forwarded.back();
    EXPECT_EQ(f.key, c.key);
    EXPECT_EQ(f.special, c.special);
    EXPECT_EQ(f.x, 110);
    EXPECT_EQ(f.y, c.parentY + 10);
    EXPECT_EQ(f.window, client_);
  }
  pointTo(n.id, 100, 10);
  type(XK_Right);
  EXPECT_TRUE(pumpUntil([&] { return vornGetValue(n.id) == 51.0; }, support::kDeadline))
      << "Right over the slider did not step it";
  XTestFakeMotionEvent(x, DefaultScreen(x), 5, 5, 0);
  XCloseDisplay(x);
  EXPECT_EQ(g_forwarded.size(), 4u);
  EXPECT_EQ(reported(w), std::vector<double>{51});
}

// ---- Focus ----

using SliderFocus = SliderTest;

// Which of `ids` takes a Right typed in `window` away from every slider
// (0: none); the step is taken back.
int focusedOf(int window, std::initializer_list<int> ids) {
  std::map<int, double> before;
  for (int id : ids) before[id] = vornGetValue(id);
  glutSetWindow(window);
  const int took = vornSpecial(GLUT_KEY_RIGHT, 0, 0);
  int moved = 0;
  for (int id : ids) {
    if (vornGetValue(id) == before[id]) continue;
    EXPECT_EQ(moved, 0) << "two sliders took one key";
    moved = id;
  }
  EXPECT_EQ(took, moved != 0 ? 1 : 0) << "vornSpecial's answer";
  if (moved != 0) {
    glutSetWindow(window);
    vornSpecial(GLUT_KEY_LEFT, 0, 0);
    EXPECT_EQ(vornGetValue(moved), before[moved]);
  }
  return moved;
}

// Tab runs through a window's enabled new sliders in creation order, past
// the last to none; vornFocus sets the focus and a left press takes it; a
// slider disabled or destroyed loses it.
TEST_F(SliderFocus, TabOrderCodeAndPresses) {
  const VORNoptions o = range(0, 100, 1, 50);
  VORNoptions disabled = o;
  disabled.flags = VORN_DISABLED;
  const int a = make(10, 10, 240, 20, o).id;
  const int b = make(10, 40, 240, 20, disabled).id;
  const int old = vornHorizontalSlider(client_, 10, 70, 240, 20, 0.5f, nullptr);
  const Slider c = make(10, 100, 240, 20, o);
  const int other = openClient(300, 100, 650, 150);
  Watch dw;  // its reports come with its own window current
  const int d = make(other, 10, 10, 240, 20, o, &dw).id;
  auto focused = [&] { return focusedOf(client_, {a, b, c.id, d}); };

  EXPECT_EQ(focused(), 0);
  std::vector<int> order;
  for (int i = 0; i < 4; ++i) {
    glutSetWindow(client_);
    EXPECT_EQ(vornKeyboard('\t', 0, 0), 1) << "Tab " << i;
    order.push_back(focused());
  }
  EXPECT_EQ(order, (std::vector<int>{a, c.id, 0, a}));

  EXPECT_EQ(vornFocus(c.id), 1);
  EXPECT_EQ(focused(), c.id);
  EXPECT_EQ(vornFocus(0), 1);
  EXPECT_EQ(focused(), 0);

  press(Slider{a, false, 240, 20}, 119);  // on the knob: focuses, moves nothing
  release(Slider{a, false, 240, 20}, 119);
  EXPECT_EQ(focused(), a);
  press(Slider{b, false, 240, 20}, 119);  // disabled: nothing
  release(Slider{b, false, 240, 20}, 119);
  EXPECT_EQ(focused(), a);
  EXPECT_EQ(vornGetValue(a), 50.0);

  // Focus in the other window: the keys typed in this one find none.
  EXPECT_EQ(vornFocus(d), 1);
  EXPECT_EQ(focused(), 0);
  EXPECT_EQ(focusedOf(other, {a, d}), d);
  EXPECT_EQ(reported(dw), (std::vector<double>{51, 50}));

  EXPECT_EQ(vornFocus(a), 1);
  EXPECT_EQ(vornSetEnabled(a, 0), 1);
  EXPECT_EQ(focused(), 0) << "a disabled slider kept the focus";
  EXPECT_EQ(vornSetEnabled(a, 1), 1);
  EXPECT_EQ(focused(), 0);

  EXPECT_EQ(vornFocus(c.id), 1);
  glutDestroyWindow(c.id);
  ASSERT_TRUE(pumpUntil([&] { return _vornFindSlider(c.id) == nullptr; }, support::kDeadline));
  glutSetWindow(client_);
  EXPECT_EQ(vornSpecial(GLUT_KEY_RIGHT, 0, 0), 0) << "a destroyed slider kept the focus";
  EXPECT_EQ(vornKeyboard('\t', 0, 0), 1);
  EXPECT_EQ(focusedOf(client_, {a, b}), a);
  EXPECT_EQ(vornGetFraction(old), 0.5f);
  EXPECT_EQ(g_messages, std::vector<std::string>{});
}

// The focused slider takes its keys anywhere in its window but over
// another slider, which takes them itself.
TEST_F(SliderFocus, KeysGoToTheSliderUnderThePointerFirst) {
  Watch aw, bw;
  const Slider a = make(10, 10, 240, 20, range(0, 100, 1, 50), &aw);
  const Slider b = make(10, 40, 240, 20, range(0, 100, 1, 50), &bw);
  const int oldId = vornHorizontalSlider(client_, 10, 70, 240, 20, 0.5f, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return sizeOf(oldId) == std::pair(240, 20); }, support::kDeadline));
  ASSERT_EQ(vornFocus(a.id), 1);

  glutSetWindow(client_);
  EXPECT_EQ(vornSpecial(GLUT_KEY_END, 3, 3), 1);
  EXPECT_EQ(vornSpecial(GLUT_KEY_F1, 3, 3), 0);
  EXPECT_EQ(vornKeyboard('x', 3, 3), 0);
  special(b, GLUT_KEY_HOME);
  special(Slider{oldId, false, 240, 20}, GLUT_KEY_HOME);
  special(a, GLUT_KEY_LEFT);
  EXPECT_EQ(reported(aw), (std::vector<double>{100, 99}));
  EXPECT_EQ(reported(bw), std::vector<double>{0});
  EXPECT_EQ(vornGetFraction(oldId), 0.0f);
}

// ---- When `changed` comes ----

using SliderReports = SliderTest;

// VORN_ON_RELEASE: what the left button does is reported once, at the
// release, if the value differs from the press's; bind follows at once;
// keys and the wheel report each change.
TEST_F(SliderReports, OnRelease) {
  Watch w;
  const Slider s = make(10, 10, 240, 20, range(0, 100, 1, 40, VORN_ON_RELEASE), &w);
  ASSERT_EQ(knob(s), 99);

  press(s, 99);
  dragTo(s, 130);
  const double dragged = vornGetValue(s.id);
  EXPECT_GT(dragged, 40.0);
  EXPECT_EQ(w.bound, dragged) << "bind did not follow the drag";
  dragTo(s, 160);
  EXPECT_EQ(w.bound, vornGetValue(s.id));
  EXPECT_TRUE(w.changes.empty()) << "reported during the drag";
  release(s, 160);
  EXPECT_EQ(reported(w), std::vector<double>{vornGetValue(s.id)});

  // Away and back: nothing to report.
  w.changes.clear();
  const double at = vornGetValue(s.id);
  const int k = knob(s);
  press(s, k);
  dragTo(s, k + 40);
  EXPECT_NE(w.bound, at);
  dragTo(s, k);
  release(s, k);
  EXPECT_EQ(w.bound, at);
  EXPECT_TRUE(w.changes.empty());

  // A page press.
  glutSetWindow(client_);
  vornSetValue(s.id, 40);
  w.changes.clear();
  press(s, 220);
  EXPECT_EQ(w.bound, 50.0);
  EXPECT_TRUE(w.changes.empty());
  release(s, 220);
  EXPECT_EQ(reported(w), std::vector<double>{50});

  // Keys and wheel at once.
  w.changes.clear();
  special(s, GLUT_KEY_RIGHT);
  EXPECT_EQ(reported(w), std::vector<double>{51});
  press(s, 10, 3);
  EXPECT_EQ(reported(w), (std::vector<double>{51, 52}));
  release(s, 10, 3);
  EXPECT_EQ(w.changes.size(), 2u);

  // A switch flips at the press and reports at the release.
  Watch sw;
  const Slider flip = make(10, 40, 240, 20, range(0, 1, 0, 0, VORN_SWITCH | VORN_ON_RELEASE), &sw);
  press(flip, 200);
  EXPECT_EQ(sw.bound, 1.0);
  EXPECT_TRUE(sw.changes.empty());
  release(flip, 200);
  EXPECT_EQ(reported(sw), std::vector<double>{1});
}

// A disabled slider: pointer, wheel and keys change nothing and never
// light it, nor does it take the focus; vornSetValue still moves it.
TEST_F(SliderReports, DisabledSliderTakesNothing) {
  Watch w, sw;
  const Slider s = make(10, 10, 240, 20, range(0, 100, 1, 40, VORN_DISABLED), &w);
  const Slider flip = make(10, 40, 240, 20, range(0, 1, 0, 0, VORN_SWITCH | VORN_DISABLED), &sw);
  hover(s, 99);
  EXPECT_EQ(lit(s), 0) << "a disabled knob lit up";
  press(s, 99);
  dragTo(s, 180);
  release(s, 180);
  press(s, 200);
  ASSERT_TRUE(pumpPast(support::Ms(600)));  // past the first repeat a press would have set
  release(s, 200);
  for (int button : {3, 4}) {
    press(s, 99, button);
    release(s, 99, button);
  }
  for (const Key& k : {kRight, kLeft, kPageUp, kHome, kEnd}) hit(s, k);
  press(flip, 20);
  release(flip, 20);
  typed(flip, ' ');
  typed(flip, 13);
  special(flip, GLUT_KEY_RIGHT);
  EXPECT_EQ(vornGetValue(s.id), 40.0);
  EXPECT_EQ(vornGetValue(flip.id), 0.0);
  EXPECT_EQ(focusedOf(client_, {s.id, flip.id}), 0);

  EXPECT_EQ(vornFocus(s.id), 0);
  EXPECT_EQ(g_messages, std::vector<std::string>{"vorn: vornFocus(" + std::to_string(s.id) +
                                                 "): the slider is disabled"});
  glutSetWindow(client_);
  EXPECT_EQ(vornSetValue(s.id, 60), 1);
  EXPECT_EQ(vornGetValue(s.id), 60.0);
  EXPECT_EQ(w.bound, 60.0);
  EXPECT_EQ(reported(w), std::vector<double>{});
  EXPECT_EQ(reported(sw), std::vector<double>{});

  // Enabled again, it moves and reports.
  EXPECT_EQ(vornSetEnabled(s.id, 1), 1);
  special(s, GLUT_KEY_RIGHT);
  hover(s, knob(s));
  EXPECT_EQ(lit(s), 1);
  EXPECT_EQ(reported(w), std::vector<double>{61});
}

// ---- Refusals and messages ----

using SliderMessages = SliderTest;

// Each bad field: no slider, one message through VORN_MESSAGE (nothing on
// standard output), nothing allocated, no window made, the current window
// kept.
TEST_F(SliderMessages, RefusedOptions) {
  const std::string finite = "vorn: vornSlider: min and max must be finite numbers";
  const std::string equal = "vorn: vornSlider: min and max are equal";
  const std::string step = "vorn: vornSlider: step must be 0 or a positive finite number";
  const std::string logarithmic =
      "vorn: vornSlider: a logarithmic slider needs min and max above 0";
  const std::string widths = "vorn: vornSlider: label_width and value_width must be 0 or more";
  const std::string scale = "vorn: vornSlider: the style's scale must be 0 (automatic) or 1 to 4";
  const std::string format =
      "vorn: vornSlider: the format must hold exactly one %f, %e, %g or %a conversion (flags, "
      "width and precision as up to 3 digits each) beside plain text and %%";
  static VORNstyle style;
  auto scaled = [](double factor) {
    return [factor](VORNoptions& o) {
      style = vornDefaultStyle();
      style.scale = factor;
      o.style = &style;
    };
  };
  struct Case {
    const char* name;
    std::function<void(VORNoptions&)> set;
    std::string message;
  } const cases[] = {
      {"min NaN", [](VORNoptions& o) { o.min = NAN; }, finite},
      {"max infinite", [](VORNoptions& o) { o.max = INFINITY; }, finite},
      {"min −infinite",
       [](VORNoptions& o) {
         o.min = -INFINITY;
         o.max = 1;
       },
       finite},
      {"equal", [](VORNoptions& o) { o.min = o.max = 5; }, equal},
      {"step negative", [](VORNoptions& o) { o.step = -1; }, step},
      {"step NaN", [](VORNoptions& o) { o.step = NAN; }, step},
      {"step infinite", [](VORNoptions& o) { o.step = INFINITY; }, step},
      {"logarithmic from 0",
       [](VORNoptions& o) {
         o.max = 10;
         o.flags = VORN_LOGARITHMIC;
       },
       logarithmic},
      {"logarithmic over 0 … 1 by default", [](VORNoptions& o) { o.flags = VORN_LOGARITHMIC; },
       logarithmic},
      {"logarithmic below 0",
       [](VORNoptions& o) {
         o.min = -1;
         o.max = 10;
         o.flags = VORN_LOGARITHMIC;
       },
       logarithmic},
      {"value NaN", [](VORNoptions& o) { o.value = NAN; },
       "vorn: vornSlider: value is not a number"},
      {"label_width", [](VORNoptions& o) { o.label_width = -1; }, widths},
      {"value_width", [](VORNoptions& o) { o.value_width = -5; }, widths},
      {"unknown flag", [](VORNoptions& o) { o.flags = 0x20; },
       "vorn: vornSlider: unknown flags 0x20"},
      {"unknown flags beside known ones",
       [](VORNoptions& o) { o.flags = VORN_VERTICAL | 0x80 | 0x100; },
       "vorn: vornSlider: unknown flags 0x180"},
      {"scale ½", scaled(0.5), scale},
      {"scale 5", scaled(5), scale},
      {"scale NaN", scaled(NAN), scale},
      {"format %d", [](VORNoptions& o) { o.format = "%d"; }, format},
      {"format %s", [](VORNoptions& o) { o.format = "%s"; }, format},
      {"format %n", [](VORNoptions& o) { o.format = "%.0f%n"; }, format},
      {"format two conversions", [](VORNoptions& o) { o.format = "%f %f"; }, format},
      {"format none", [](VORNoptions& o) { o.format = "value"; }, format},
      {"format only %%", [](VORNoptions& o) { o.format = "100%%"; }, format},
      {"format *", [](VORNoptions& o) { o.format = "%*f"; }, format},
      {"format .*", [](VORNoptions& o) { o.format = "%.*f"; }, format},
      {"format l", [](VORNoptions& o) { o.format = "%lf"; }, format},
      {"format L", [](VORNoptions& o) { o.format = "%Lf"; }, format},
      {"format lone %", [](VORNoptions& o) { o.format = "%f %"; }, format},
      {"format 4-digit width", [](VORNoptions& o) { o.format = "%1234f"; }, format},
      {"format 4-digit precision", [](VORNoptions& o) { o.format = "%.1234f"; }, format},
      {"format positional", [](VORNoptions& o) { o.format = "%1$f"; }, format},
  };
  const int current = glutGetWindow();
  const VORNslider* const head = _vornSliders;
  const size_t live = liveAllocations().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VORNoptions o = vornOptions();
    c.set(o);
    g_messages.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(vornSlider(client_, 10, 10, 240, 20, &o), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_messages, std::vector<std::string>{c.message});
    EXPECT_EQ(_vornSliders, head);
    EXPECT_EQ(glutGetWindow(), current);
    EXPECT_EQ(liveAllocations().size(), live) << "memory kept for a refused slider";
  }
  // The parent must be a window.
  g_messages.clear();
  const VORNoptions o = vornOptions();
  EXPECT_EQ(vornSlider(client_ + 1000, 10, 10, 240, 20, &o), 0);
  EXPECT_EQ(g_messages, std::vector<std::string>{"vorn: window " + std::to_string(client_ + 1000) +
                                                 " does not exist, no slider created"});
  EXPECT_EQ(_vornSliders, head);
  EXPECT_EQ(liveAllocations().size(), live);
}

// Formats with one conversion of a double beside plain text are taken.
TEST_F(SliderMessages, AcceptedFormats) {
  for (const char* format :
       {"%.0f", "%+08.3e", "\xc3\x97%.3g", "%% %a", "%5.1f dB", "%#g", "%123.123f", "%-6.2g"}) {
    SCOPED_TRACE(format);
    VORNoptions o = range(0, 255, 1, 128);
    o.format = format;
    const int id = vornSlider(client_, 10, 10, 240, 20, &o);
    EXPECT_NE(id, 0);
    EXPECT_EQ(g_messages, std::vector<std::string>{});
    g_messages.clear();
    if (id != 0) glutDestroyWindow(id);
  }
}

// The calls on a made slider: unknown ids and old sliders, each with its
// message; vornGetValue says nothing.
TEST_F(SliderMessages, OtherCallsOnUnknownAndOldSliders) {
  const int old = vornHorizontalSlider(client_, 10, 10, 240, 20, 0.5f, nullptr);
  VORNoptions o = vornOptions();
  o.flags = VORN_DISABLED;
  const int disabled = make(10, 40, 240, 20, o).id;
  const int unknown = 99999;
  const std::string u = std::to_string(unknown), d = std::to_string(old);
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    std::string message;
  } const cases[] = {
      {"set value, unknown", [&] { return vornSetValue(unknown, 1); }, 0,
       "vorn: vornSetValue(" + u + "): no such slider"},
      {"set label, unknown", [&] { return vornSetLabel(unknown, "a"); }, 0,
       "vorn: vornSetLabel(" + u + "): no such slider"},
      {"set label, old", [&] { return vornSetLabel(old, "a"); }, 0,
       "vorn: vornSetLabel(" + d + "): not made by vornSlider"},
      {"set enabled, unknown", [&] { return vornSetEnabled(unknown, 1); }, 0,
       "vorn: vornSetEnabled(" + u + "): no such slider"},
      {"set enabled, old", [&] { return vornSetEnabled(old, 0); }, 0,
       "vorn: vornSetEnabled(" + d + "): not made by vornSlider"},
      {"focus, unknown", [&] { return vornFocus(unknown); }, 0,
       "vorn: vornFocus(" + u + "): no such slider"},
      {"focus, old", [&] { return vornFocus(old); }, 0,
       "vorn: vornFocus(" + d + "): not made by vornSlider"},
      {"focus, disabled", [&] { return vornFocus(disabled); }, 0,
       "vorn: vornFocus(" + std::to_string(disabled) + "): the slider is disabled"},
      {"focus, none", [&] { return vornFocus(0); }, 1, ""},
      {"get value, unknown", [&] { return std::isnan(vornGetValue(unknown)) ? 1 : 0; }, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_messages.clear();
    glutSetWindow(client_);
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(glutGetWindow(), client_);
    EXPECT_EQ(g_messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

// Without memory nothing is made, one message says so, and whatever was
// allocated before the failure is given back.
TEST_F(SliderMessages, OutOfMemory) {
  VORNoptions o = range(0, 255, 1, 128);
  o.label = "Red";
  o.format = "%.0f";
  const VORNslider* const head = _vornSliders;
  const size_t live = liveAllocations().size();
  int made = 0;
  for (int allowed = 0; allowed < 8 && made == 0; ++allowed) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
    g_messages.clear();
    glutSetWindow(client_);
    g_allocationsLeft = allowed;
    made = vornSlider(client_, 10, 10, 240, 20, &o);
    g_allocationsLeft = -1;
    EXPECT_EQ(glutGetWindow(), client_);
    if (made != 0) {
      EXPECT_EQ(g_messages, std::vector<std::string>{});
      EXPECT_GE(allowed, 2) << "a record and a label copy from fewer allocations";
      break;
    }
    EXPECT_EQ(g_messages, std::vector<std::string>{"vorn: out of memory, no slider created"});
    EXPECT_EQ(_vornSliders, head);
    EXPECT_EQ(liveAllocations().size(), live) << "memory of the slider not made was kept";
  }
  ASSERT_NE(made, 0) << "never made, even with 8 allocations";

  // Labels: a copy each, the old one given back; none kept for no label.
  g_messages.clear();
  const size_t withLabel = liveAllocations().size();
  EXPECT_EQ(vornSetLabel(made, "Green"), 1);
  EXPECT_EQ(vornSetLabel(made, "Blue, a longer label"), 1);
  EXPECT_EQ(liveAllocations().size(), withLabel) << "replaced labels were kept";
  g_allocationsLeft = 0;
  EXPECT_EQ(vornSetLabel(made, "Alpha"), 0);
  EXPECT_EQ(g_messages, std::vector<std::string>{"vorn: vornSetLabel(" + std::to_string(made) +
                                                 "): out of memory"});
  EXPECT_EQ(vornSetLabel(made, nullptr), 1) << "no label needs no memory";
  g_allocationsLeft = -1;
  EXPECT_EQ(liveAllocations().size(), withLabel - 1);

  // Forwarding, for a window that has none yet.
  g_messages.clear();
  g_allocationsLeft = 0;
  EXPECT_EQ(vornForwardKeys(client_, programKeyboard, programSpecial), 0);
  g_allocationsLeft = -1;
  EXPECT_EQ(g_messages, std::vector<std::string>{"vorn: vornForwardKeys(" +
                                                 std::to_string(client_) + "): out of memory"});
  EXPECT_EQ(vornForwardKeys(client_, programKeyboard, programSpecial), 1);
}

// Every message of the toolkit goes through VORN_MESSAGE, those of the old
// sliders' functions too: nothing reaches standard output.
TEST_F(SliderMessages, AllGoThroughVornMessage) {
  testing::internal::CaptureStdout();
  vornSetFraction(99999, 0.5f);
  vornHorizontalSlider(client_ + 1000, 0, 0, 10, 10, 0.0f, nullptr);
  glutSetWindow(client_);
  _vornKey(GLUT_KEY_END, 0, 0);  // a slider handler in a window that is none
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(g_messages, (std::vector<std::string>{
                            "vorn: vornSetFraction(99999): no such slider",
                            "vorn: window " + std::to_string(client_ + 1000) +
                                " does not exist, no slider created",
                            "vorn: _vornCurrentSlider() failed!",
                        }));
}

// ---- Pixels ----

// A window's pixels read from the X server, addressed as the sliders count:
// from the bottom-left corner, y upwards.
struct Shot {
  xwin::Pixels px;
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < px.width && y < px.height; }
  const unsigned char* at(int x, int y) const { return px.at(x, px.height - 1 - y); }
  bool is(int x, int y, Colour c) const { return inside(x, y) && support::near(at(x, y), c, 1); }
  std::string say(int x, int y) const {
    if (!inside(x, y)) return "(" + std::to_string(x) + ", " + std::to_string(y) + ") outside";
    const unsigned char* p = at(x, y);
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) +
           " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
  }
};

Shot shoot(int window) {
  glutSetWindow(window);
  glFinish();
  Display* dpy = glXGetCurrentDisplay();
  XSync(dpy, False);
  Shot s;
  EXPECT_TRUE(xwin::capture(dpy, glXGetCurrentDrawable(), s.px)) << "no capture of " << window;
  return s;
}

constexpr Colour kText{0.1f, 0.1f, 0.1f};
constexpr Colour kTextBackground{0.9f, 0.9f, 0.9f};
constexpr Colour kFocus{0.2f, 0.4f, 0.9f};
const Colour kKnob = support::face(true, false);
const Colour kLitKnob = support::face(true, true);
const Colour kTrough = support::face(false, false);

// A colour halfway to its grey, as the disabled colours are.
Colour halfGrey(Colour c) {
  const double g = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  return {static_cast<float>((c.r + g) / 2), static_cast<float>((c.g + g) / 2),
          static_cast<float>((c.b + g) / 2)};
}

// Line i (0 the outermost) of a bevel `width` lines wide: light lines
// darken inwards, dark ones lighten.
Colour bevel(bool light, int i, int width) {
  return support::bevelLine(light, static_cast<float>(i) / (5.0f * static_cast<float>(width)));
}

// The text-coloured pixels of a picture inside columns x0 … x1 − 1 and
// rows y0 … y1 − 1: their bounding box, and their pattern in it ('#' for
// text), top row first.
struct Ink {
  int left = -1, right = -1, bottom = -1, top = -1;
  std::vector<std::string> rows;
  bool none() const { return left < 0; }
};

Ink inkIn(const Shot& s, int x0, int y0, int x1, int y1) {
  Ink ink;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!s.is(x, y, kText)) continue;
      if (ink.none()) {
        ink.left = ink.right = x;
        ink.bottom = ink.top = y;
      }
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.bottom = std::min(ink.bottom, y);
      ink.top = std::max(ink.top, y);
    }
  }
  for (int y = ink.top; !ink.none() && y >= ink.bottom; --y) {
    std::string row;
    for (int x = ink.left; x <= ink.right; ++x) row += s.is(x, y, kText) ? '#' : '.';
    ink.rows.push_back(row);
  }
  return ink;
}

using SliderLook = SliderTest;

// 0 … 255 by 1, labelled "Red" in a room of 60, its value in one of 50.
VORNoptions redWithRooms(double value) {
  VORNoptions o = range(0, 255, 1, value);
  o.label = "Red";
  o.format = "%.0f";
  o.label_width = 60;
  o.value_width = 50;
  return o;
}

// Label and value text in the text colour inside their rooms, on the text
// background; the label left-aligned after the padding, the value
// right-aligned before it; the trough fills what is left.
PIXEL_TEST_F(SliderLook, TextsInTheirRooms) {
  const Slider s = make(10, 10, 300, 24, redWithRooms(128));
  // The trough runs over 60 … 249: the travel 83 … 224.
  EXPECT_EQ(knob(s), 83 + 71);  // 141 × 128 / 255 = 70.78
  ASSERT_TRUE(settle({s.id}));
  const Shot shot = shoot(s.id);
  ASSERT_EQ(shot.px.width, 300);
  ASSERT_EQ(shot.px.height, 24);

  const Ink label = inkIn(shot, 0, 0, 60, 24);
  const Ink value = inkIn(shot, 250, 0, 300, 24);
  ASSERT_FALSE(label.none()) << "no label";
  ASSERT_FALSE(value.none()) << "no value text";
  EXPECT_GE(label.left, 4);
  EXPECT_LE(label.left, 6) << "the label is not left-aligned after the padding";
  EXPECT_LE(value.right, 295);
  EXPECT_GE(value.right, 293) << "the value is not right-aligned before the padding";
  for (const Ink* ink : {&label, &value}) {
    EXPECT_LE(std::abs(ink->bottom + ink->top - 23), 3)
        << "text rows " << ink->bottom << " … " << ink->top << " not centred across";
  }
  EXPECT_TRUE(inkIn(shot, 60, 0, 250, 24).none()) << "text over the trough";
  for (const auto& [x, y] :
       {std::pair(1, 1), std::pair(58, 22), std::pair(251, 1), std::pair(298, 22)}) {
    EXPECT_TRUE(shot.is(x, y, kTextBackground)) << shot.say(x, y);
  }
  // The trough's outer bevel at its left and right ends, the rooms beside.
  EXPECT_TRUE(shot.is(59, 12, kTextBackground)) << shot.say(59, 12);
  EXPECT_TRUE(shot.is(60, 12, support::upperLeftBevel(false, 0))) << shot.say(60, 12);
  EXPECT_TRUE(shot.is(249, 12, support::lowerRightBevel(false, false, 0))) << shot.say(249, 12);
  EXPECT_TRUE(shot.is(250, 12, kTextBackground)) << shot.say(250, 12);
  EXPECT_TRUE(shot.is(knob(s) - 10, 12, kKnob)) << shot.say(knob(s) - 10, 12);

  // Rooms measured: the label's is its text and the padding; the value's
  // holds the widest value, so that the travel's end stays where it is.
  VORNoptions m = range(0, 255, 1, 0);
  m.label = "Red";
  m.format = "%.0f";
  const Slider measured = make(10, 50, 300, 24, m);
  const int labelRoom =
      glutBitmapLength(GLUT_BITMAP_HELVETICA_12, reinterpret_cast<const unsigned char*>("Red")) + 8;
  EXPECT_EQ(knob(measured), labelRoom + 23) << "the trough does not start after the label";
  glutSetWindow(client_);
  vornSetValue(measured.id, 255);
  const int end = knob(measured) + 26;  // the trough's end
  for (const double v : {7.0, 255.0}) {
    glutSetWindow(client_);
    vornSetValue(measured.id, v);
    ASSERT_TRUE(settle({measured.id}));
    const Shot ms = shoot(measured.id);
    const Ink text = inkIn(ms, 0, 0, 300, 24);
    const Ink right = inkIn(ms, end, 0, 300, 24);
    EXPECT_EQ(right.right, text.right);
    EXPECT_GE(right.left, end + 3) << "value " << v << " reaches into the trough";
    EXPECT_LE(right.right, 295) << "value " << v;
  }
  glutSetWindow(client_);
  vornSetValue(measured.id, 255);
  EXPECT_EQ(knob(measured) + 26, end) << "the trough moved with the value";
}

// A vertical slider: the label's room on top, the value's below, each
// 12 + 2 × 4 high, the texts centred across.
PIXEL_TEST_F(SliderLook, TextsOfAVerticalSlider) {
  VORNoptions o = range(0, 255, 1, 0, VORN_VERTICAL);
  o.label = "Vol";
  o.format = "%.0f";
  const Slider s = make(10, 10, 40, 240, o);
  EXPECT_EQ(knob(s), 20 + 23);
  ASSERT_TRUE(settle({s.id}));
  const Shot shot = shoot(s.id);
  const Ink label = inkIn(shot, 0, 220, 40, 240);
  const Ink value = inkIn(shot, 0, 0, 40, 20);
  ASSERT_FALSE(label.none()) << "no label";
  ASSERT_FALSE(value.none()) << "no value text";
  for (const Ink* ink : {&label, &value}) {
    EXPECT_LE(std::abs(ink->left + ink->right - 39), 3)
        << "text columns " << ink->left << " … " << ink->right << " not centred across";
  }
  EXPECT_TRUE(inkIn(shot, 0, 20, 40, 220).none()) << "text over the trough";
  EXPECT_TRUE(shot.is(20, 220, kTextBackground)) << shot.say(20, 220);
  EXPECT_TRUE(shot.is(20, 219, support::upperLeftBevel(false, 0))) << shot.say(20, 219);
  EXPECT_TRUE(shot.is(20, 20, support::lowerRightBevel(false, false, 0))) << shot.say(20, 20);
  EXPECT_TRUE(shot.is(20, 19, kTextBackground)) << shot.say(20, 19);
}

// What the texts say, compared glyph for glyph with labels: the value
// formatted, the label as set, and UTF-8 shown where the fonts have the
// character (Latin-1), '?' for anything else.
PIXEL_TEST_F(SliderLook, TextsSayWhatTheyShould) {
  VORNoptions plain = range(0, 255, 1, 128);
  plain.label_width = 120;
  plain.value_width = 80;
  const Slider reference = make(10, 10, 300, 24, plain);
  const Slider subject = make(10, 40, 300, 24, plain);
  auto labelInk = [](const Slider& s) {
    settle({s.id});
    return inkIn(shoot(s.id), 0, 0, 120, 24).rows;
  };
  struct Case {
    const char* name;
    const char* label;
    const char* shown;
  } const cases[] = {
      {"Latin-1 from UTF-8", "caf\xc3\xa9 \xc3\x97", "caf\xc3\xa9 \xc3\x97"},
      {"beyond Latin-1", "\xe2\x82\xac 5", "? 5"},
      {"a byte that is no UTF-8",
       "a\xff"
       "b",
       "a?b"},
      {"a control byte",
       "a\x01"
       "b",
       "a?b"},
      {"a cut sequence", "a\xc3", "a?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(vornSetLabel(subject.id, c.label), 1);
    ASSERT_EQ(vornSetLabel(reference.id, c.shown), 1);
    const std::vector<std::string> got = labelInk(subject);
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got, labelInk(reference));
  }
  // é is drawn as é, not as '?'.
  ASSERT_EQ(vornSetLabel(reference.id, "?"), 1);
  ASSERT_EQ(vornSetLabel(subject.id, "\xc3\xa9"), 1);
  EXPECT_NE(labelInk(subject), labelInk(reference));

  // Value texts against labels of the same text.
  struct Value {
    const char* format;
    double min, max, value;
    const char* shown;
  } const values[] = {
      {"%.0f", 0, 255, 128, "128"},
      {"%.0f", 0, 255, 37, "37"},
      {"\xc3\x97%.3g", 0, 4, 2,
       "\xc3\x97"
       "2"},
      {"%.1f%%", 0, 100, 12.5, "12.5%"},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.shown);
    VORNoptions o = range(v.min, v.max, 0, v.value);
    o.format = v.format;
    o.label_width = 40;
    o.value_width = 80;
    const Slider valued = make(10, 70, 300, 24, o);
    ASSERT_TRUE(settle({valued.id}));
    const std::vector<std::string> got = inkIn(shoot(valued.id), 220, 0, 300, 24).rows;
    ASSERT_EQ(vornSetLabel(reference.id, v.shown), 1);
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got, labelInk(reference));
    glutDestroyWindow(valued.id);
  }
}

// Rooms too wide for the slider shrink so that the trough keeps the knob
// and its bevels: the knob stays whole and the texts stay out of it.
PIXEL_TEST_F(SliderLook, ShortSliderKeepsTheKnobWhole) {
  const Slider s = make(10, 10, 100, 24, redWithRooms(255));
  const int at = knob(s);
  glutSetWindow(client_);
  vornSetValue(s.id, 0);
  EXPECT_EQ(knob(s), at) << "a trough of 49 has a single knob position";
  ASSERT_TRUE(settle({s.id}));
  const Shot shot = shoot(s.id);
  // The face along row 12: 17 before the knob to 19 after it, the grooves
  // between.
  for (int c = at - 17; c <= at + 19; ++c) {
    if (c >= at - 4 && c <= at + 5) continue;
    EXPECT_TRUE(shot.is(c, 12, kKnob)) << shot.say(c, 12);
  }
  EXPECT_FALSE(shot.is(at - 18, 12, kKnob)) << shot.say(at - 18, 12);
  EXPECT_FALSE(shot.is(at + 20, 12, kKnob)) << shot.say(at + 20, 12);
  EXPECT_TRUE(inkIn(shot, at - 23, 0, at + 26, 24).none()) << "text over the trough";
}

// Disabled: the trough and knob halfway to their grey, never lit.
PIXEL_TEST_F(SliderLook, DisabledColours) {
  const VORNstyle d = vornDefaultStyle();
  const Colour trough = halfGrey(kTrough), knobColour = halfGrey(kKnob), text = halfGrey(kText);
  for (const auto& [field, expected] :
       {std::pair(d.disabled_trough, trough), std::pair(d.disabled_knob, knobColour),
        std::pair(d.disabled_text, text)}) {
    EXPECT_NEAR(field.red, expected.r, 1e-6);
    EXPECT_NEAR(field.green, expected.g, 1e-6);
    EXPECT_NEAR(field.blue, expected.b, 1e-6);
  }
  const Slider s = make(10, 10, 240, 20, range(0, 1, 0, 0, VORN_DISABLED));
  hover(s, 23);
  ASSERT_TRUE(settle({s.id}));
  const Shot shot = shoot(s.id);
  EXPECT_TRUE(shot.is(13, 10, knobColour)) << shot.say(13, 10);
  EXPECT_TRUE(shot.is(35, 10, knobColour)) << shot.say(35, 10);
  EXPECT_TRUE(shot.is(120, 10, trough)) << shot.say(120, 10);

  // Enabled again: today's colours, lit under the pointer.
  ASSERT_EQ(vornSetEnabled(s.id, 1), 1);
  hover(s, 23);
  ASSERT_TRUE(settle({s.id}));
  const Shot enabled = shoot(s.id);
  EXPECT_TRUE(enabled.is(13, 10, kLitKnob)) << enabled.say(13, 10);
  EXPECT_TRUE(enabled.is(120, 10, kTrough)) << enabled.say(120, 10);
}

// The focused slider has a one-pixel frame in the focus colour at its
// window's edges; without the focus the edges are the trough's bevel.
PIXEL_TEST_F(SliderLook, FocusFrame) {
  const Slider s = make(10, 10, 240, 20, vornOptions());
  const Slider other = make(10, 40, 240, 20, vornOptions());
  ASSERT_EQ(vornFocus(s.id), 1);
  ASSERT_TRUE(settle({s.id, other.id}));
  const Shot focused = shoot(s.id);
  for (const auto& [x, y] :
       {std::pair(120, 0), std::pair(120, 19), std::pair(0, 10), std::pair(239, 10),
        std::pair(0, 0), std::pair(239, 19), std::pair(30, 0)}) {
    EXPECT_TRUE(focused.is(x, y, kFocus)) << focused.say(x, y);
  }
  EXPECT_TRUE(focused.is(120, 1, support::lowerRightBevel(false, false, 1))) << focused.say(120, 1);
  EXPECT_TRUE(focused.is(1, 10, support::upperLeftBevel(false, 1))) << focused.say(1, 10);
  const Shot unfocused = shoot(other.id);
  EXPECT_TRUE(unfocused.is(120, 0, support::lowerRightBevel(false, false, 0)))
      << unfocused.say(120, 0);

  ASSERT_EQ(vornFocus(0), 1);
  ASSERT_TRUE(settle({s.id}));
  const Shot after = shoot(s.id);
  EXPECT_TRUE(after.is(120, 0, support::lowerRightBevel(false, false, 0))) << after.say(120, 0);
  EXPECT_TRUE(after.is(0, 10, support::upperLeftBevel(false, 0))) << after.say(0, 10);
}

// A switch: a short trough of 2 × 43 + 2 × 3 at the start, the knob at its
// start when off and at its end when on, the trough's face in the focus
// colour when on. A press anywhere flips it.
PIXEL_TEST_F(SliderLook, Switch) {
  Watch w;
  const Slider s = make(10, 10, 240, 20, range(0, 1, 0, 0, VORN_SWITCH), &w);
  ASSERT_EQ(knob(s), 23);
  ASSERT_TRUE(settle({s.id}));
  const Shot off = shoot(s.id);
  EXPECT_TRUE(off.is(13, 10, kKnob)) << off.say(13, 10);
  EXPECT_TRUE(off.is(35, 10, kKnob)) << off.say(35, 10);
  EXPECT_TRUE(off.is(70, 10, kTrough)) << off.say(70, 10);
  EXPECT_TRUE(off.is(91, 10, support::lowerRightBevel(false, false, 0))) << off.say(91, 10);
  EXPECT_TRUE(off.is(92, 10, kTextBackground)) << off.say(92, 10);
  EXPECT_TRUE(off.is(200, 10, kTextBackground)) << off.say(200, 10);

  press(s, 200);  // beyond the short trough
  release(s, 200);
  EXPECT_EQ(vornGetValue(s.id), 1.0);
  EXPECT_EQ(knob(s), 66);
  ASSERT_TRUE(settle({s.id}));
  const Shot on = shoot(s.id);
  EXPECT_TRUE(on.is(56, 10, kKnob) || on.is(56, 10, kLitKnob)) << on.say(56, 10);
  EXPECT_TRUE(on.is(78, 10, kKnob) || on.is(78, 10, kLitKnob)) << on.say(78, 10);
  EXPECT_TRUE(on.is(20, 10, kFocus)) << on.say(20, 10);
  EXPECT_TRUE(on.is(92, 10, kTextBackground)) << on.say(92, 10);

  press(s, 66);  // on the knob
  release(s, 66);
  EXPECT_EQ(reported(w), (std::vector<double>{1, 0}));
}

// At scale 2 the knob is 86 long with bevels of 6, 40 before its
// position; the focus frame is 2 wide.
PIXEL_TEST_F(SliderLook, ScaleTwo) {
  VORNstyle style = vornDefaultStyle();
  style.scale = 2;
  VORNoptions o = vornOptions();
  o.style = &style;
  const Slider s = make(10, 10, 300, 40, o);
  EXPECT_EQ(knob(s), 46);
  ASSERT_TRUE(settle({s.id}));
  const Shot shot = shoot(s.id);
  // Along row 20: the trough's sixth line, the knob's box 6 … 91.
  struct Pixel {
    int x, y;
    Colour c;
    const char* what;
  } const pixels[] = {
      {5, 20, bevel(false, 5, 6), "trough, left line 5"},
      {6, 20, bevel(true, 0, 6), "knob, left line 0"},
      {11, 20, bevel(true, 5, 6), "knob, left line 5"},
      {12, 20, kKnob, "knob face, left end"},
      {85, 20, kKnob, "knob face, right end"},
      {86, 20, bevel(false, 5, 6), "knob, right line 5"},
      {91, 20, bevel(false, 0, 6), "knob, right line 0"},
      {92, 20, kTrough, "trough face after the knob"},
      {70, 6, bevel(false, 0, 6), "knob, bottom line 0"},
      {70, 12, kKnob, "knob face, bottom"},
      {70, 27, kKnob, "knob face, top"},
      {70, 28, bevel(true, 5, 6), "knob, top line 5"},
      {70, 33, bevel(true, 0, 6), "knob, top line 0"},
      {70, 34, bevel(false, 5, 6), "trough, top line 5"},
      {150, 0, bevel(true, 0, 6), "trough, bottom line 0"},
  };
  for (const Pixel& p : pixels)
    EXPECT_TRUE(shot.is(p.x, p.y, p.c)) << p.what << ": " << shot.say(p.x, p.y);
  glutSetWindow(client_);
  special(s, GLUT_KEY_END);
  EXPECT_EQ(knob(s), 300 - 46 - 6);

  ASSERT_EQ(vornFocus(s.id), 1);
  ASSERT_TRUE(settle({s.id}));
  const Shot focused = shoot(s.id);
  EXPECT_TRUE(focused.is(150, 0, kFocus)) << focused.say(150, 0);
  EXPECT_TRUE(focused.is(150, 1, kFocus)) << focused.say(150, 1);
  EXPECT_FALSE(focused.is(150, 2, kFocus)) << focused.say(150, 2);
}

// The default style is the old sliders' colours: a new slider with no
// texts draws pixel for pixel what an old one does, lit or not. A default
// style set by the program is what new sliders get.
PIXEL_TEST_F(SliderLook, DefaultStyleIsTheOldSlidersLook) {
  const VORNstyle d = vornDefaultStyle();
  struct Field {
    const char* name;
    VORNcolour got;
    Colour expected;
  } const fields[] = {
      {"trough", d.trough, kTrough},
      {"knob", d.knob, kKnob},
      {"lit knob", d.lit_knob, kLitKnob},
      {"light groove", d.light_groove, support::kLightGroove},
      {"dark groove", d.dark_groove, support::kDarkGroove},
      {"text", d.text, kText},
      {"text background", d.text_background, kTextBackground},
      {"focus", d.focus, kFocus},
  };
  for (const Field& f : fields) {
    EXPECT_FLOAT_EQ(f.got.red, f.expected.r) << f.name;
    EXPECT_FLOAT_EQ(f.got.green, f.expected.g) << f.name;
    EXPECT_FLOAT_EQ(f.got.blue, f.expected.b) << f.name;
  }
  EXPECT_EQ(d.scale, 0.0);

  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    const int w = vertical ? 20 : 240, h = vertical ? 240 : 20;
    const int old = vertical ? vornVerticalSlider(client_, 10, 10, w, h, 95.0f / 191.0f, nullptr)
                             : vornHorizontalSlider(client_, 10, 10, w, h, 95.0f / 191.0f, nullptr);
    const Slider made = make(vertical ? 300 : 10, vertical ? 10 : 50, w, h,
                             range(0, 1, 0, 95.0 / 191.0, vertical ? VORN_VERTICAL : 0u));
    ASSERT_TRUE(pumpUntil([&] { return sizeOf(old) == std::pair(w, h); }, support::kDeadline));
    const Slider oldSlider{old, vertical, w, h};
    ASSERT_EQ(knob(made), 118);
    ASSERT_EQ(knob(oldSlider), 118);
    for (const bool hovered : {false, true}) {
      SCOPED_TRACE(hovered ? "lit" : "unlit");
      hover(made, hovered ? 118 : 200);
      hover(oldSlider, hovered ? 118 : 200);
      ASSERT_EQ(lit(made), hovered ? 1 : 0);
      ASSERT_TRUE(settle({made.id, old}));
      const Shot a = shoot(old), b = shoot(made.id);
      ASSERT_EQ(a.px.width, b.px.width);
      ASSERT_EQ(a.px.height, b.px.height);
      int differ = 0;
      std::string first;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          // The top-right corner, where two bevel lines end, is each
          // rasteriser's own (softpipe leaves it to what was cleared).
          if (x == w - 1 && y == h - 1) continue;
          if (std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) continue;
          if (differ++ == 0) first = "old " + a.say(x, y) + ", new " + b.say(x, y);
        }
      }
      EXPECT_EQ(differ, 0) << "pixels differ; first: " << first;
    }
    glutDestroyWindow(old);
    glutDestroyWindow(made.id);
  }

  VORNstyle green = vornDefaultStyle();
  green.knob = {0.2f, 0.6f, 0.3f};
  vornSetDefaultStyle(&green);
  const Slider styled = make(10, 10, 240, 20, vornOptions());
  vornSetDefaultStyle(nullptr);
  const Slider back = make(10, 40, 240, 20, vornOptions());
  ASSERT_TRUE(settle({styled.id, back.id}));
  const Shot gs = shoot(styled.id), bs = shoot(back.id);
  EXPECT_TRUE(gs.is(13, 10, {0.2f, 0.6f, 0.3f})) << gs.say(13, 10);
  EXPECT_TRUE(bs.is(13, 10, kKnob)) << bs.say(13, 10);
}

// ---- The program's GL state ----

using SliderContext = SliderTest;

// Named values of the GL state a program may have set, read in the
// current context.
using GlState = std::map<std::string, std::vector<double>>;

GlState readGlState() {
  GlState s;
  auto floats = [&](const char* name, GLenum what, int n) {
    GLfloat v[16] = {};
    glGetFloatv(what, v);
    s[name].assign(v, v + n);
  };
  auto ints = [&](const char* name, GLenum what, int n) {
    GLint v[16] = {};
    glGetIntegerv(what, v);
    s[name].assign(v, v + n);
  };
  auto enabled = [&](const char* name, GLenum what) {
    s[name] = {static_cast<double>(glIsEnabled(what))};
  };
  floats("projection matrix", GL_PROJECTION_MATRIX, 16);
  floats("modelview matrix", GL_MODELVIEW_MATRIX, 16);
  floats("texture matrix", GL_TEXTURE_MATRIX, 16);
  ints("projection stack depth", GL_PROJECTION_STACK_DEPTH, 1);
  ints("modelview stack depth", GL_MODELVIEW_STACK_DEPTH, 1);
  ints("matrix mode", GL_MATRIX_MODE, 1);
  ints("viewport", GL_VIEWPORT, 4);
  ints("scissor box", GL_SCISSOR_BOX, 4);
  floats("colour", GL_CURRENT_COLOR, 4);
  floats("clear colour", GL_COLOR_CLEAR_VALUE, 4);
  enabled("blend", GL_BLEND);
  enabled("depth test", GL_DEPTH_TEST);
  enabled("2D texture", GL_TEXTURE_2D);
  enabled("scissor test", GL_SCISSOR_TEST);
  enabled("lighting", GL_LIGHTING);
  enabled("face culling", GL_CULL_FACE);
  ints("blend source", GL_BLEND_SRC_RGB, 1);
  ints("blend destination", GL_BLEND_DST_RGB, 1);
  ints("depth function", GL_DEPTH_FUNC, 1);
  ints("culled faces", GL_CULL_FACE_MODE, 1);
  floats("line width", GL_LINE_WIDTH, 1);
  floats("raster position", GL_CURRENT_RASTER_POSITION, 4);
  ints("raster position valid", GL_CURRENT_RASTER_POSITION_VALID, 1);
  floats("raster colour", GL_CURRENT_RASTER_COLOR, 4);
  ints("bound 2D texture", GL_TEXTURE_BINDING_2D, 1);
  ints("unpack alignment", GL_UNPACK_ALIGNMENT, 1);
  ints("unpack row length", GL_UNPACK_ROW_LENGTH, 1);
  ints("pack alignment", GL_PACK_ALIGNMENT, 1);
  ints("program", GL_CURRENT_PROGRAM, 1);
  ints("draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING, 1);
  ints("read framebuffer", GL_READ_FRAMEBUFFER_BINDING, 1);
  ints("vertex array", GL_VERTEX_ARRAY_BINDING, 1);
  return s;
}

void expectSameState(const GlState& expected, const GlState& got) {
  for (const auto& [name, values] : expected) {
    EXPECT_EQ(got.at(name), values) << name << " changed";
  }
}

// A program that colours everything magenta, when it is used.
GLuint magentaProgram() {
  const char* sources[] = {
      "#version 110\nvoid main() { gl_Position = ftransform(); }\n",
      "#version 110\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n",
  };
  const GLenum types[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  const GLuint program = glCreateProgram();
  for (int i = 0; i < 2; ++i) {
    const GLuint shader = glCreateShader(types[i]);
    glShaderSource(shader, 1, &sources[i], nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE) << "the test's program did not link";
  return program;
}

// In the current context, a state that would spoil any drawing that took
// it: both matrix stacks full, nothing passing the blend, depth or scissor
// tests, lighting, a green texture, a program, a framebuffer of its own.
void setHostileState() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const unsigned char green[3] = {0, 255, 0};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, green);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  GLuint framebuffer = 0, vertexArray = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenVertexArrays(1, &vertexArray);
  const GLuint program = magentaProgram();

  for (const GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
    GLint depth = 0;
    glGetIntegerv(
        mode == GL_PROJECTION ? GL_MAX_PROJECTION_STACK_DEPTH : GL_MAX_MODELVIEW_STACK_DEPTH,
        &depth);
    glMatrixMode(mode);
    for (int i = 1; i < depth; ++i) glPushMatrix();
    glLoadIdentity();
  }
  glMatrixMode(GL_PROJECTION);
  glOrtho(-3, 5, -2, 7, -1, 9);
  glMatrixMode(GL_MODELVIEW);
  glRotatef(30, 0, 0, 1);
  glTranslatef(0.5f, 0.25f, -2);
  glRasterPos2f(0.5f, 0.5f);
  glMatrixMode(GL_TEXTURE);
  glScalef(2, 3, 1);
  glViewport(3, 4, 50, 60);
  glScissor(1, 2, 3, 4);
  glEnable(GL_SCISSOR_TEST);
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  glClearColor(0.6f, 0.5f, 0.4f, 0.3f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ZERO, GL_ONE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_NEVER);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT_AND_BACK);
  glLineWidth(3);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glUseProgram(program);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glBindVertexArray(vertexArray);
}

// A client that draws nothing, so that only the sliders use the context.
void quietDisplay() {}

// With a program's own state set in its window's context, the sliders
// (texts and all, old and new, one made while that state is set) draw as
// they always do, and the state reads back unchanged in that context; a
// resize leaves the viewport the program's reshape set.
PIXEL_TEST_F(SliderContext, ProgramStateSurvivesTheSliders) {
  glutSetWindow(client_);
  glutDisplayFunc(quietDisplay);
  VORNoptions o = range(0, 255, 1, 128);
  o.label = "Red";
  o.format = "%.0f";
  const Slider labelled = make(10, 10, -110, 24, o);
  const int old = vornHorizontalSlider(client_, 10, 50, 240, 20, 0.5f, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return sizeOf(old) == std::pair(240, 20); }, support::kDeadline));
  ASSERT_TRUE(settle({labelled.id, old}));
  const Shot labelledBefore = shoot(labelled.id), oldBefore = shoot(old);

  glutSetWindow(client_);
  while (glGetError() != GL_NO_ERROR) {
  }
  setHostileState();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the test's own state";
  const GlState expected = readGlState();

  const Slider later = make(10, 90, 240, 20, range(0, 1, 0, 0));
  ASSERT_TRUE(settle({labelled.id, old, later.id}));
  glutSetWindow(client_);
  expectSameState(expected, readGlState());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "an error left in the context";

  const Shot labelledAfter = shoot(labelled.id), oldAfter = shoot(old);
  EXPECT_TRUE(labelledAfter.px.rgb == labelledBefore.px.rgb)
      << "the labelled slider drew otherwise";
  EXPECT_TRUE(oldAfter.px.rgb == oldBefore.px.rgb) << "the old slider drew otherwise";
  const Shot laterShot = shoot(later.id);
  EXPECT_TRUE(laterShot.is(13, 10, kKnob)) << laterShot.say(13, 10);
  EXPECT_TRUE(laterShot.is(120, 10, kTrough)) << laterShot.say(120, 10);

  // The program's reshape sets its viewport; the sliders' own reshapes and
  // frames that follow leave it.
  ASSERT_NO_FATAL_FAILURE(resizeClient(460, 400));
  ASSERT_TRUE(pumpUntil([&] { return sizeOf(labelled.id).first == 340; }, support::kDeadline));
  ASSERT_TRUE(settle({labelled.id, old, later.id}));
  GlState resized = expected;
  resized["viewport"] = {0, 0, 460, 400};
  glutSetWindow(client_);
  expectSameState(resized, readGlState());
}

GLXContext contextOf(int window) {
  glutSetWindow(window);
  return glXGetCurrentContext();
}

// A program whose own windows get a core-profile context (its settings
// still in force when the sliders are made): the sliders draw in contexts
// of GLUT's default kind, and the program's settings are as it left them.
PIXEL_TEST_F(SliderContext, CoreProfileProgramsSlidersStillDraw) {
  struct Reset {
    ~Reset() {
      glutInitContextVersion(1, 0);
      glutInitContextProfile(0);
    }
  } reset;
  glutInitContextVersion(3, 3);
  glutInitContextProfile(GLUT_CORE_PROFILE);
  const int core = openClient(300, 100, 650, 150);
  GLint profile = 0;
  glutSetWindow(core);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  ASSERT_TRUE((profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0) << glGetString(GL_VERSION);
  const Slider made = make(core, 10, 10, 240, 20, vornOptions());
  EXPECT_EQ(glutGet(GLUT_INIT_MAJOR_VERSION), 3);
  EXPECT_EQ(glutGet(GLUT_INIT_PROFILE), GLUT_CORE_PROFILE);
  EXPECT_NE(contextOf(made.id), contextOf(core));
  ASSERT_TRUE(settle({made.id}));
  const Shot h = shoot(made.id);
  EXPECT_TRUE(h.is(13, 10, kKnob)) << h.say(13, 10);
  EXPECT_TRUE(h.is(120, 10, kTrough)) << h.say(120, 10);
}

}  // namespace

int main(int argc, char** argv) {
  // The scale of the default style comes from the environment when it is
  // set there; these tests want the server's (Xvfb has no Xft.dpi: 1).
  unsetenv("VORN_SCALE");
  support::initTests(&argc, argv);
  testing::AddGlobalTestEnvironment(new support::Environment("slider_test"));
  return RUN_ALL_TESTS();
}
