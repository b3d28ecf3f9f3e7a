// Pointer handling of vorn sliders, in-process against real freeglut
// windows: the handlers are called as GLUT calls them (with the slider's
// subwindow current) and the event loop is run for the repeat timer.

#define VORN_IMPLEMENTATION
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// After gtest: Xlib defines macros such as None.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/glut_loop.h"
#include "tests/support/knobs.h"
#include "vorn/vorn.h"

namespace {

using support::Clock;
using support::fractionAt;
using support::probeAfter;
using support::pumpFor;
using support::pumpPast;
using support::pumpUntil;
using support::pumpUntilFired;

// What the client's update callback saw: the fraction, the current window
// and when.
struct Report {
  float value;
  int window;
  Clock::time_point at;
};
std::vector<Report> g_reports;

// Timers of the test's own, each noting how many reports it saw when it
// fired. freeglut runs due timers in the order of their due times, so a
// probe tells which came first, however loaded the machine is. A probe set
// before the last resetSlots (an earlier test's) notes nothing.
int g_probeSaw[4];
int g_slotsGeneration = 0;
void slotProbe(int tagged) {
  if (tagged / 4 == g_slotsGeneration) g_probeSaw[tagged % 4] = static_cast<int>(g_reports.size());
}
void slotAfter(int ms, int slot) {
  glutTimerFunc(static_cast<unsigned>(ms), slotProbe, g_slotsGeneration * 4 + slot);
}
void resetSlots() {
  ++g_slotsGeneration;
  for (int& saw : g_probeSaw) saw = -1;
}

// At this report (counted from 1) the callback sets probes 2 and 3, 10 and
// 30 ms on: between them falls the next repeat tick.
size_t g_tickProbesAt = 0;

void record(float value) {
  g_reports.push_back({value, glutGetWindow(), Clock::now()});
  if (g_reports.size() == g_tickProbesAt) {
    slotAfter(10, 2);
    slotAfter(30, 3);
  }
}

// Frames drawn per subwindow: the slider's own display, counted.
std::map<int, int> g_draws;

void countingDisplay() {
  ++g_draws[glutGetWindow()];
  _vornDisplay();
}

// A client window 256 × 276 with the slider strip of the viewer along its
// top (236 long) and a vertical slider stretched down its right side (also
// 236 long).
class SliderPointer : public testing::Test {
 protected:
  void SetUp() override {
    g_reports.clear();
    g_tickProbesAt = 0;
    g_draws.clear();
    resetSlots();
    _vornPointerReset();
    glutInitWindowSize(256, 276);
    glutInitWindowPosition(150, 150);
    client_ = glutCreateWindow("interaction_test");
    glutDisplayFunc(clientDisplay);
    glutReshapeFunc(clientReshape);
    g_clientWidth = g_clientHeight = 0;
    const int hwin = vornHorizontalSlider(client_, 10, 0, -10, 20, 0.0f, record);
    const int vwin = vornVerticalSlider(client_, -21, 30, 20, -10, 0.0f, record);
    for (int w : {hwin, vwin}) {
      glutSetWindow(w);
      glutDisplayFunc(countingDisplay);
    }
    h_ = _vornFindSlider(hwin);
    v_ = _vornFindSlider(vwin);
    ASSERT_NE(h_, nullptr);
    ASSERT_NE(v_, nullptr);
    ASSERT_TRUE(pumpUntil(
        [&] {
          return g_clientWidth == 256 && g_clientHeight == 276 &&
                 size(hwin) == std::pair(236, 20) && size(vwin) == std::pair(20, 236);
        },
        support::kStartup))
        << "the sliders were never laid out";
    drawPending();
    ASSERT_EQ(h_->length, 236);
    ASSERT_EQ(v_->length, 236);
    g_reports.clear();
  }

  // The client goes, and its sliders with it: the next test of this
  // process starts with none. A repeat tick still pending belongs to a
  // press that is over, so it does nothing whenever it comes.
  void TearDown() override {
    _vornPointerReset();
    glutDestroyWindow(client_);
    EXPECT_TRUE(pumpUntil([] { return _vornSliders == nullptr; }, support::kDeadline))
        << "sliders outlived their client";
  }

  static std::pair<int, int> size(int window) {
    glutSetWindow(window);
    return {glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT)};
  }

  // Runs the loop until every frame owed has been drawn. After a round
  // trip to the X server every event it owes the client is queued; one
  // pass of the loop then handles them all and draws every window that
  // wants it. A pass that draws nothing shows that no frame is owed.
  void drawPending() const {
    glutSetWindow(client_);
    Display* dpy = glXGetCurrentDisplay();
    EXPECT_TRUE(support::eventually(
        [&] {
          const std::map<int, int> before = g_draws;
          XSync(dpy, False);
          glutMainLoopEvent();
          return g_draws == before;
        },
        support::kDeadline, support::Ms(0)))
        << "the sliders never stopped drawing";
  }

  // GLUT's pointer position for the point `along` the slider's axis,
  // halfway across it.
  static void glutPoint(const VORNslider* s, int along, int& x, int& y) {
    const auto [w, h] = size(s->window);
    if (s->type == 0) {
      x = along;
      y = h / 2;
    } else {
      x = w / 2;
      y = h - along;
    }
  }

  static void press(VORNslider* s, int along, int button = GLUT_LEFT_BUTTON) {
    int x, y;
    glutPoint(s, along, x, y);
    glutSetWindow(s->window);
    _vornMouse(button, GLUT_DOWN, x, y);
  }
  static void release(VORNslider* s, int along, int button = GLUT_LEFT_BUTTON) {
    int x, y;
    glutPoint(s, along, x, y);
    glutSetWindow(s->window);
    _vornMouse(button, GLUT_UP, x, y);
  }
  static void drag(VORNslider* s, int along) {
    int x, y;
    glutPoint(s, along, x, y);
    glutSetWindow(s->window);
    _vornMotion(x, y);
  }
  static void hover(VORNslider* s, int along) {
    int x, y;
    glutPoint(s, along, x, y);
    glutSetWindow(s->window);
    _vornPassive(x, y);
  }
  static void leave(VORNslider* s) {
    glutSetWindow(s->window);
    _vornEntry(GLUT_LEFT);
  }
  static void key(VORNslider* s, int which) {
    glutSetWindow(s->window);
    _vornKey(which, 5, 5);
  }

  // Every report so far, as fractions; each must have come with the
  // client window current.
  std::vector<float> reported() const {
    std::vector<float> values;
    for (const Report& r : g_reports) {
      EXPECT_EQ(r.window, client_) << "update callback ran without the client window current";
      values.push_back(r.value);
    }
    return values;
  }

  int client_ = 0;
  VORNslider* h_ = nullptr;
  VORNslider* v_ = nullptr;
};

TEST_F(SliderPointer, ConvertsGlutYToBottomUp) {
  // A horizontal slider whose height stretches with the client: 46 high.
  const int swin = vornHorizontalSlider(client_, 10, 200, -130, -30, 0.0f, record);
  VORNslider* s = _vornFindSlider(swin);
  struct Case {
    VORNslider* slider;
    int glutY, expected;
  } const cases[] = {
      {h_, 0, 20},  {h_, 19, 1},  {h_, 10, 10},
      {h_, 25, -5}, {v_, 0, 236}, {v_, 235, 1},  // 276 − 10 − 30 high, from the client's height
      {s, 0, 46},   {s, 45, 1},
  };
  for (const Case& c : cases) {
    glutSetWindow(c.slider->window);
    int y = c.glutY;
    _vornConvertY(c.slider, &y);
    EXPECT_EQ(y, c.expected) << "window " << c.slider->window << ", GLUT y " << c.glutY;
    EXPECT_EQ(glutGetWindow(), c.slider->window);
  }

  // Stretched heights follow the client's current height.
  glutSetWindow(client_);
  glutReshapeWindow(256, 300);
  ASSERT_TRUE(pumpUntil([] { return g_clientHeight == 300; }));
  for (auto [slider, expected] : {std::pair(v_, 260), std::pair(s, 70), std::pair(h_, 20)}) {
    glutSetWindow(slider->window);
    int y = 0;
    _vornConvertY(slider, &y);
    EXPECT_EQ(y, expected) << "window " << slider->window;
  }
}

TEST_F(SliderPointer, PressWithinNineteenDragsAndFartherPages) {
  struct Case {
    int offset;
    int knobAfter;  // from 116
    int direction;
  } const cases[] = {
      {-21, 106, -1}, {-20, 106, -1}, {-19, 116, 0}, {0, 116, 0},
      {19, 116, 0},   {20, 125, 1},   {21, 125, 1},
  };
  for (VORNslider* s : {h_, v_}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((s == h_ ? "horizontal, offset " : "vertical, offset ") +
                   std::to_string(c.offset));
      s->knob = 116;
      g_reports.clear();
      press(s, 116 + c.offset);
      EXPECT_EQ(s->knob, c.knobAfter);
      EXPECT_EQ(_vornPointer.mouse_down, c.direction);
      EXPECT_EQ(_vornPointer.hit, c.direction == 0 ? s : nullptr);
      EXPECT_EQ(reported(), std::vector<float>{fractionAt(c.knobAfter, 236)});
      release(s, 116 + c.offset);
      EXPECT_EQ(_vornPointer.hit, nullptr);
      EXPECT_EQ(_vornPointer.mouse_down, 0);
      EXPECT_EQ(g_reports.size(), 1u) << "a release reported";
    }
  }
}

// From knob 23 a held press at 100 pages 9.44 pixels at a time: 32 at
// once, then from 500 ms on every 20 ms 41, 50, … 203, and 210 by the clamp.
TEST_F(SliderPointer, HeldPressPagesAndRepeatsToTheEnd) {
  const auto pressedAt = Clock::now();
  g_tickProbesAt = 2;  // the first repeat
  press(h_, 100);
  slotAfter(450, 0);
  slotAfter(700, 1);
  EXPECT_EQ(h_->knob, 32);
  EXPECT_EQ(_vornPointer.mouse_down, 1);
  EXPECT_EQ(reported(), std::vector<float>{static_cast<float>(9.0 / 187.0)});

  std::vector<float> expected;
  for (int knob = 32; knob <= 203; knob += 9) expected.push_back(fractionAt(knob, 236));
  expected.push_back(1.0f);
  ASSERT_EQ(expected.size(), 21u);

  const int drawsBefore = g_draws[h_->window];
  ASSERT_TRUE(pumpUntil([&] { return g_reports.size() >= expected.size(); }, support::kDeadline))
      << "the repeat stopped after " << g_reports.size() << " reports";
  // The tick after 210, due 20 ms after the last report, comes before this
  // probe two periods on; it ends the chain without a report.
  ASSERT_TRUE(pumpPast(support::Ms(40)));
  EXPECT_EQ(reported(), expected);
  EXPECT_EQ(h_->knob, 210);
  EXPECT_GT(g_draws[h_->window] - drawsBefore, 10) << "the slider was not redrawn while paging";

  // The first repeat falls between 450 and 700 ms after the press, the
  // next one between 10 and 30 ms after it.
  EXPECT_EQ(g_probeSaw[0], 1) << "repeated before 450 ms";
  EXPECT_GE(g_probeSaw[1], 2) << "no repeat within 700 ms";
  EXPECT_EQ(g_probeSaw[2], 2) << "repeated again within 10 ms";
  EXPECT_GE(g_probeSaw[3], 3) << "no second repeat within 30 ms of the first";

  // Timers never fire early: half a second before the first repeat, then
  // about 20 ms between repeats.
  const double first =
      std::chrono::duration<double, std::milli>(g_reports[1].at - pressedAt).count();
  EXPECT_GE(first, 495.0);
  for (size_t i = 2; i < g_reports.size(); ++i) {
    const double gap =
        std::chrono::duration<double, std::milli>(g_reports[i].at - g_reports[i - 1].at).count();
    EXPECT_GE(gap, 18.0) << "repeat " << i;
  }
  release(h_, 100);
  EXPECT_EQ(g_reports.size(), expected.size());
}

TEST_F(SliderPointer, ReleaseStopsTheRepeat) {
  press(h_, 100);
  ASSERT_TRUE(pumpUntil([] { return g_reports.size() >= 3; }, support::kDeadline));
  release(h_, 100);
  const int knob = h_->knob;
  EXPECT_EQ(knob, 50);
  // The chain's next tick, due 20 ms after the last report, comes before
  // this probe two periods on.
  ASSERT_TRUE(pumpPast(support::Ms(40)));
  EXPECT_EQ(h_->knob, knob);
  EXPECT_EQ(reported(),
            (std::vector<float>{fractionAt(32, 236), fractionAt(41, 236), fractionAt(50, 236)}));
}

// A press beside a knob already at that end still reports (0 or 1) and arms
// the repeat, whose tick ends the chain without paging.
TEST_F(SliderPointer, PressBesideAKnobAtItsEnd) {
  struct Case {
    const char* name;
    int knob, along;
    float value;
    int direction;
  } const cases[] = {
      {"at the start", 23, 2, 0.0f, -1},
      {"at the end", 210, 233, 1.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h_->knob = c.knob;
    g_reports.clear();
    press(h_, c.along);
    // The press set its first tick 500 ms on, before this probe.
    const int pastFirstTick = probeAfter(support::Ms(500));
    EXPECT_EQ(h_->knob, c.knob);
    EXPECT_EQ(_vornPointer.mouse_down, c.direction);
    EXPECT_EQ(reported(), std::vector<float>{c.value});
    ASSERT_TRUE(pumpUntilFired(pastFirstTick));
    EXPECT_EQ(h_->knob, c.knob);
    EXPECT_EQ(g_reports.size(), 1u);
    release(h_, c.along);

    // The timer is armed all the same: with the knob put back inside its
    // travel before the tick, the tick pages it.
    h_->knob = c.knob;
    g_reports.clear();
    press(h_, c.along);
    h_->knob = 116;
    ASSERT_TRUE(pumpUntil([] { return g_reports.size() >= 2; }, support::kDeadline))
        << "no repeat was armed";
    release(h_, c.along);
    EXPECT_EQ(g_reports[1].value, fractionAt(c.direction < 0 ? 106 : 125, 236));
    // The chain's next tick, due 20 ms after the last report, comes first.
    ASSERT_TRUE(pumpPast(support::Ms(40)));
    EXPECT_EQ(g_reports.size(), 2u);
  }
}

TEST_F(SliderPointer, PressOnTheKnobReportsOnceAndDoesNotRepeat) {
  h_->knob = 116;
  press(h_, 121);
  // A repeat the press had armed would fall due 500 ms on, before this
  // probe.
  const int pastFirstTick = probeAfter(support::Ms(500));
  EXPECT_EQ(h_->knob, 116);
  EXPECT_EQ(_vornPointer.hit, h_);
  EXPECT_EQ(_vornPointer.mouse_down, 0);
  EXPECT_EQ(reported(), std::vector<float>{static_cast<float>(93.0 / 187.0)});
  ASSERT_TRUE(pumpUntilFired(pastFirstTick));
  EXPECT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(h_->knob, 116);
  release(h_, 121);
  EXPECT_EQ(g_reports.size(), 1u);
}

// Along a slider 236 long the knob follows the pointer by relative
// movement inside 4 … 229 and waits outside it.
TEST_F(SliderPointer, DragMovesTheKnobWithThePointer) {
  struct Step {
    int along, knob;
  } const steps[] = {
      {50, 43},   {240, 43}, {230, 43},  // 230 is past the band
      {229, 210},                        // 43 + 179, clamped
      {200, 181}, {-5, 181}, {3, 181},   // 3 is before the band
      {4, 23},                           // 181 − 196, clamped
      {10, 29},
  };
  for (VORNslider* s : {h_, v_}) {
    SCOPED_TRACE(s == h_ ? "horizontal" : "vertical");
    g_reports.clear();
    press(s, 30);
    ASSERT_EQ(_vornPointer.hit, s);
    EXPECT_EQ(s->knob, 23);
    std::vector<float> expected{0.0f};
    for (const Step& step : steps) {
      drag(s, step.along);
      EXPECT_EQ(s->knob, step.knob) << "drag to " << step.along;
      expected.push_back(fractionAt(step.knob, 236));
    }
    EXPECT_EQ(reported(), expected);

    // A release ends the drag: no report, and later motion does nothing.
    release(s, 10);
    EXPECT_EQ(_vornPointer.hit, nullptr);
    drag(s, 100);
    EXPECT_EQ(s->knob, steps[std::size(steps) - 1].knob);
    EXPECT_EQ(g_reports.size(), expected.size());
  }
}

// The drag belongs to the slider where it began, whichever window the
// motion arrives in.
TEST_F(SliderPointer, DragStaysWithTheSliderPressed) {
  press(h_, 30);
  glutSetWindow(v_->window);
  _vornMotion(50, 10);
  EXPECT_EQ(h_->knob, 43);
  EXPECT_EQ(v_->knob, 23);
  release(h_, 50);
}

TEST_F(SliderPointer, HoverLightsTheKnob) {
  for (VORNslider* s : {h_, v_}) {
    SCOPED_TRACE(s == h_ ? "horizontal" : "vertical");
    s->knob = 116;
    int& draws = g_draws[s->window];

    struct Move {
      int along, lit;
    } const moves[] = {{135, 1}, {136, 0}, {97, 1}, {96, 0}, {116, 1}};
    for (const Move& m : moves) {
      const int before = draws;
      hover(s, m.along);
      EXPECT_EQ(s->lit, m.lit) << "hover at " << m.along;
      drawPending();
      EXPECT_GT(draws, before) << "no redraw after a hover at " << m.along;
    }

    // Presses and drags keep it; a release clears it without a redraw.
    press(s, 116);
    drag(s, 150);
    EXPECT_EQ(s->lit, 1);
    drawPending();
    int before = draws;
    release(s, 150);
    EXPECT_EQ(s->lit, 0);
    drawPending();  // would draw the frame a redraw request asked for
    EXPECT_EQ(draws, before) << "a release redrew the slider";

    press(s, s->knob);
    drag(s, s->knob - 30);
    EXPECT_EQ(s->lit, 0);
    release(s, s->knob);
    press(s, s->knob + 60);  // pages
    EXPECT_EQ(s->lit, 0);
    release(s, s->knob + 60);

    hover(s, s->knob + 5);
    EXPECT_EQ(s->lit, 1);
    before = draws;
    drawPending();
    EXPECT_GT(draws, before);
    hover(s, 0);
    EXPECT_EQ(s->lit, 0);
  }
}

// The pointer leaving a slider ends its hover unless a button is held; a
// release outside the slider ends it too. Both redraw the slider.
TEST_F(SliderPointer, LeavingEndsTheHover) {
  for (VORNslider* s : {h_, v_}) {
    SCOPED_TRACE(s == h_ ? "horizontal" : "vertical");
    s->knob = 116;
    int& draws = g_draws[s->window];
    auto redrawn = [&](int before) {
      drawPending();
      return draws > before;
    };

    hover(s, 116);
    glutSetWindow(s->window);
    _vornEntry(GLUT_ENTERED);
    EXPECT_EQ(s->lit, 1) << "entering changed the hover";
    drawPending();
    int before = draws;
    leave(s);
    EXPECT_EQ(s->lit, 0);
    EXPECT_TRUE(redrawn(before)) << "no redraw on leaving";

    // With the button held, a drag that leaves keeps the knob as it was.
    hover(s, 116);
    press(s, 116);
    drawPending();
    before = draws;
    leave(s);
    EXPECT_EQ(s->lit, 1);
    drag(s, -30);
    drawPending();
    EXPECT_EQ(s->lit, 1);
    before = draws;
    release(s, -30);  // outside the subwindow
    EXPECT_EQ(s->lit, 0);
    EXPECT_TRUE(redrawn(before)) << "no redraw on a release outside";

    // One pixel past the far edge is outside too: x = width, GLUT y = height.
    hover(s, 116);
    press(s, 116);
    drawPending();
    before = draws;
    release(s, s == h_ ? 236 : 0);
    EXPECT_EQ(s->lit, 0);
    EXPECT_TRUE(redrawn(before)) << "no redraw on a release just past the edge";

    // The release let go of the button: leaving acts again.
    hover(s, 116);
    ASSERT_EQ(s->lit, 1);
    leave(s);
    EXPECT_EQ(s->lit, 0);
    EXPECT_TRUE(g_reports.size() == 3u) << "leaving reported";  // two presses and the drag
    g_reports.clear();
  }
}

// A tick that belongs to an earlier press does nothing, even while another
// press is held beside a knob.
TEST_F(SliderPointer, TickOfAnEarlierPressDoesNothing) {
  press(h_, 100);
  release(h_, 100);
  const int earlier = _vornPointer.press;
  press(v_, 100);
  ASSERT_EQ(_vornPointer.mouse_down, 1);
  g_reports.clear();
  for (int value : {earlier, earlier - 1, client_, 0, -1, 99999}) _vornTimer(value);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(h_->knob, 32);
  EXPECT_EQ(v_->knob, 32);
  release(v_, 100);
}

// Press beside the knob and release, then hold beside a knob: only the held
// press repeats, on its own slider, 500 ms after it and every 20 ms.
TEST_F(SliderPointer, RepeatBelongsToTheLatestPress) {
  for (VORNslider* second : {h_, v_}) {
    SCOPED_TRACE(second == h_ ? "the same slider" : "another slider");
    h_->knob = v_->knob = 23;
    g_reports.clear();
    resetSlots();
    press(h_, 100);
    release(h_, 100);
    // Spaces the presses so that the first one's (stale) tick falls 300 ms
    // after the second press, before the probe at 450 ms, where a tick
    // that paged would show.
    pumpFor(200);
    press(second, 100);
    const int pressed = static_cast<int>(g_reports.size());  // 2
    g_tickProbesAt = pressed + 1;
    slotAfter(450, 0);
    slotAfter(700, 1);
    ASSERT_TRUE(
        pumpUntil([] { return g_probeSaw[1] >= 0 && g_probeSaw[3] >= 0; }, support::kDeadline));
    release(second, 100);
    EXPECT_EQ(g_probeSaw[0], pressed) << "repeated before 450 ms after the second press";
    EXPECT_GE(g_probeSaw[1], pressed + 1) << "no repeat within 700 ms";
    EXPECT_EQ(g_probeSaw[2], pressed + 1) << "two repeats within 10 ms";
    EXPECT_GE(g_probeSaw[3], pressed + 2) << "no second repeat within 30 ms";
    if (second != h_) {
      EXPECT_EQ(h_->knob, 32) << "the first slider paged on its own";
    }
    // Every report comes from the held slider's own page steps.
    const int steps = second == h_ ? 0 : -1;  // the second press's own first page
    for (size_t i = 2; i < g_reports.size(); ++i) {
      EXPECT_EQ(g_reports[i].value, fractionAt(32 + 9 * (static_cast<int>(i) + steps), 236))
          << "report " << i;
    }
  }
}

// A shrinking slider pulls the drag anchor back into its band, so the knob
// moves by the pointer's movement from the band's end.
TEST_F(SliderPointer, DragAnchorFollowsAShrinkingSlider) {
  press(h_, 30);
  drag(h_, 210);
  ASSERT_EQ(h_->knob, 203);
  glutSetWindow(client_);
  glutReshapeWindow(120, 276);
  ASSERT_TRUE(pumpUntil([] { return g_clientWidth == 120; }));
  ASSERT_EQ(h_->length, 100);
  ASSERT_EQ(h_->knob, 72);  // 23 + 51 × 180 / 187
  drag(h_, 50);
  EXPECT_EQ(h_->knob, 28);  // the anchor 210 became 94: 72 + 50 − 94
  release(h_, 50);
}

// Keys move the knob and report, but a held press goes on repeating and a
// drag goes on from where the key put the knob.
TEST_F(SliderPointer, KeysLeaveAHeldPressAndADragAlone) {
  h_->knob = 116;
  press(h_, 200);  // pages to 125
  key(h_, GLUT_KEY_LEFT);
  EXPECT_EQ(h_->knob, 124);
  EXPECT_EQ(_vornPointer.mouse_down, 1);
  ASSERT_TRUE(pumpUntil([] { return g_reports.size() >= 3; }, support::kDeadline));
  EXPECT_EQ(g_reports[2].value, fractionAt(133, 236));  // 124 + 9.44
  release(h_, 200);

  press(h_, 138);  // on the knob at 133
  ASSERT_EQ(_vornPointer.hit, h_);
  key(h_, GLUT_KEY_HOME);
  EXPECT_EQ(h_->knob, 23);
  EXPECT_EQ(_vornPointer.hit, h_);
  drag(h_, 148);
  EXPECT_EQ(h_->knob, 33);
  release(h_, 0);

  // A key in a window that is no slider's does nothing.
  const size_t before = g_reports.size();
  glutSetWindow(client_);
  testing::internal::CaptureStdout();
  _vornKey(GLUT_KEY_END, 5, 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "vorn: _vornCurrentSlider() failed!\n");
  EXPECT_EQ(g_reports.size(), before);
}

// The handlers are registered on the slider's subwindow: real pointer and
// key events from the X server hover, press, drag, leave and key it.
TEST_F(SliderPointer, RealEventsReachTheHandlers) {
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  int ignored = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &ignored, &ignored, &ignored, &ignored));
  glutSetWindow(h_->window);
  const Window slider = glXGetCurrentDrawable();
  // The pointer to (sx, sy) in the slider's subwindow, GLUT's way up.
  auto pointTo = [&](int sx, int sy) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(x, slider, DefaultRootWindow(x), sx, sy, &rx, &ry, &child);
    XTestFakeMotionEvent(x, DefaultScreen(x), rx, ry, 0);
    XSync(x, False);
  };
  auto button = [&](bool down) {
    XTestFakeButtonEvent(x, 1, down ? True : False, 0);
    XSync(x, False);
  };

  pointTo(25, 10);
  EXPECT_TRUE(pumpUntil([&] { return h_->lit == 1; })) << "no hover";
  button(true);
  EXPECT_TRUE(pumpUntil([&] { return g_reports.size() == 1 && _vornPointer.hit == h_; }))
      << "no press";
  pointTo(45, 10);
  EXPECT_TRUE(pumpUntil([&] { return h_->knob == 43; })) << "no drag";
  button(false);
  EXPECT_TRUE(pumpUntil([&] { return _vornPointer.hit == nullptr; })) << "no release";
  pointTo(45, 10);
  EXPECT_TRUE(pumpUntil([&] { return h_->lit == 1; })) << "no hover after the drag";
  pointTo(45, 100);  // into the client window below the slider
  EXPECT_TRUE(pumpUntil([&] { return h_->lit == 0; })) << "still lit after leaving";

  pointTo(150, 10);
  const size_t before = g_reports.size();
  const KeyCode right = XKeysymToKeycode(x, XK_Right);
  XTestFakeKeyEvent(x, right, True, 0);
  XTestFakeKeyEvent(x, right, False, 0);
  XSync(x, False);
  EXPECT_TRUE(pumpUntil([&] { return g_reports.size() == before + 1; })) << "no key";
  EXPECT_EQ(h_->knob, 44);
  reported();  // every report with the client current
  pointTo(0, 200);
  XCloseDisplay(x);
}

// A slider whose update callback destroys it while it holds the press:
// the pointer state goes with it, as after a release, so the next slider
// hovers and stops hovering as usual.
int g_doomed = 0;
void destroyDoomed(float value) {
  record(value);
  glutDestroyWindow(g_doomed);
}

TEST_F(SliderPointer, DestroyingThePressedSliderResetsThePointer) {
  struct Press {
    const char* name;
    int along;  // the doomed knob stands at 23
  } const presses[] = {{"on the knob", 30}, {"beside the knob", 150}};
  for (const Press& p : presses) {
    SCOPED_TRACE(p.name);
    g_doomed = vornHorizontalSlider(client_, 10, 100, -10, 20, 0.0f, destroyDoomed);
    VORNslider* doomed = _vornFindSlider(g_doomed);
    ASSERT_NE(doomed, nullptr);
    press(doomed, p.along);
    ASSERT_TRUE(pumpUntil([] { return _vornFindSlider(g_doomed) == nullptr; }));
    EXPECT_EQ(_vornPointer.hit, nullptr);
    EXPECT_EQ(_vornPointer.repeat, nullptr);
    EXPECT_EQ(_vornPointer.pressed, nullptr);
    EXPECT_EQ(_vornPointer.mouse_down, 0);
    hover(h_, 23);
    EXPECT_EQ(h_->lit, 1);
    leave(h_);
    EXPECT_EQ(h_->lit, 0) << "the knob stayed lit after the pointer left";
  }
}

// One function with user data serves several sliders; each report carries
// its own slider's data, with the client current.
struct Named {
  const char* name;
  std::vector<std::pair<float, int>> got;  // fraction and current window
};
void named(float value, void* data) {
  static_cast<Named*>(data)->got.emplace_back(value, glutGetWindow());
}

TEST_F(SliderPointer, OneCallbackWithUserDataServesSeveralSliders) {
  Named left{"left", {}}, right{"right", {}};
  const int l = vornVerticalSliderUcall(client_, 10, 30, 20, -10, 0.0f, named, &left);
  const int r = vornVerticalSliderUcall(client_, 40, 30, 20, -10, 1.0f, named, &right);
  VORNslider* ls = _vornFindSlider(l);
  VORNslider* rs = _vornFindSlider(r);
  ASSERT_TRUE(pumpUntil([&] { return size(r) == std::pair(20, 236); }));
  press(ls, 100);  // pages up: 32
  release(ls, 100);
  press(rs, 210);  // on the knob
  release(rs, 210);
  key(rs, GLUT_KEY_HOME);
  using Got = std::vector<std::pair<float, int>>;
  EXPECT_EQ(left.got, (Got{{fractionAt(32, 236), client_}}));
  EXPECT_EQ(right.got, (Got{{1.0f, client_}, {0.0f, client_}}));
  EXPECT_TRUE(g_reports.empty());
}

// A slider may have no update callback, plain or with user data: presses,
// drags and keys move its knob all the same, and it is read from code.
int g_userData = 0;

TEST_F(SliderPointer, SliderWithoutACallbackIsReadFromCode) {
  struct Kind {
    const char* name;
    int (*make)(int client);
    std::pair<int, int> size;
  } const kinds[] = {
      {"horizontal",
       [](int c) { return vornHorizontalSlider(c, 10, 100, -10, 20, 0.0f, nullptr); },
       {236, 20}},
      {"vertical",
       [](int c) { return vornVerticalSlider(c, 40, 30, 20, -10, 0.0f, nullptr); },
       {20, 236}},
      {"horizontal with user data",
       [](int c) {
         return vornHorizontalSliderUcall(c, 10, 130, -10, 20, 0.0f, nullptr, &g_userData);
       },
       {236, 20}},
  };
  enum Act { kPress, kDrag, kRelease, kKey };
  struct Step {
    const char* what;
    Act act;
    int at;  // along the slider, or the key
    int knob;
  } const steps[] = {
      {"a press beside the knob pages", kPress, 100, 32},
      {"its release", kRelease, 100, 32},
      {"a press on the knob", kPress, 37, 32},
      {"a drag", kDrag, 77, 72},
      {"its release", kRelease, 77, 72},
      {"End", kKey, GLUT_KEY_END, 210},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const int win = kind.make(client_);
    VORNslider* s = _vornFindSlider(win);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return size(win) == kind.size; }));
    testing::internal::CaptureStdout();
    for (const Step& step : steps) {
      switch (step.act) {
        case kPress:
          press(s, step.at);
          break;
        case kDrag:
          drag(s, step.at);
          break;
        case kRelease:
          release(s, step.at);
          break;
        case kKey:
          key(s, step.at);
          break;
      }
      EXPECT_EQ(s->knob, step.knob) << step.what;
      EXPECT_EQ(vornGetFraction(win), fractionAt(step.knob, 236)) << step.what;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(g_reports.empty()) << "another slider's callback ran";
  }
}

// A slider holds the fraction it was made with, last reported or was set
// to; setting places and redraws the knob but calls nobody back.
TEST_F(SliderPointer, FractionsAreReadAndSetFromCode) {
  const int win = h_->window;
  EXPECT_EQ(vornGetFraction(win), 0.0f);
  press(h_, 100);
  release(h_, 100);
  EXPECT_EQ(vornGetFraction(win), fractionAt(32, 236));
  g_reports.clear();

  struct Set {
    float fraction, kept;
    int knob;
  } const sets[] = {{0.5f, 0.5f, 116},
                    {1.5f, 1.0f, 210},
                    {-0.5f, 0.0f, 23},
                    {std::nanf(""), 0.0f, 23},
                    {0.25f, 0.25f, 69}};
  for (const Set& set : sets) {
    SCOPED_TRACE("set to " + std::to_string(set.fraction));
    drawPending();
    const int draws = g_draws[win];
    glutSetWindow(client_);
    vornSetFraction(win, set.fraction);
    EXPECT_EQ(glutGetWindow(), client_);
    EXPECT_EQ(vornGetFraction(win), set.kept);
    EXPECT_EQ(h_->knob, set.knob);
    EXPECT_TRUE(pumpUntil([&] { return g_draws[win] > draws; })) << "not redrawn";
  }
  EXPECT_TRUE(g_reports.empty()) << "setting called the update callback";
  // Layout keeps the set fraction.
  glutSetWindow(client_);
  glutReshapeWindow(400, 276);
  ASSERT_TRUE(pumpUntil([] { return g_clientWidth == 400; }));
  EXPECT_EQ(h_->knob, 23 + 331 / 4);

  // Ids that are no live slider: nothing changes, one line for a set.
  const int gone = vornHorizontalSlider(client_, 10, 100, 100, 20, 0.5f, record);
  glutDestroyWindow(gone);
  ASSERT_TRUE(pumpUntil([&] { return _vornFindSlider(gone) == nullptr; }));
  for (const int id : {0, client_, gone, 99999}) {
    SCOPED_TRACE("id " + std::to_string(id));
    EXPECT_EQ(vornGetFraction(id), -1.0f);
    testing::internal::CaptureStdout();
    vornSetFraction(id, 0.5f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vorn: vornSetFraction(" + std::to_string(id) + "): no such slider\n");
  }
  EXPECT_EQ(vornGetFraction(win), 0.25f);
}

// On a slider too short for a travel (40 long: the knob at 14) a press on
// the knob near the start anchors the drag at the band's start, so a drag
// to it moves nothing but the constrain rule's say.
TEST_F(SliderPointer, DragAnchorIsClampedIntoTheBandOnAShortSlider) {
  glutSetWindow(client_);
  glutReshapeWindow(60, 276);
  ASSERT_TRUE(pumpUntil([] { return g_clientWidth == 60; }));
  ASSERT_EQ(h_->length, 40);
  ASSERT_EQ(h_->knob, 14);
  press(h_, 2);
  ASSERT_EQ(_vornPointer.hit, h_);
  drag(h_, 4);
  EXPECT_EQ(h_->knob, 23);  // 14 + (4 − 4), then the constrain rule
  release(h_, 4);
}

// Random pointer traffic, repeat ticks and client sizes (down to sliders
// too short for any travel). After every step each knob must lie in its
// travel, and every report must be a fraction in 0 … 1 delivered with the
// client current; nothing reports without a press, a drag event or a tick
// of a held press.
TEST_F(SliderPointer, RandomTrafficKeepsKnobsInTheirTravel) {
  VORNslider* const sliders[] = {h_, v_};
  // Slider lengths worth visiting: no travel, one position, just above.
  const int shortLengths[] = {20, 30, 48, 49, 50, 51};

  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    VORNslider* held = nullptr;
    int heldButton = 0;
    int width = g_clientWidth;
    int height = g_clientHeight;

    for (int step = 0; step < 2500; ++step) {
      const size_t reportsBefore = g_reports.size();
      const int litBefore[] = {h_->lit, v_->lit};
      const int action = pick(0, 99);
      const char* what = "";
      bool mayReport = false;
      bool mustReport = false;
      bool keepsLit = false;

      if (action < 18) {
        what = held ? "release" : "press";
        VORNslider* s = held ? held : sliders[pick(0, 1)];
        const auto [w, h] = size(s->window);
        const int x = pick(0, w - 1);
        const int y = pick(0, h - 1);
        glutSetWindow(s->window);
        if (held) {
          _vornMouse(heldButton, GLUT_UP, x, y);
          EXPECT_EQ(s->lit, 0) << "a release left the knob lit";
          held = nullptr;
        } else {
          heldButton = pick(0, 4);  // left, middle, right and both wheel directions
          _vornMouse(heldButton, GLUT_DOWN, x, y);
          held = s;
          mustReport = true;
          keepsLit = true;
        }
      } else if (action < 45) {
        VORNslider* s = held ? held : sliders[pick(0, 1)];
        const auto [w, h] = size(s->window);
        glutSetWindow(s->window);
        if (held) {
          what = "drag";
          // A drag keeps reporting to its window, also from outside it.
          _vornMotion(pick(-40, w + 40), pick(-40, h + 40));
          mustReport = _vornPointer.hit != nullptr;
          keepsLit = true;
        } else {
          what = "hover";
          _vornPassive(pick(0, w - 1), pick(0, h - 1));
        }
      } else if (action < 65) {
        what = "tick";
        // The latest press's tick, or a stale one.
        _vornTimer(pick(0, 2) == 0 ? _vornPointer.press - 1 : _vornPointer.press);
        mayReport = _vornPointer.mouse_down != 0;
      } else if (action < 70) {
        what = "key";
        const int keys[] = {GLUT_KEY_LEFT, GLUT_KEY_RIGHT,   GLUT_KEY_UP,
                            GLUT_KEY_DOWN, GLUT_KEY_PAGE_UP, GLUT_KEY_PAGE_DOWN,
                            GLUT_KEY_HOME, GLUT_KEY_END,     GLUT_KEY_F1};
        const int k = keys[pick(0, 8)];
        glutSetWindow(sliders[pick(0, 1)]->window);
        const auto state =
            std::make_tuple(_vornPointer.hit, _vornPointer.mouse_down, _vornPointer.press,
                            _vornPointer.repeat, _vornPointer.pressed);
        _vornKey(k, 0, 0);
        ASSERT_TRUE(state == std::make_tuple(_vornPointer.hit, _vornPointer.mouse_down,
                                             _vornPointer.press, _vornPointer.repeat,
                                             _vornPointer.pressed))
            << "seed " << seed << ", step " << step << ": a key changed the pointer state";
        mustReport = k != GLUT_KEY_F1;
        keepsLit = true;
      } else if (action < 75) {
        what = "leave";
        glutSetWindow(sliders[pick(0, 1)]->window);
        _vornEntry(GLUT_LEFT);
        keepsLit = held != nullptr;
      } else if (action < 97) {
        what = "loop";
        mayReport = _vornPointer.mouse_down != 0;
        if (pick(0, 9) == 0) {
          // A little over a repeat period: a held press's ticks come in.
          pumpFor(25);
        } else {
          glutMainLoopEvent();
        }
      } else {
        what = "reshape";
        mayReport = _vornPointer.mouse_down != 0;
        const int hLength = pick(0, 3) == 0 ? shortLengths[pick(0, 5)] : pick(52, 380);
        const int vLength = pick(0, 3) == 0 ? shortLengths[pick(0, 5)] : pick(52, 380);
        const int newWidth = hLength + 20;
        const int newHeight = vLength + 40;
        if (newWidth != width || newHeight != height) {
          glutSetWindow(client_);
          glutReshapeWindow(newWidth, newHeight);
          ASSERT_TRUE(pumpUntil([&] {
            return g_clientWidth == newWidth && g_clientHeight == newHeight;
          })) << "no reshape to "
              << newWidth << " x " << newHeight;
          width = newWidth;
          height = newHeight;
          ASSERT_EQ(h_->length, hLength);
          ASSERT_EQ(v_->length, vLength);
        }
      }

      auto where = [&] {
        return "seed " + std::to_string(seed) + ", step " + std::to_string(step) + " (" + what +
               ")";
      };
      for (VORNslider* s : sliders) {
        if (s->length >= 49) {
          ASSERT_GE(s->knob, 23) << where() << ", length " << s->length;
          ASSERT_LE(s->knob, s->length - 26) << where() << ", length " << s->length;
        } else {
          ASSERT_TRUE(s->knob == 23 || s->knob == s->length - 26)
              << where() << ", length " << s->length << ", knob " << s->knob;
        }
      }
      const size_t added = g_reports.size() - reportsBefore;
      if (mustReport) {
        ASSERT_EQ(added, 1u) << where();
      } else if (!mayReport) {
        ASSERT_EQ(added, 0u) << where();
      }
      if (keepsLit) {
        ASSERT_EQ(h_->lit, litBefore[0]) << where();
        ASSERT_EQ(v_->lit, litBefore[1]) << where();
      }
      for (size_t i = reportsBefore; i < g_reports.size(); ++i) {
        const float f = g_reports[i].value;
        ASSERT_TRUE(std::isfinite(f)) << where();
        ASSERT_GE(f, 0.0f) << where();
        ASSERT_LE(f, 1.0f) << where();
        ASSERT_EQ(g_reports[i].window, client_) << where();
      }
    }
    if (held != nullptr) {
      glutSetWindow(held->window);
      _vornMouse(heldButton, GLUT_UP, 0, 0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new support::Environment("interaction_test"));
  return RUN_ALL_TESTS();
}
