// The vorn toolkit driven in-process against real freeglut windows: knob
// geometry, the slider registry, creation and layout of slider subwindows,
// and the pixels a slider draws, read back from the X server.

// gtest first: Xlib, which GLX brings in, defines macros such as None.
#include <gtest/gtest.h>

#include <cstdlib>

// The toolkit is compiled here, with an allocator a test can make fail.
namespace {
bool g_failAllocation = false;
void* testMalloc(std::size_t size) { return g_failAllocation ? nullptr : std::malloc(size); }
}  // namespace
#define VORN_MALLOC(size) testMalloc(size)
#define VORN_IMPLEMENTATION

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/glut_loop.h"
#include "tests/support/look.h"
#include "tests/support/pixel_cases.h"
#include "tests/support/rect.h"
#include "tools/xwin.h"
#include "vorn/vorn.h"

namespace {

using support::probeAfter;
using support::pumpPast;
using support::pumpUntil;
using support::pumpUntilFired;

struct Point {
  int x, y;
};

using support::Rect;

// Where GLUT has the window now: position in its parent and size.
Rect windowRect(int window) {
  glutSetWindow(window);
  return {glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y), glutGet(GLUT_WINDOW_WIDTH),
          glutGet(GLUT_WINDOW_HEIGHT)};
}

// ---- The client: a top window (see support/glut_loop.h) whose reshape lays the sliders out ----

int g_updates = 0;

void countUpdate(float) { ++g_updates; }

// Frames drawn per window, by the displays below.
std::map<int, int> g_frames;

void countedClientDisplay() {
  ++g_frames[glutGetWindow()];
  clientDisplay();
}

void countedSliderDisplay() {
  ++g_frames[glutGetWindow()];
  _vornDisplay();
}

// Asks each window (clients and sliders) for a frame and runs the loop until
// each has drawn it.
void redrawNow(const std::vector<int>& windows) {
  std::map<int, int> before;
  for (int w : windows) {
    glutSetWindow(w);
    if (_vornFindSlider(w) != nullptr) glutDisplayFunc(countedSliderDisplay);
    before[w] = g_frames[w];
    glutPostRedisplay();
  }
  EXPECT_TRUE(pumpUntil(
      [&] {
        for (const auto& [w, frames] : before) {
          if (g_frames[w] == frames) return false;
        }
        return true;
      },
      support::kDeadline))
      << "a window was never redrawn";
}

// Each test opens its own client windows; they are destroyed afterwards,
// and their sliders with them, so the next test starts with none.
class VornWindows : public testing::Test {
 protected:
  void SetUp() override { _vornPointerReset(); }

  void TearDown() override {
    for (int w : clients_) glutDestroyWindow(w);
    clients_.clear();
    // freeglut runs the sliders' close callbacks at the loop's next pass.
    EXPECT_TRUE(pumpUntil([] { return _vornSliders == nullptr; }, support::kDeadline))
        << "sliders outlived their client";
  }

  // A client window at (x, y); any earlier client is hidden first unless
  // `alongside`, so that nothing covers the new one.
  int openClient(int width, int height, bool alongside = false, int x = 150, int y = 150) {
    if (!alongside) {
      for (int w : clients_) {
        glutSetWindow(w);
        glutHideWindow();
      }
    }
    glutInitWindowSize(width, height);
    glutInitWindowPosition(x, y);
    const int win = glutCreateWindow("toolkit_test");
    glutDisplayFunc(countedClientDisplay);
    glutReshapeFunc(clientReshape);
    g_clientWidth = g_clientHeight = 0;
    g_updates = 0;
    clients_.push_back(win);
    return win;
  }

  // Waits for the client's reshape to `width` × `height`, for every listed
  // subwindow to reach its size and for its frame at that size to be on
  // the screen (its outermost bevel in place on all four sides).
  static void awaitLayout(int width, int height,
                          const std::vector<std::pair<int, Rect>>& expected) {
    EXPECT_TRUE(pumpUntil(
        [&] {
          if (g_clientWidth != width || g_clientHeight != height) return false;
          for (const auto& [win, rect] : expected) {
            if (!(windowRect(win) == rect)) return false;
          }
          return true;
        },
        support::kStartup))
        << "no layout at " << width << " x " << height;
    for (const auto& [win, rect] : expected) {
      EXPECT_TRUE(pumpUntil([&] { return drawnAtSize(win); }, support::kStartup))
          << "window " << win << " at " << rect << " was never drawn at its size";
    }
  }

  static bool drawnAtSize(int window);

  void resizeClient(int width, int height) {
    glutSetWindow(clients_.back());
    glutReshapeWindow(width, height);
    ASSERT_TRUE(pumpUntil([&] { return g_clientWidth == width && g_clientHeight == height; }))
        << "no reshape to " << width << " x " << height;
  }

  std::vector<int> clients_;
};

VORNslider record(int length, int knob) {
  VORNslider s{};
  s.length = length;
  s.knob = knob;
  return s;
}

// ---- Knob geometry ----

TEST(VornKnobGeometry, ConstrainKeepsTheKnobInItsTravel) {
  struct Case {
    int length, knob, expected;
  } const cases[] = {
      {236, 5, 23},
      {236, 22, 23},
      {236, 23, 23},
      {236, 116, 116},
      {236, 210, 210},
      {236, 211, 210},
      {236, 500, 210},
      {50, -9999, 23},
      {50, 9999, 24},
      {4096, 9999, 4070},
      {49, 0, 23},
      {49, 24, 23},
      {49, 23, 23},
      // Empty travel: above length − 26 goes there, anything else to 23.
      {40, 30, 14},
      {40, 14, 23},
      {40, 15, 14},
      {40, 23, 14},
      {40, -5, 23},
  };
  for (const Case& c : cases) {
    VORNslider s = record(c.length, c.knob);
    _vornConstrainKnob(&s);
    EXPECT_EQ(s.knob, c.expected) << "length " << c.length << ", knob " << c.knob;
  }
}

TEST(VornKnobGeometry, FractionMapsTheTravelOntoZeroToOne) {
  struct Case {
    int length, knob;
    float expected;
  } const cases[] = {
      {236, 23, 0.0f},
      {236, 210, 1.0f},
      {236, 116, static_cast<float>(93.0 / 187.0)},
      {236, 32, static_cast<float>(9.0 / 187.0)},
      {100, 74, 1.0f},
      {49, 23, 0.0f},  // a single position: 0, not 0 / 0
      {40, 14, 1.0f},
      {40, 23, 0.0f},
  };
  for (const Case& c : cases) {
    const VORNslider s = record(c.length, c.knob);
    const float f = _vornKnobPercent(&s);
    EXPECT_FALSE(std::isnan(f)) << "length " << c.length << ", knob " << c.knob;
    EXPECT_EQ(f, c.expected) << "length " << c.length << ", knob " << c.knob;
  }
}

TEST(VornKnobGeometry, ZeroFractionIsPositiveZero) {
  for (int length : {236, 49, 40}) {
    const VORNslider s = record(length, 23);
    const float f = _vornKnobPercent(&s);
    char text[32];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(f));
    EXPECT_STREQ(text, "0.000000") << "length " << length;
    EXPECT_FALSE(std::signbit(f)) << "length " << length;
  }
}

TEST(VornKnobGeometry, PositionTruncatesTowardsTheStart) {
  struct Case {
    int length;
    float percent;
    int expected;
  } const cases[] = {
      {236, 0.0f, 23},
      {236, 1.0f, 210},
      {236, 0.5f, 116},   // 116.5
      {100, 0.999f, 73},  // 73.949
      {380, static_cast<float>(93.0 / 187.0), 187},
      {236, static_cast<float>(9.0 / 187.0), 32},
      {49, 0.0f, 23},
      {49, 0.5f, 23},
      {49, 1.0f, 23},
  };
  for (const Case& c : cases) {
    const VORNslider s = record(c.length, 0);
    EXPECT_EQ(_vornKnobPosition(&s, c.percent), c.expected)
        << "length " << c.length << ", fraction " << c.percent;
  }
  // Length 49 has one position, whatever fraction comes in.
  const VORNslider single = record(49, 0);
  EXPECT_EQ(_vornKnobPosition(&single, std::nanf("")), 23);
}

// A knob's own fraction always leads back to the same pixel, so layouts at
// an unchanged length never make the knob creep.
TEST(VornKnobGeometry, PositionOfAKnobsFractionIsThatKnob) {
  long checked = 0;
  long wrong = 0;
  std::string first;
  for (int length = 50; length <= 4096; ++length) {
    for (int knob = 23; knob <= length - 26; ++knob) {
      VORNslider s = record(length, knob);
      for (int layout = 0; layout < 2; ++layout) {
        s.knob = _vornKnobPosition(&s, _vornKnobPercent(&s));
        _vornConstrainKnob(&s);
      }
      ++checked;
      if (s.knob != knob) {
        if (wrong++ == 0) {
          first = "length " + std::to_string(length) + ": knob " + std::to_string(knob) +
                  " came back as " + std::to_string(s.knob);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << wrong << " of " << checked << " positions moved; first: " << first;
}

// ---- Registry ----

TEST_F(VornWindows, EachSubwindowFindsItsOwnSlider) {
  const int client = openClient(256, 276);
  const int h = vornHorizontalSlider(client, 10, 0, -10, 20, 0.0f, countUpdate);
  const int v = vornVerticalSlider(client, -21, 30, 20, -10, 1.0f, countUpdate);
  ASSERT_NE(h, 0);
  ASSERT_NE(v, 0);
  ASSERT_NE(h, v);

  testing::internal::CaptureStdout();
  glutSetWindow(h);
  const VORNslider* fromH = _vornCurrentSlider();
  glutSetWindow(v);
  const VORNslider* fromV = _vornCurrentSlider();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  ASSERT_NE(fromH, nullptr);
  ASSERT_NE(fromV, nullptr);
  EXPECT_EQ(fromH->window, h);
  EXPECT_EQ(fromH->type, 0);
  EXPECT_EQ(fromH->knob, 23);
  EXPECT_EQ(fromV->window, v);
  EXPECT_NE(fromV->type, 0);
  EXPECT_EQ(fromV->knob, 210);
  EXPECT_EQ(fromH->parent, client);
  EXPECT_EQ(fromV->parent, client);
}

// A slider whose record cannot be allocated is reported and not made: no
// subwindow, nothing in the registry, id 0.
TEST_F(VornWindows, CreationWithoutMemoryMakesNoSlider) {
  const int client = openClient(256, 276);
  const VORNslider* const head = _vornSliders;
  testing::internal::CaptureStdout();
  g_failAllocation = true;
  const int id = vornHorizontalSlider(client, 10, 0, -10, 20, 0.0f, countUpdate);
  g_failAllocation = false;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "vorn: out of memory, no slider created\n");
  EXPECT_EQ(id, 0);
  EXPECT_EQ(_vornSliders, head);
  EXPECT_EQ(glutGetWindow(), client) << "a subwindow was created";
  vornReshape(256, 276);  // the layout still works
}

TEST_F(VornWindows, LookupFromAWindowThatIsNoSlider) {
  const int client = openClient(256, 276);
  vornHorizontalSlider(client, 10, 0, -10, 20, 0.0f, countUpdate);
  glutSetWindow(client);
  testing::internal::CaptureStdout();
  const VORNslider* s = _vornCurrentSlider();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "vorn: _vornCurrentSlider() failed!\n");
  EXPECT_EQ(s, nullptr);
}

// ---- Creation and layout ----

TEST_F(VornWindows, CreationResolvesAStretchedLengthFromTheParent) {
  const int client = openClient(256, 276);
  const int h = vornHorizontalSlider(client, 10, 0, -10, 20, 0.0f, countUpdate);
  const VORNslider* hs = _vornFindSlider(h);
  ASSERT_NE(hs, nullptr);
  EXPECT_EQ(hs->length, 236);
  EXPECT_EQ(hs->knob, 23);
  EXPECT_EQ(_vornKnobPercent(hs), 0.0f);
  EXPECT_EQ(hs->lit, 0);

  // Neither creation nor the first layout reports to the client.
  awaitLayout(256, 276, {{h, {10, 0, 236, 20}}});
  EXPECT_EQ(g_updates, 0);

  // In a client of its own, so that the two do not overlap.
  const int other = openClient(256, 276);
  const int v = vornVerticalSlider(other, 10, 0, 20, -10, 0.5f, countUpdate);
  const VORNslider* vs = _vornFindSlider(v);
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(vs->length, 266);
  EXPECT_EQ(vs->knob, 23 + 108);  // 217 × 0.5 = 108.5
  awaitLayout(256, 276, {{v, {10, 0, 20, 266}}});
  EXPECT_EQ(g_updates, 0);
}

TEST_F(VornWindows, LayoutPlacesAnchoredAndStretchedSliders) {
  struct Case {
    const char* name;
    bool vertical;
    int parentWidth, parentHeight;
    int x, y, w, h;
    Rect expected;
  } const cases[] = {
      {"fixed", false, 256, 276, 30, 40, 150, 20, {30, 40, 150, 20}},
      {"right-anchored", true, 300, 276, -1, 0, 20, 100, {280, 0, 20, 100}},
      {"bottom-anchored", false, 256, 276, 0, -1, 100, 20, {0, 256, 100, 20}},
      {"stretched width", false, 256, 276, 10, 0, -10, 20, {10, 0, 236, 20}},
      {"stretched height", true, 256, 276, -21, 30, 20, -10, {216, 30, 20, 236}},
      {"stretched both ways", false, 256, 276, 5, 5, -5, -5, {5, 5, 246, 266}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int client = openClient(c.parentWidth, c.parentHeight);
    const int win = c.vertical
                        ? vornVerticalSlider(client, c.x, c.y, c.w, c.h, 0.0f, countUpdate)
                        : vornHorizontalSlider(client, c.x, c.y, c.w, c.h, 0.0f, countUpdate);
    awaitLayout(c.parentWidth, c.parentHeight, {{win, c.expected}});
    EXPECT_EQ(windowRect(win), c.expected);
    const VORNslider* s = _vornFindSlider(win);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, c.vertical ? c.expected.height : c.expected.width);
    EXPECT_EQ(s->knob, 23);
  }
}

TEST_F(VornWindows, ReshapeKeepsEachKnobAtItsFraction) {
  const int client = openClient(256, 276);
  const int h = vornHorizontalSlider(client, 10, 0, -10, 20, 0.5f, countUpdate);
  const int v = vornVerticalSlider(client, -21, 30, 20, -10, 0.5f, countUpdate);
  VORNslider* hs = _vornFindSlider(h);
  VORNslider* vs = _vornFindSlider(v);
  awaitLayout(256, 276, {{h, {10, 0, 236, 20}}, {v, {216, 30, 20, 236}}});
  EXPECT_EQ(windowRect(h), (Rect{10, 0, 236, 20}));
  EXPECT_EQ(windowRect(v), (Rect{216, 30, 20, 236}));
  EXPECT_EQ(hs->knob, 116);
  EXPECT_EQ(vs->knob, 116);

  // Wider: the horizontal one stretches, the vertical one only moves.
  resizeClient(400, 276);
  awaitLayout(400, 276, {{h, {10, 0, 380, 20}}, {v, {360, 30, 20, 236}}});
  EXPECT_EQ(windowRect(h), (Rect{10, 0, 380, 20}));
  EXPECT_EQ(windowRect(v), (Rect{360, 30, 20, 236}));
  EXPECT_EQ(hs->length, 380);
  // From the kept fraction 0.5, not from knob 116 (93 / 187 gives 187).
  EXPECT_EQ(hs->knob, 188);  // 23 + 331 × 0.5 = 188.5
  EXPECT_EQ(vs->length, 236);
  EXPECT_EQ(vs->knob, 116);

  // Taller: now the vertical one stretches.
  resizeClient(400, 376);
  awaitLayout(400, 376, {{h, {10, 0, 380, 20}}, {v, {360, 30, 20, 336}}});
  EXPECT_EQ(windowRect(v), (Rect{360, 30, 20, 336}));
  EXPECT_EQ(vs->length, 336);
  EXPECT_EQ(vs->knob, 166);  // 23 + 287 × 0.5 = 166.5
  EXPECT_EQ(hs->knob, 188);
  EXPECT_EQ(g_updates, 0);
}

TEST_F(VornWindows, RepeatedLayoutAtTheSameSizeNeverMovesTheKnob) {
  const int client = openClient(256, 276);
  const int h = vornHorizontalSlider(client, 10, 0, -10, 20, 0.0f, countUpdate);
  VORNslider* s = _vornFindSlider(h);
  awaitLayout(256, 276, {{h, {10, 0, 236, 20}}});
  for (int knob = 23; knob <= 210; ++knob) {
    s->knob = knob;
    _vornState(s)->percent = _vornKnobPercent(s);  // as a report keeps it
    vornReshape(256, 276);
    vornReshape(256, 276);
    vornReshape(256, 276);
    ASSERT_EQ(s->knob, knob);
  }
}

// The knob is placed from the fraction it was made with or last reported,
// so that resizes never wear it away.
TEST_F(VornWindows, KnobKeepsItsFractionThroughResizes) {
  const int client = openClient(256, 276);
  const int h = vornHorizontalSlider(client, 10, 0, -10, 20, 93.0f / 187.0f, countUpdate);
  VORNslider* s = _vornFindSlider(h);
  ASSERT_NE(s, nullptr);
  awaitLayout(256, 276, {{h, {10, 0, 236, 20}}});
  ASSERT_EQ(s->knob, 116);

  struct Step {
    int width, knob;
  } const steps[] = {
      {400, 187}, {256, 116}, {330, 152}, {256, 116}, {70, 23},  // a travel of one pixel: 23.497
      {256, 116}, {69, 23},   {256, 116}, {40, -6},  // no travel: the constrain rule's upper end
      {256, 116},
  };
  for (const Step& step : steps) {
    ASSERT_NO_FATAL_FAILURE(resizeClient(step.width, 276));
    EXPECT_EQ(s->length, step.width - 20);
    EXPECT_EQ(s->knob, step.knob) << "at width " << step.width;
  }

  // A report keeps the fraction of the size it happened at: on the knob at
  // length 50 that is 0, and a page from there is the end.
  struct Press {
    int x;
    float reported;
    int knobBack;
  } const presses[] = {{23, 0.0f, 23}, {45, 1.0f, 210}};
  for (const Press& p : presses) {
    ASSERT_NO_FATAL_FAILURE(resizeClient(70, 276));
    glutSetWindow(h);
    g_updates = 0;
    _vornMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, p.x, 10);
    glutSetWindow(h);
    _vornMouse(GLUT_LEFT_BUTTON, GLUT_UP, p.x, 10);
    EXPECT_EQ(g_updates, 1);
    EXPECT_EQ(_vornKnobPercent(s), p.reported);
    ASSERT_NO_FATAL_FAILURE(resizeClient(256, 276));
    EXPECT_EQ(s->knob, p.knobBack) << "after a press at " << p.x;
  }
  // (The page press's pending tick belongs to a press that is over: it
  // does nothing whenever it comes.)

  // Creation takes any fraction: outside 0 … 1 it is the nearer end, and
  // not a number is 0.
  struct Made {
    float percent;
    int knob236, knob380;
  } const made[] = {{1.5f, 210, 354}, {-0.5f, 23, 23}, {std::nanf(""), 23, 23}};
  for (const Made& m : made) {
    const int other = openClient(256, 276);
    const int win = vornHorizontalSlider(other, 10, 0, -10, 20, m.percent, countUpdate);
    awaitLayout(256, 276, {{win, {10, 0, 236, 20}}});
    EXPECT_EQ(_vornFindSlider(win)->knob, m.knob236) << "made at " << m.percent;
    ASSERT_NO_FATAL_FAILURE(resizeClient(400, 276));
    EXPECT_EQ(_vornFindSlider(win)->knob, m.knob380) << "made at " << m.percent;
  }
}

// Two client windows with the same sliders: anchored to the right and the
// bottom edge and stretched. Each is laid out against its own window's
// size, whichever window was reshaped; a destroyed window takes its sliders
// with it.
TEST_F(VornWindows, SlidersFollowTheirOwnWindow) {
  const int a = openClient(300, 276, true, 20, 100);
  const int b = openClient(200, 240, true, 600, 100);
  struct Set {
    int top, right, bottom;
  };
  auto make = [](int client) {
    return Set{vornHorizontalSlider(client, 10, 0, -10, 20, 0.5f, countUpdate),
               vornVerticalSlider(client, -1, 30, 20, -10, 0.5f, countUpdate),
               vornHorizontalSlider(client, 10, -1, 100, 20, 0.5f, countUpdate)};
  };
  const Set sa = make(a);
  const Set sb = make(b);
  // Where a set's sliders belong in a window of that size.
  auto expected = [](const Set& set, int width, int height) {
    return std::vector<std::pair<int, Rect>>{
        {set.top, {10, 0, width - 20, 20}},
        {set.right, {width - 20, 30, 20, height - 40}},
        {set.bottom, {10, height - 20, 100, 20}},
    };
  };
  auto laidOut = [&](int aw, int ah, int bw, int bh) {
    auto all = expected(sa, aw, ah);
    const auto more = expected(sb, bw, bh);
    all.insert(all.end(), more.begin(), more.end());
    const bool done = pumpUntil(
        [&] {
          for (const auto& [win, rect] : all) {
            if (!(windowRect(win) == rect)) return false;
          }
          return true;
        },
        support::kDeadline);
    for (const auto& [win, rect] : all) EXPECT_EQ(windowRect(win), rect) << "window " << win;
    return done;
  };
  ASSERT_TRUE(laidOut(300, 276, 200, 240));

  glutSetWindow(a);
  glutReshapeWindow(400, 300);
  EXPECT_TRUE(laidOut(400, 300, 200, 240)) << "after a reshape of the first window";
  glutSetWindow(b);
  glutReshapeWindow(250, 300);
  EXPECT_TRUE(laidOut(400, 300, 250, 300)) << "after a reshape of the second window";

  // Called with a window current that holds no slider, layout places every
  // slider by its own window's size.
  const int plain = openClient(50, 50, true, 900, 100);
  glutSetWindow(plain);
  vornReshape(999, 999);
  EXPECT_TRUE(laidOut(400, 300, 250, 300)) << "after a layout from a window with no slider";

  // The first window goes; the second one and its sliders stay as they are.
  const Rect bBefore = windowRect(b);
  testing::internal::CaptureStderr();
  glutDestroyWindow(a);
  clients_.erase(clients_.begin());
  auto gone = [&] {
    for (int win : {sa.top, sa.right, sa.bottom}) {
      if (_vornFindSlider(win) != nullptr) return false;
    }
    return true;
  };
  pumpUntil(gone, support::kDeadline);
  for (int win : {sa.top, sa.right, sa.bottom}) EXPECT_EQ(_vornFindSlider(win), nullptr);
  glutSetWindow(b);
  glutReshapeWindow(220, 260);
  const bool done = pumpUntil(
      [&] {
        for (const auto& [win, rect] : expected(sb, 220, 260)) {
          if (!(windowRect(win) == rect)) return false;
        }
        return true;
      },
      support::kDeadline);
  // Their frames at the new size come after every event of the reshape.
  for (const auto& [win, rect] : expected(sb, 220, 260)) {
    EXPECT_TRUE(pumpUntil([&] { return drawnAtSize(win); }, support::kDeadline))
        << "window " << win << " at " << rect << " was never drawn at its size";
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "freeglut complained";
  EXPECT_TRUE(done) << "the second window's sliders were not laid out";
  EXPECT_EQ(windowRect(b), (Rect{bBefore.x, bBefore.y, 220, 260}));
}

// A slider whose window is destroyed in the middle of a gesture: its repeat
// and its drag end with it, quietly.
TEST_F(VornWindows, DestroyedSliderEndsItsGesture) {
  struct Gesture {
    const char* name;
    int x;  // the knob stands at 116
  } const gestures[] = {{"a held press beside the knob", 200}, {"a drag", 120}};
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.name);
    const int survivor = openClient(256, 276, true, 600, 100);
    const int sw = vornHorizontalSlider(survivor, 10, 0, -10, 20, 0.5f, countUpdate);
    const int doomed = openClient(256, 276, true, 20, 100);
    const int win = vornHorizontalSlider(doomed, 10, 0, -10, 20, 0.5f, countUpdate);
    ASSERT_TRUE(pumpUntil([&] { return windowRect(win) == Rect{10, 0, 236, 20}; }));
    glutSetWindow(win);
    _vornMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, g.x, 10);
    // A held press set its first repeat 500 ms on, before this probe.
    const int pastFirstRepeat = probeAfter(support::Ms(500));
    ASSERT_EQ(g_updates, 1);
    testing::internal::CaptureStderr();
    glutDestroyWindow(doomed);
    clients_.pop_back();
    pumpUntil([&] { return _vornFindSlider(win) == nullptr; }, support::kDeadline);
    EXPECT_EQ(_vornFindSlider(win), nullptr);
    glutSetWindow(sw);
    _vornMotion(150, 10);  // the drag's next event, arriving elsewhere
    EXPECT_TRUE(pumpUntilFired(pastFirstRepeat));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "freeglut complained";
    EXPECT_EQ(g_updates, 1) << "the destroyed slider still reported";
    EXPECT_EQ(_vornFindSlider(sw)->knob, 116);
    glutSetWindow(sw);
    _vornMouse(GLUT_LEFT_BUTTON, GLUT_UP, 0, 0);
  }
}

// A parent id that names no window makes nothing: no record, no callback
// on the current window, nothing for layout to move.
TEST_F(VornWindows, CreationInAWindowThatIsNoneMakesNothing) {
  const int client = openClient(256, 276);
  awaitLayout(256, 276, {});
  const VORNslider* const head = _vornSliders;
  for (const int parent : {0, -3, client + 1000}) {
    SCOPED_TRACE("parent " + std::to_string(parent));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(vornHorizontalSlider(parent, 10, 0, -10, 20, 0.0f, countUpdate), 0);
    EXPECT_EQ(vornVerticalSliderUcall(parent, 10, 0, 20, 20, 0.0f, nullptr, nullptr), 0);
    const std::string said =
        "vorn: window " + std::to_string(parent) + " does not exist, no slider created\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), said + said);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "freeglut complained";
    EXPECT_EQ(_vornSliders, head);
    EXPECT_EQ(glutGetWindow(), client);
  }
  // The client still draws itself, and layout leaves it its size.
  testing::internal::CaptureStdout();
  vornReshape(256, 276);
  redrawNow({client});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(windowRect(client).width, 256);
  EXPECT_EQ(windowRect(client).height, 276);
}

// The largest viewport GL draws, per axis.
Point largestViewport() {
  GLint dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  return {dims[0], dims[1]};
}

// Any geometry makes a slider, placed where X and GL can take it:
// positions within X's 16 bits, sizes of 1 up to the largest viewport,
// computed without overflow (the sanitizer build checks that).
TEST_F(VornWindows, CreationTakesAnyGeometry) {
  const int client = openClient(256, 276);
  awaitLayout(256, 276, {});
  const Point largest = largestViewport();
  const int L = largest.x, LH = largest.y;
  ASSERT_GE(L, 4096);
  struct Case {
    const char* name;
    bool vertical;
    int x, y, w, h;
    Rect expected;
  } const cases[] = {
      {"zero width", false, 10, 0, 0, 20, {10, 0, 1, 20}},
      {"zero height", true, 10, 0, 20, 0, {10, 0, 20, 1}},
      {"stretched to nothing", false, 10, 0, -246, 20, {10, 0, 1, 20}},
      {"stretched below nothing", true, 0, 10, 20, -300, {0, 10, 20, 1}},
      {"x INT_MIN", false, INT_MIN, 0, 20, 20, {-32768, 0, 20, 20}},
      {"x INT_MAX", false, INT_MAX, 0, 20, 20, {32767, 0, 20, 20}},
      {"x -2147483647, stretched", false, -2147483647, 0, -10, 20, {-32768, 0, L, 20}},
      {"width INT_MAX", false, 0, 0, INT_MAX, 20, {0, 0, L, 20}},
      {"width INT_MIN", false, 0, 0, INT_MIN, 20, {0, 0, 1, 20}},
      {"y INT_MIN, stretched", true, 0, INT_MIN, 20, -10, {0, -32768, 20, LH}},
      {"height INT_MAX", true, 0, 0, 20, INT_MAX, {0, 0, 20, LH}},
      {"everything INT_MIN", true, INT_MIN, INT_MIN, INT_MIN, INT_MIN, {257, 277, 256, 276}},
      {"everything INT_MAX but the height",
       false,
       INT_MAX,
       INT_MAX,
       INT_MAX,
       20,
       {32767, 32767, L, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int win = c.vertical
                        ? vornVerticalSlider(client, c.x, c.y, c.w, c.h, 0.5f, countUpdate)
                        : vornHorizontalSlider(client, c.x, c.y, c.w, c.h, 0.5f, countUpdate);
    ASSERT_NE(win, 0);
    const VORNslider* s = _vornFindSlider(win);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, c.vertical ? c.expected.height : c.expected.width);
    EXPECT_TRUE(pumpUntil([&] { return windowRect(win) == c.expected; }, support::kDeadline))
        << "at " << windowRect(win) << ", expected " << c.expected;
    // Layout puts it at the same place, and it draws there. freeglut draws
    // no window that lies wholly outside its parent; one inside draws in
    // the same pass of the loop as the client.
    glutSetWindow(client);
    vornReshape(256, 276);
    glutSetWindow(win);
    glutDisplayFunc(countedSliderDisplay);
    glutPostRedisplay();
    const int frames = g_frames[win];
    redrawNow({client});
    const Rect& e = c.expected;
    if (e.x < 256 && e.y < 276 && e.x + e.width > 0 && e.y + e.height > 0) {
      EXPECT_GT(g_frames[win], frames) << "not drawn";
    }
    EXPECT_EQ(windowRect(win), c.expected);
    glutDestroyWindow(win);
    pumpUntil([&] { return _vornFindSlider(win) == nullptr; }, support::kDeadline);
  }
}

// ---- Drawing ----

using support::Colour;
using support::kDarkGroove;
using support::kLightGroove;
using support::lowerRightBevel;
using support::upperLeftBevel;

// A subwindow's pixels, addressed in slider coordinates (origin at the
// bottom-left corner, y upwards).
struct Picture {
  xwin::Pixels px;

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < px.width && y < px.height; }
  const unsigned char* at(int x, int y) const { return px.at(x, px.height - 1 - y); }
  // 8-bit channels within one step of the colour.
  bool is(int x, int y, Colour c) const {
    if (!inside(x, y)) return false;
    return support::near(at(x, y), c, 1);
  }
  std::string describe(int x, int y) const {
    if (!inside(x, y)) return "(" + std::to_string(x) + ", " + std::to_string(y) + ") outside";
    const unsigned char* p = at(x, y);
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) +
           " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
  }
};

// Reads the subwindow from the X server (GL_FRONT read-back is unreliable here).
Picture capture(int window) {
  glutSetWindow(window);
  glFinish();
  Display* dpy = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  XSync(dpy, False);
  Picture pic;
  EXPECT_TRUE(xwin::capture(dpy, drawable, pic.px)) << "no capture of window " << window;
  return pic;
}

// The trough's outermost bevel shows on all four sides at the window's size:
// a frame left from the old size (Mesa's resize quirk) shows it shifted or
// cut off, after a shrink as after a growth.
bool VornWindows::drawnAtSize(int window) {
  glutSetWindow(window);
  glFinish();
  Display* dpy = glXGetCurrentDisplay();
  XSync(dpy, False);
  Picture pic;
  if (!xwin::capture(dpy, glXGetCurrentDrawable(), pic.px) || pic.px.width < 10 ||
      pic.px.height < 10) {
    return false;
  }
  const int w = pic.px.width;
  const int h = pic.px.height;
  const Colour lowerRight = lowerRightBevel(false, false, 0);
  const Colour upperLeft = upperLeftBevel(false, 0);
  return pic.is(w / 2, 0, lowerRight) && pic.is(w - 1, h / 2, lowerRight) &&
         pic.is(0, h / 2, upperLeft) && pic.is(w / 2, h - 1, upperLeft);
}

// Checks one bevelled box at `box`, pixel for pixel: its face and the three
// lines of each edge in their colours. Pixels outside the window or in
// `skip` (something drawn on top) are not checked, nor the `exempt` one,
// where rasterisers may end two lines differently.
void expectBox(const Picture& pic, const char* what, Rect box, bool raised, bool lit, Rect skip,
               Point exempt = {-1, -1}) {
  const Rect face{box.x + 3, box.y + 3, box.width - 6, box.height - 6};
  const Colour fc = support::face(raised, lit);
  int wrong = 0;
  std::string first;
  for (int y = face.y; y < face.y + face.height; ++y) {
    for (int x = face.x; x < face.x + face.width; ++x) {
      if (skip.contains(x, y) || pic.is(x, y, fc)) continue;
      if (wrong++ == 0) first = pic.describe(x, y);
    }
  }
  EXPECT_EQ(wrong, 0) << what << " face " << face << ": first wrong pixel " << first;
  // The face ends exactly there.
  for (int y = face.y + 1; y < face.y + face.height - 1; ++y) {
    for (int x : {face.x - 1, face.x + face.width}) {
      if (!skip.contains(x, y) && pic.inside(x, y)) {
        EXPECT_FALSE(pic.is(x, y, fc))
            << what << " face colour outside the face at " << x << ", " << y;
      }
    }
  }
  for (int x = face.x + 1; x < face.x + face.width - 1; ++x) {
    for (int y : {face.y - 1, face.y + face.height}) {
      if (!skip.contains(x, y) && pic.inside(x, y)) {
        EXPECT_FALSE(pic.is(x, y, fc))
            << what << " face colour outside the face at " << x << ", " << y;
      }
    }
  }

  // Line i of each edge, pixel for pixel. The lower and right lines are
  // drawn first: the upper-left ones cover the bottom-left corner, and the
  // lower-right ones keep the top-right corner.
  int wrongLines = 0;
  std::string firstLine;
  auto line = [&](const char* edge, int i, int x0, int y0, int x1, int y1, Colour c) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        if (!pic.inside(x, y) || skip.contains(x, y) || (x == exempt.x && y == exempt.y)) continue;
        if (pic.is(x, y, c)) continue;
        if (wrongLines++ == 0) {
          firstLine = std::string(edge) + " line " + std::to_string(i) + ": " + pic.describe(x, y);
        }
      }
    }
  };
  const int x = box.x, y = box.y, w = box.width, h = box.height;
  for (int i = 0; i < 3; ++i) {
    const Colour lowerRight = lowerRightBevel(raised, lit, i);
    const Colour upperLeft = upperLeftBevel(raised, i);
    line("bottom", i, x + i + 1, y + i, x + w - i - 1, y + i, lowerRight);
    line("right", i, x + w - i - 1, y + i, x + w - i - 1, y + h - i - 1, lowerRight);
    line("left", i, x + i, y + i, x + i, y + h - i - 2, upperLeft);
    line("top", i, x + i, y + h - i - 1, x + w - i - 2, y + h - i - 1, upperLeft);
  }
  EXPECT_EQ(wrongLines, 0) << what << " " << box << ": bevel pixels wrong; first " << firstLine;
}

// Three grooves across the knob, each a dark line with a light one beside
// it: to its right in a horizontal slider, below it in a vertical one.
void expectGrooves(const Picture& pic, bool horizontal, int knob, int across, bool lit) {
  const int firstDark = horizontal ? knob - 3 : knob - 2;
  const int light = horizontal ? 1 : -1;
  int wrong = 0;
  std::string first;
  for (int a = 6; a <= across - 7; ++a) {
    auto check = [&](int along, Colour c) {
      const int x = horizontal ? along : a;
      const int y = horizontal ? a : along;
      if (!pic.is(x, y, c) && wrong++ == 0) first = pic.describe(x, y);
    };
    for (int g = 0; g < 3; ++g) {
      const int dark = firstDark + 3 * g;
      check(dark, kDarkGroove);
      check(dark + light, kLightGroove);
    }
    // Nothing more on either side: the knob's face.
    check(knob - 4, support::face(true, lit));
    check(knob + 5, support::face(true, lit));
  }
  EXPECT_EQ(wrong, 0) << "grooves of the knob at " << knob << " wrong; first " << first;
}

// The whole look of a slider whose subwindow is the picture's size.
void expectSlider(const Picture& pic, bool horizontal, int knob, bool lit) {
  const int w = pic.px.width;
  const int h = pic.px.height;
  const Rect knobBox = horizontal ? Rect{knob - 20, 3, 43, h - 6} : Rect{3, knob - 20, w - 6, 43};
  const Rect grooves = horizontal ? Rect{knob - 4, 0, 10, h} : Rect{0, knob - 4, w, 10};
  expectBox(pic, "trough", {0, 0, w, h}, false, false, knobBox, {w - 1, h - 1});
  expectBox(pic, "knob", knobBox, true, lit, grooves);
  expectGrooves(pic, horizontal, knob, horizontal ? h : w, lit);
}

PIXEL_TEST_F(VornWindows, DrawsTroughKnobAndGrooves) {
  const int client = openClient(256, 276);
  const int h = vornHorizontalSlider(client, 10, 0, -10, 20, 0.0f, countUpdate);
  const int v = vornVerticalSlider(client, -21, 30, 20, -10, 0.0f, countUpdate);
  VORNslider* hs = _vornFindSlider(h);
  VORNslider* vs = _vornFindSlider(v);
  awaitLayout(256, 276, {{h, {10, 0, 236, 20}}, {v, {216, 30, 20, 236}}});

  struct Look {
    float percent;
    int knob;
    int lit;
  } const looks[] = {{0.0f, 23, 0}, {0.5f, 116, 1}, {1.0f, 210, 0}, {1.0f, 210, 1}};
  for (const Look& look : looks) {
    SCOPED_TRACE("knob " + std::to_string(look.knob) + (look.lit ? ", lit" : ", unlit"));
    for (VORNslider* s : {hs, vs}) {
      s->knob = _vornKnobPosition(s, look.percent);
      ASSERT_EQ(s->knob, look.knob);
      s->lit = look.lit;
    }
    redrawNow({h, v});

    const Picture hp = capture(h);
    ASSERT_EQ(hp.px.width, 236);
    ASSERT_EQ(hp.px.height, 20);
    {
      SCOPED_TRACE("horizontal");
      expectSlider(hp, true, look.knob, look.lit);
    }
    const Picture vp = capture(v);
    ASSERT_EQ(vp.px.width, 20);
    ASSERT_EQ(vp.px.height, 236);
    {
      SCOPED_TRACE("vertical");
      expectSlider(vp, false, look.knob, look.lit);
    }
  }

  // At fraction 0 the knob's face is exactly (6, 6) … (43, 14).
  for (VORNslider* s : {hs, vs}) {
    s->knob = 23;
    s->lit = 0;
  }
  redrawNow({h, v});
  const Picture hp = capture(h);
  const Colour face = support::face(true, false);
  EXPECT_TRUE(hp.is(6, 6, face)) << hp.describe(6, 6);
  EXPECT_TRUE(hp.is(42, 13, face)) << hp.describe(42, 13);
  EXPECT_FALSE(hp.is(5, 6, face)) << hp.describe(5, 6);
  EXPECT_FALSE(hp.is(6, 5, face)) << hp.describe(6, 5);
  EXPECT_FALSE(hp.is(43, 13, face)) << hp.describe(43, 13);
  EXPECT_FALSE(hp.is(42, 14, face)) << hp.describe(42, 14);
  EXPECT_TRUE(hp.is(100, 10, support::face(false, false))) << hp.describe(100, 10);
}

// A stretched cross-axis size is drawn at the size layout gave the
// subwindow, also after the parent changes size in one direction only.
PIXEL_TEST_F(VornWindows, DrawsStretchedCrossSizeAtTheSubwindowsSize) {
  const int client = openClient(256, 276);
  const int h = vornHorizontalSlider(client, 10, 200, -10, -10, 0.5f, countUpdate);
  const int v = vornVerticalSlider(client, 10, 10, -200, -130, 0.0f, countUpdate);
  awaitLayout(256, 276, {{h, {10, 200, 236, 66}}, {v, {10, 10, 46, 136}}});

  struct Step {
    int parentWidth, parentHeight;
    Rect h, v;
  } const steps[] = {
      {256, 276, {10, 200, 236, 66}, {10, 10, 46, 136}},
      {300, 320, {10, 200, 280, 110}, {10, 10, 90, 180}},
      {300, 290, {10, 200, 280, 80}, {10, 10, 90, 150}},    // lower only
      {340, 290, {10, 200, 320, 80}, {10, 10, 130, 150}},   // wider only
      {340, 330, {10, 200, 320, 120}, {10, 10, 130, 190}},  // taller only
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("parent " + std::to_string(step.parentWidth) + " x " +
                 std::to_string(step.parentHeight));
    if (g_clientWidth != step.parentWidth || g_clientHeight != step.parentHeight) {
      resizeClient(step.parentWidth, step.parentHeight);
      awaitLayout(step.parentWidth, step.parentHeight, {{h, step.h}, {v, step.v}});
    }
    const Picture hp = capture(h);
    ASSERT_EQ(hp.px.width, step.h.width);
    ASSERT_EQ(hp.px.height, step.h.height);
    {
      SCOPED_TRACE("horizontal");
      expectSlider(hp, true, _vornFindSlider(h)->knob, false);
    }
    const Picture vp = capture(v);
    ASSERT_EQ(vp.px.width, step.v.width);
    ASSERT_EQ(vp.px.height, step.v.height);
    {
      SCOPED_TRACE("vertical");
      expectSlider(vp, false, _vornFindSlider(v)->knob, false);
    }
  }
}

// A slider made once the client is on the screen is placed by the
// toolkit's geometry and drawn in full at once, with no further layout.
PIXEL_TEST_F(VornWindows, DrawsASliderMadeAfterTheFirstLayout) {
  const int client = openClient(256, 276);
  awaitLayout(256, 276, {});
  const int v = vornVerticalSlider(client, -1, 30, 20, -10, 0.5f, countUpdate);
  const int h = vornHorizontalSlider(client, 10, -1, -40, 20, 0.0f, countUpdate);
  awaitLayout(256, 276, {{v, {236, 30, 20, 236}}, {h, {10, 256, 206, 20}}});
  {
    SCOPED_TRACE("vertical");
    expectSlider(capture(v), false, 116, false);
  }
  {
    SCOPED_TRACE("horizontal");
    expectSlider(capture(h), true, 23, false);
  }
  EXPECT_EQ(g_updates, 0);
}

// A slider never grows past what GL can draw: in a window wider than the
// largest viewport the knob at the end is drawn where a press finds it.
TEST_F(VornWindows, WindowWiderThanTheLargestViewport) {
  const int client = openClient(256, 276);
  const int L = largestViewport().x;
  ASSERT_LT(L, 30000) << "this GL draws wider than the test's window";
  glutReshapeWindow(30000, 60);
  // Its right end, where the knob is, on the screen.
  glutPositionWindow(600 - L, 100);
  const int win = vornHorizontalSlider(client, 10, 0, -10, 20, 1.0f, countUpdate);
  // Mostly off the screen, so only its end can be read back.
  ASSERT_TRUE(pumpUntil(
      [&] {
        return windowRect(win) == Rect{10, 0, L, 20};
      },
      support::kStartup))
      << windowRect(win);
  VORNslider* s = _vornFindSlider(win);
  ASSERT_EQ(s->length, L);
  ASSERT_EQ(s->knob, L - 26);

  // The end of the slider, as drawn: the knob's face runs from 43 to 7
  // pixels before it.
  const Colour face = support::face(true, false);
  const std::pair<int, bool> edges[] = {{56, false}, {57, true}, {93, true}, {94, false}};
  auto captureEnd = [&](Picture& end) {
    glutSetWindow(win);
    Display* dpy = glXGetCurrentDisplay();
    XSync(dpy, False);
    return xwin::capture(dpy, glXGetCurrentDrawable(), end.px, L - 100, 0, 100, 20);
  };
  // Until its frame at this size is on the screen.
  pumpUntil(
      [&] {
        Picture end;
        if (!captureEnd(end)) return false;
        for (const auto& [x, inside] : edges) {
          if (end.is(x, 10, face) != inside) return false;
        }
        return true;
      },
      support::kStartup);
  Picture end;
  ASSERT_TRUE(captureEnd(end));
  for (const auto& [x, inside] : edges) {
    EXPECT_EQ(end.is(x, 10, face), inside) << end.describe(x, 10);
  }

  // A press on the drawn knob grabs it.
  glutSetWindow(win);
  _vornMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, L - 26, 10);
  EXPECT_EQ(_vornPointer.hit, s);
  EXPECT_EQ(s->knob, L - 26);
  glutSetWindow(win);
  _vornMouse(GLUT_LEFT_BUTTON, GLUT_UP, L - 26, 10);
}

// ---- A program's own windows, swapped by vornSwapBuffers ----

using Size = std::pair<int, int>;

// The size of every frame each program window drew, and the grey it
// cleared to.
std::map<int, std::vector<Size>> g_drawnAt;
std::map<int, int> g_greyDrawn;
int g_grey = 0;

void programDisplay() {
  const int window = glutGetWindow();
  g_drawnAt[window].push_back({glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT)});
  g_greyDrawn[window] = g_grey;
  const float grey = static_cast<float>(g_grey) / 255.0f;
  glClearColor(grey, grey, grey, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  vornSwapBuffers();
}

// The sentinel: a plain window that draws a frame in each of three passes
// of the loop once asked. A redisplay posted in one pass is drawn in the
// next, so when it is done every redisplay posted before its first frame
// has been drawn.
int g_sentinelFrames = 0;
int g_sentinelMore = 0;

void sentinelDisplay() {
  ++g_sentinelFrames;
  if (g_sentinelMore > 0) {
    --g_sentinelMore;
    glutPostRedisplay();
  }
  glClear(GL_COLOR_BUFFER_BIT);
  glutSwapBuffers();
}

void runSentinel(int sentinel) {
  const int until = g_sentinelFrames + 3;
  g_sentinelMore = 2;
  glutPostWindowRedisplay(sentinel);
  EXPECT_TRUE(pumpUntil([&] { return g_sentinelFrames >= until; }, support::kDeadline))
      << "the sentinel never drew";
}

// "" when every pixel of `window` on the screen is grey `grey`, else the
// first that is not.
std::string greyAll(int window, int grey) {
  const Picture pic = capture(window);
  for (int y = 0; y < pic.px.height; ++y) {
    for (int x = 0; x < pic.px.width; ++x) {
      const unsigned char* p = pic.at(x, y);
      if (p[0] != grey || p[1] != grey || p[2] != grey) return pic.describe(x, y);
    }
  }
  return "";
}

// A frame after a resize lands in a buffer of the old size; the one more
// that vornSwapBuffers asks for fills the window. Each window keeps its own
// size, and a frame at an unchanged size asks for none.
PIXEL_TEST_F(VornWindows, DrawsASecondFrameAfterEachResizeOfAProgramWindow) {
  const int sentinel = openClient(40, 40, true, 900, 100);
  glutDisplayFunc(sentinelDisplay);
  const int windows[] = {openClient(200, 150, true, 20, 100), openClient(120, 90, true, 500, 100)};
  for (int w : windows) {
    glutSetWindow(w);
    glutDisplayFunc(programDisplay);
  }
  // A first frame also asks for a second.
  ASSERT_TRUE(pumpUntil(
      [&] {
        for (int w : windows) {
          if (g_drawnAt[w].size() < 2) return false;
        }
        return true;
      },
      support::kStartup))
      << "the windows never drew twice";
  runSentinel(sentinel);

  struct Step {
    const char* what;
    int resized;      // index into `windows`, or -1
    Size size;        // its new size
    bool redrawBoth;  // both windows asked for a frame
    std::vector<Size> expected[2];
  } const steps[] = {
      {"a frame at an unchanged size", -1, {}, true, {{{200, 150}}, {{120, 90}}}},
      {"the first window grown", 0, {320, 240}, false, {{{320, 240}, {320, 240}}, {}}},
      {"the second window shrunk", 1, {80, 60}, false, {{}, {{80, 60}, {80, 60}}}},
      {"the first grown in height only", 0, {320, 300}, false, {{{320, 300}, {320, 300}}, {}}},
      {"again at unchanged sizes", -1, {}, true, {{{320, 300}}, {{80, 60}}}},
      {"the first back to its first size", 0, {200, 150}, false, {{{200, 150}, {200, 150}}, {}}},
  };
  int grey = 40;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    g_grey = grey;
    grey += 30;
    g_drawnAt.clear();
    if (step.resized >= 0) {
      const int w = windows[step.resized];
      glutSetWindow(w);
      glutReshapeWindow(step.size.first, step.size.second);
      ASSERT_TRUE(pumpUntil([&] { return !g_drawnAt[w].empty(); }, support::kDeadline))
          << "no frame after the resize";
    }
    if (step.redrawBoth) {
      for (int w : windows) glutPostWindowRedisplay(w);
    }
    runSentinel(sentinel);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(g_drawnAt[windows[i]], step.expected[i]) << "window " << i;
      EXPECT_EQ(greyAll(windows[i], g_greyDrawn[windows[i]]), "") << "window " << i;
    }
  }
}

// Without memory for a window's size a swap asks for nothing more, rather
// than for a frame after every frame; the entry is made at a later swap.
PIXEL_TEST_F(VornWindows, DrawsOnlyTheFramesAskedForWithoutMemoryForTheSize) {
  const int sentinel = openClient(40, 40, true, 900, 100);
  glutDisplayFunc(sentinelDisplay);
  g_failAllocation = true;
  const int w = openClient(100, 80, true, 20, 100);
  glutDisplayFunc(programDisplay);
  const bool drawn = pumpUntil([&] { return !g_drawnAt[w].empty(); }, support::kStartup);
  runSentinel(sentinel);
  g_drawnAt.clear();
  glutPostWindowRedisplay(w);
  runSentinel(sentinel);
  g_failAllocation = false;
  ASSERT_TRUE(drawn) << "never drawn";
  EXPECT_EQ(g_drawnAt[w], (std::vector<Size>{{100, 80}})) << "without memory";

  g_drawnAt.clear();
  glutPostWindowRedisplay(w);
  runSentinel(sentinel);
  EXPECT_EQ(g_drawnAt[w], (std::vector<Size>{{100, 80}, {100, 80}})) << "its first recorded swap";
}

// Every public function leaves the current window as it found it, also
// when it is neither the parent nor a slider.
TEST_F(VornWindows, PublicFunctionsKeepTheCurrentWindow) {
  const int client = openClient(256, 276);
  const int other = openClient(100, 100, true, 600, 100);
  ASSERT_TRUE(
      pumpUntil([&] { return g_frames[client] > 0 && g_frames[other] > 0; }, support::kStartup))
      << "the clients were never drawn";
  int made = 0;
  struct Call {
    const char* name;
    std::function<void()> call;
  } const calls[] = {
      {"horizontal",
       [&] { made = vornHorizontalSlider(client, 10, 0, 100, 20, 0.0f, countUpdate); }},
      {"stretched horizontal",
       [&] { made = vornHorizontalSlider(client, 10, 30, -10, 20, 0.0f, countUpdate); }},
      {"stretched vertical",
       [&] { made = vornVerticalSliderUcall(client, -1, 60, 20, -10, 0.0f, nullptr, nullptr); }},
      {"horizontal, user data",
       [&] { made = vornHorizontalSliderUcall(client, 10, -1, 50, 20, 0.0f, nullptr, nullptr); }},
      {"vertical", [&] { made = vornVerticalSlider(client, 10, 60, 20, 100, 0.0f, countUpdate); }},
      {"no parent", [&] { vornVerticalSlider(client + 1000, 0, 0, 20, 20, 0.0f, countUpdate); }},
      {"layout", [&] { vornReshape(256, 276); }},
      {"set", [&] { vornSetFraction(made, 0.5f); }},
      {"get", [&] { vornGetFraction(made); }},
  };
  testing::internal::CaptureStdout();
  for (const int current : {client, other}) {
    for (const Call& c : calls) {
      glutSetWindow(current);
      c.call();
      EXPECT_EQ(glutGetWindow(), current) << c.name << ", called in window " << current;
    }
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace

int main(int argc, char** argv) {
  support::initTests(&argc, argv);
  testing::AddGlobalTestEnvironment(new support::Environment("toolkit_test"));
  return RUN_ALL_TESTS();
}
