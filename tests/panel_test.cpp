// The panel as a real process on a real X server: its rows read back from
// the window tree, knobs, focus frames and the swatch from pixels, pointer,
// wheel and keys sent through XTest, traces from its standard output.

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/look.h"
#include "tests/support/pixel_cases.h"
#include "tests/support/program.h"

namespace {

using support::kDeadline;
using support::kStartup;
using support::Line;
using support::Rect;

const char* const kTitle = "Panel";

enum Row { kRed, kGreen, kBlue, kExposure, kGrey, kRows };
const char* const kNames[] = {"red", "green", "blue", "exposure", "grey"};

// Where the panel puts its parts at scale `scale`, and the toolkit's knob
// sizes there: each is its size at scale 1 times the scale, rounded, at
// least 1.
struct Layout {
  double scale = 1;

  int s(int n) const { return std::max(1, static_cast<int>(std::lround(n * scale))); }
  int width() const { return s(320); }
  int height() const { return s(260); }
  // Rows 24 high and 6 apart above a bottom margin of 10, 10 from each side.
  Rect row(int r) const {
    const int margin = s(10), pitch = s(24) + s(6);
    return {margin, height() - margin - s(24) - (kRows - 1 - r) * pitch, width() - 2 * margin,
            s(24)};
  }
  // Above the rows, a gap below and 10 inside the window's other edges.
  Rect swatch() const {
    const int margin = s(10);
    return {margin, margin, width() - 2 * margin, height() - 2 * margin - kRows * (s(24) + s(6))};
  }
  // The knob position at the travel's start: past the 70 of the label's
  // room, the knob's 20 before its position and the trough's bevel of 3.
  int travelStart() const { return s(70) + s(20) + s(3); }
  // From a knob face's first pixel to its position, and the face's length
  // (the knob's 43 less a bevel of 3 at each end).
  int faceToKnob() const { return s(20) - s(3); }
  int faceLength() const { return s(43) - 2 * s(3); }
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb pixel(const xwin::Pixels& px, int x, int y) {
  const unsigned char* p = px.at(x, y);
  return {p[0], p[1], p[2]};
}

// The swatch at the start: (230, 140, 40) at exposure 1.
constexpr Rgb kOrange{230, 140, 40};

// The style's colours that the checks below look for.
constexpr support::Colour kFocus{0.2f, 0.4f, 0.9f};
constexpr support::Colour kTextBackground{0.9f, 0.9f, 0.9f};
// A disabled knob: the knob's face halfway to its grey.
support::Colour disabledKnob() {
  const support::Colour k = support::kKnobFace;
  const float grey = 0.299f * k.r + 0.587f * k.g + 0.114f * k.b;
  return {(k.r + grey) / 2, (k.g + grey) / 2, (k.b + grey) / 2};
}

std::string line(Row r, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %g", kNames[r], value);
  return buf;
}

// One input: a key, or a press and release of a pointer button (4 and 5
// are the wheel up and down).
struct Input {
  KeySym sym;
  unsigned button;
};
Input keyInput(KeySym sym) { return {sym, 0}; }
constexpr Input kWheelUp{0, 4};
constexpr Input kWheelDown{0, 5};

class Panel : public testing::Test {
 protected:
  // The arguments the panel starts with, and the scale they ask for.
  virtual std::vector<std::string> arguments() const { return {}; }
  virtual std::vector<std::string> environment() const { return {}; }
  // The X server's resources the panel finds when it starts ("": none).
  virtual std::string resources() const { return ""; }
  virtual double scale() const { return 1; }

  void SetUp() override {
    layout_.scale = scale();
    ASSERT_EQ(harness_.setUp(), "");
    const std::string r = resources();
    if (!r.empty()) {
      Display* dpy = screen_.display();
      XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(r.data()),
                      static_cast<int>(r.size()));
      XSync(dpy, False);
    }
    std::vector<std::string> args{harness_.bin};
    for (const std::string& a : arguments()) args.push_back(a);
    ASSERT_EQ(support::launch(program_, screen_, args, ".", environment(), kTitle), "");
    // Input waits until the panel has drawn itself.
    ASSERT_NO_FATAL_FAILURE(expectSwatch(kOrange, kStartup));
  }

  void TearDown() override { support::expectCleanEnd(program_, screen_, kTitle); }

  Rect row(Row r) const { return layout_.row(r); }

  // "" when the swatch shows `c` over its whole rectangle and not on the
  // ring of pixels around it, else the first difference.
  std::string swatchDiff(Rgb c) {
    xwin::Pixels px;
    if (!screen_.grab(px)) return "cannot read the window";
    const Rect s = layout_.swatch();
    for (int y = s.y - 1; y <= s.y + s.height; ++y) {
      for (int x = s.x - 1; x <= s.x + s.width; ++x) {
        const Rgb p = pixel(px, x, y);
        if (s.contains(x, y) != (p == c)) {
          return "at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                 testing::PrintToString(p);
        }
      }
    }
    return "";
  }

  // Waits for the swatch to show `c`; a frame may lag behind its event.
  void expectSwatch(Rgb c, support::Ms timeout = kDeadline) {
    std::string diff;
    support::eventually(
        [&] {
          diff = swatchDiff(c);
          return diff.empty();
        },
        timeout);
    ASSERT_EQ(diff, "") << "the swatch should show " << c;
  }

  // Where the knob of row `r` shows, drawn in a colour that `face` takes:
  // its position along the slider, or −1.
  int knobDrawn(Row r, const std::function<bool(const unsigned char*)>& face) {
    xwin::Pixels px;
    if (!screen_.grab(px)) return -1;
    const Rect rect = row(r);
    const int y = rect.y + rect.height / 2;
    int lo = -1, hi = -1;
    for (int c = 0; c < rect.width; ++c) {
      if (!face(px.at(rect.x + c, y))) continue;
      if (lo < 0) lo = c;
      hi = c;
    }
    return lo >= 0 && hi - lo + 1 == layout_.faceLength() ? lo + layout_.faceToKnob() : -1;
  }
  int knobShown(Row r) { return knobDrawn(r, support::anyKnobFace); }
  bool waitKnob(Row r, int knob) {
    return support::eventually([&] { return knobShown(r) == knob; }, kDeadline);
  }
  // Waits for row `r`'s knob to show somewhere other than `other`; where,
  // or −1.
  int knobOtherThan(Row r, int other) {
    int knob = -1;
    support::eventually([&] { return (knob = knobShown(r)) >= 0 && knob != other; }, kDeadline);
    return knob != other ? knob : -1;
  }

  // Whether row `r` shows the focus frame, seen at its window's corner.
  bool framed(Row r) {
    xwin::Pixels px;
    if (!screen_.grab(px)) return false;
    return support::near(px.at(row(r).x, row(r).y), kFocus, support::kTolerance);
  }
  // Waits until the frame is on row `r` alone (kRows: on none).
  bool waitFocus(int r) {
    return support::eventually(
        [&] {
          for (int i = 0; i < kRows; ++i) {
            if (framed(static_cast<Row>(i)) != (i == r)) return false;
          }
          return true;
        },
        kDeadline);
  }

  // The pointer to slider coordinate `c` (from the left) of row `r`, half
  // way across it.
  void pointAt(Row r, int c) { screen_.move(row(r).x + c, row(r).y + row(r).height / 2); }
  void pointOverSwatch() {
    const Rect s = layout_.swatch();
    screen_.move(s.x + s.width / 2, s.y + s.height / 2);
  }

  void send(Input in) {
    if (in.button == 0) {
      ASSERT_TRUE(screen_.tapKey(in.sym)) << "no key for " << XKeysymToString(in.sym);
      return;
    }
    XTestFakeButtonEvent(screen_.display(), in.button, True, 0);
    XTestFakeButtonEvent(screen_.display(), in.button, False, 0);
    XSync(screen_.display(), False);
  }
  void key(KeySym sym) { ASSERT_NO_FATAL_FAILURE(send(keyInput(sym))); }

  size_t mark() const { return program_.out().size(); }
  std::vector<std::string> since(size_t from) const {
    std::vector<std::string> t;
    const std::vector<Line> all = program_.out();
    for (size_t i = from; i < all.size(); ++i) t.push_back(all[i].text);
    return t;
  }
  // Waits for `text` among the lines from `from` on; returns them all.
  std::vector<std::string> waitLine(size_t from, const std::string& text) const {
    program_.waitOut(
        [&](const std::vector<Line>& l) {
          return std::any_of(l.begin() + static_cast<long>(std::min(from, l.size())), l.end(),
                             [&](const Line& x) { return x.text == text; });
        },
        kDeadline);
    return since(from);
  }
  // Sends `sym` over row `r`, which must print `text`, and returns every
  // line from `from` on: X delivers input in order, so a line of earlier
  // input comes before that one.
  std::vector<std::string> through(size_t from, Row r, KeySym sym, const std::string& text) {
    pointAt(r, row(r).width / 2);
    key(sym);
    return waitLine(from, text);
  }

  Layout layout_;
  support::Harness harness_;
  support::Screen& screen_ = harness_.screen;
  support::Program program_;
};

// ---------------------------------------------------------------- start-up

struct Start {
  const char* name;
  std::vector<std::string> args;
  double scale;
  std::vector<std::string> env;
  std::string resources = "";
};

void PrintTo(const Start& c, std::ostream* os) { *os << c.name; }

class PanelStarts : public Panel, public testing::WithParamInterface<Start> {
 protected:
  std::vector<std::string> arguments() const override { return GetParam().args; }
  std::vector<std::string> environment() const override { return GetParam().env; }
  std::string resources() const override { return GetParam().resources; }
  double scale() const override { return GetParam().scale; }
};

// At each scale: the window and its five rows at their scaled places, the
// swatch over them (SetUp saw it), knobs of the scaled length, nothing
// printed; and the scaled slider takes a key.
PIXEL_TEST_P(PanelStarts, ShowsTheRowsAndTheSwatchAtItsScale) {
  int w = 0, h = 0;
  ASSERT_TRUE(screen_.size(w, h));
  EXPECT_EQ(w, layout_.width());
  EXPECT_EQ(h, layout_.height());
  std::vector<Rect> want, got;
  for (int r = 0; r < kRows; ++r) want.push_back(row(static_cast<Row>(r)));
  ASSERT_TRUE(support::children(screen_, got));
  EXPECT_EQ(got, want);
  for (Row r : {kRed, kGreen, kBlue, kExposure, kGrey}) {
    EXPECT_GE(knobOtherThan(r, -1), layout_.travelStart()) << kNames[r];
  }
  // Every trough starts after the same label room, whatever its label.
  std::string diff;
  support::eventually(
      [&] {
        xwin::Pixels px;
        if (!screen_.grab(px)) return false;
        diff = "";
        for (Row r : {kRed, kGreen, kBlue, kExposure, kGrey}) {
          const int x = row(r).x + layout_.s(70), y = row(r).y + row(r).height / 2;
          if (!support::near(px.at(x - 1, y), kTextBackground, support::kTolerance) ||
              support::near(px.at(x, y), kTextBackground, support::kTolerance)) {
            diff += std::string(kNames[r]) + ": " + testing::PrintToString(pixel(px, x - 1, y)) +
                    " " + testing::PrintToString(pixel(px, x, y)) + "; ";
          }
        }
        return diff.empty();
      },
      kDeadline);
  EXPECT_EQ(diff, "");
  EXPECT_EQ(program_.outText(), "");
  EXPECT_EQ(through(0, kRed, XK_End, "red 255"), std::vector<std::string>{"red 255"});
  ASSERT_NO_FATAL_FAILURE(expectSwatch({255, 140, 40}));
  EXPECT_EQ(program_.errText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Scales, PanelStarts,
    testing::Values(
        Start{"Default", {}, 1, {"VORN_SCALE="}}, Start{"Two", {"--scale", "2"}, 2, {}},
        Start{"OneAndAHalf", {"--scale=1.5"}, 1.5, {}},
        // Without --scale, the toolkit's automatic scale.
        Start{"FromTheEnvironment", {}, 2, {"VORN_SCALE=2"}},
        Start{"HeldToOne", {}, 1, {"VORN_SCALE=0.5"}},
        Start{"OptionOverEnvironment", {"--scale", "1.5"}, 1.5, {"VORN_SCALE=3"}},
        // Else the server's Xft.dpi / 96, to the nearest half, at least 1.
        Start{"FromTheServer", {}, 2, {"VORN_SCALE="}, "Xft.antialias:\t1\nXft.dpi:\t192\n"},
        Start{"NearestHalf", {}, 1.5, {"VORN_SCALE="}, "Xft.dpi:\t130\n"},
        Start{"AtLeastOne", {}, 1, {"VORN_SCALE="}, "Xft.dpi:\t60\n"}),
    [](const testing::TestParamInfo<Start>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ colour rows

// Each key and wheel step over green moves it by whole steps and prints
// each change once; one that changes nothing prints nothing. The knob
// shows at the value's place along the travel that End and Home found.
PIXEL_TEST_F(Panel, KeysAndWheelStepAColourSliderAndPrintEachChange) {
  struct Step {
    Input input;
    int value;   // green after it
    bool moved;  // whether it printed
  };
  const Step steps[] = {
      {keyInput(XK_End), 255, true},  {keyInput(XK_Prior), 255, false},
      {keyInput(XK_Home), 0, true},   {keyInput(XK_Left), 0, false},
      {kWheelDown, 0, false},         {keyInput(XK_Right), 1, true},
      {keyInput(XK_Up), 2, true},     {kWheelUp, 3, true},
      {keyInput(XK_Prior), 29, true}, {keyInput(XK_Down), 28, true},
      {kWheelDown, 27, true},         {keyInput(XK_Next), 1, true},
      {keyInput(XK_Next), 0, true},   {keyInput(XK_End), 255, true},
      {keyInput(XK_Left), 254, true},
  };
  const int start = layout_.travelStart();
  const int initial = knobOtherThan(kGreen, -1);
  int end = -1;
  size_t from = mark();
  std::vector<std::string> expected;
  for (const Step& st : steps) {
    SCOPED_TRACE("to " + std::to_string(st.value));
    pointAt(kGreen, row(kGreen).width / 2);
    const size_t at = mark();
    ASSERT_NO_FATAL_FAILURE(send(st.input));
    if (st.moved) {
      expected.push_back(line(kGreen, st.value));
      ASSERT_EQ(waitLine(at, expected.back()), std::vector<std::string>{expected.back()});
    }
    if (end < 0) {
      ASSERT_GT(end = knobOtherThan(kGreen, initial), start);
    } else {
      const int knob = start + static_cast<int>(std::lround(st.value / 255.0 * (end - start)));
      EXPECT_TRUE(waitKnob(kGreen, knob)) << "knob at " << knobShown(kGreen) << ", not " << knob;
    }
  }
  expected.push_back("red 255");
  EXPECT_EQ(through(from, kRed, XK_End, "red 255"), expected);
  ASSERT_NO_FATAL_FAILURE(expectSwatch({255, 254, 40}));
}

// A drag from green's knob follows the pointer by whole steps, each value
// the step nearest to the knob's new place; across the slider's axis it
// stays, past the end it is 255, back at the grab point the grabbed 0.
PIXEL_TEST_F(Panel, DragMovesAColourSliderByWholeSteps) {
  const int initial = knobOtherThan(kGreen, -1);
  size_t from = mark();
  ASSERT_EQ(through(from, kGreen, XK_End, "green 255"), std::vector<std::string>{"green 255"});
  const int start = layout_.travelStart();
  const int end = knobOtherThan(kGreen, initial);
  ASSERT_GT(end, start);
  from = mark();
  ASSERT_EQ(through(from, kGreen, XK_Home, "green 0"), std::vector<std::string>{"green 0"});
  ASSERT_TRUE(waitKnob(kGreen, start));
  const double span = end - start;

  from = mark();
  std::vector<std::string> expected;
  pointAt(kGreen, start);
  screen_.button(true);
  long last = 0;
  for (int d = 1; d <= 12; ++d) {
    pointAt(kGreen, start + d);
    const long v = std::lround(d * 255.0 / span);
    if (v != last) expected.push_back(line(kGreen, static_cast<double>(v)));
    last = v;
  }
  const Rect r = row(kGreen);
  screen_.move(r.x + start + 12, layout_.height() + 40);  // below the window
  screen_.move(layout_.width() + 40, r.y);                // past the end, beside it
  expected.push_back("green 255");
  pointAt(kGreen, start);
  expected.push_back("green 0");
  screen_.button(false);
  ASSERT_GT(expected.size(), 8u) << "a pixel should be more than a step";
  expected.push_back("red 255");
  EXPECT_EQ(through(from, kRed, XK_End, "red 255"), expected);
  EXPECT_TRUE(waitKnob(kGreen, start));
  ASSERT_NO_FATAL_FAILURE(expectSwatch({255, 0, 40}));
}

// ----------------------------------------------------------------- focus

// Tab, typed over the swatch, moves the focus through the rows from the
// top and past the last to none, skipping the colour rows while grey is
// on; the framed row takes the slider keys typed over the swatch.
PIXEL_TEST_F(Panel, TabMovesTheFocusThroughTheSlidersThatTakeInput) {
  struct Step {
    int focus;  // the row framed after a Tab (kRows: none)
    KeySym sym;
    const char* printed;  // what the key then prints; nullptr: nothing
  };
  const Step steps[] = {
      {kRed, XK_Right, "red 231"},
      {kGreen, XK_Right, "green 141"},
      {kBlue, XK_Left, "blue 39"},
      {kExposure, XK_End, "exposure 64"},
      {kGrey, XK_space, "grey on"},
      {kRows, XK_Right, nullptr},
      {kExposure, XK_Home, "exposure 0.015625"},
      {kGrey, XK_Return, "grey off"},
      {kRows, XK_End, nullptr},
      {kRed, XK_Left, "red 230"},
  };
  size_t from = mark();
  std::vector<std::string> expected;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.printed != nullptr ? st.printed : "nothing");
    pointOverSwatch();
    ASSERT_NO_FATAL_FAILURE(key(XK_Tab));
    ASSERT_TRUE(waitFocus(st.focus)) << "the frame should be on row " << st.focus;
    const size_t at = mark();
    ASSERT_NO_FATAL_FAILURE(key(st.sym));
    if (st.printed != nullptr) {
      expected.push_back(st.printed);
      ASSERT_EQ(waitLine(at, st.printed), std::vector<std::string>{st.printed});
    }
  }
  expected.push_back("green 255");
  EXPECT_EQ(through(from, kGreen, XK_End, "green 255"), expected);
  // (230, 255, 39) at the lowest exposure.
  ASSERT_NO_FATAL_FAILURE(expectSwatch({4, 4, 1}));
}

// ----------------------------------------------------------------- grey

// Grey on shows the colour's grey and greys out the colour sliders, which
// then take no pointer, wheel or key input; grey off gives them back.
PIXEL_TEST_F(Panel, GreyShowsTheGreyAndLocksTheColourSliders) {
  const int red = knobOtherThan(kRed, -1);
  ASSERT_GT(red, 0);
  size_t from = mark();
  const Rect g = row(kGrey);
  screen_.move(g.x + g.width - 5, g.y + g.height / 2);  // far from its knob
  screen_.button(true);
  screen_.button(false);
  ASSERT_EQ(waitLine(from, "grey on"), std::vector<std::string>{"grey on"});
  // 0.299 × 230 + 0.587 × 140 + 0.114 × 40 = 155.51
  ASSERT_NO_FATAL_FAILURE(expectSwatch({156, 156, 156}));
  const support::Colour disabled = disabledKnob();
  EXPECT_TRUE(support::eventually(
      [&] {
        return knobDrawn(kRed, [&](const unsigned char* p) {
                 return support::near(p, disabled, support::kTolerance);
               }) == red;
      },
      kDeadline))
      << "red's knob should be drawn disabled where it was";

  // A drag of red's knob, a press beside it, the wheel and keys over it.
  pointAt(kRed, red);
  screen_.button(true);
  pointAt(kRed, red - 40);
  screen_.button(false);
  pointAt(kRed, layout_.travelStart());
  screen_.button(true);
  screen_.button(false);
  for (Input in : {kWheelDown, kWheelUp, keyInput(XK_Home), keyInput(XK_Left)}) {
    ASSERT_NO_FATAL_FAILURE(send(in));
  }
  // The exposure's lowest: round(230 / 64, 140 / 64, 40 / 64) = (4, 2, 1),
  // whose grey is 2.484.
  EXPECT_EQ(through(from, kExposure, XK_Home, "exposure 0.015625"),
            (std::vector<std::string>{"grey on", "exposure 0.015625"}));
  ASSERT_NO_FATAL_FAILURE(expectSwatch({2, 2, 2}));

  from = mark();
  screen_.move(g.x + g.width / 2, g.y + g.height / 2);
  screen_.button(true);
  screen_.button(false);
  ASSERT_EQ(waitLine(from, "grey off"), std::vector<std::string>{"grey off"});
  ASSERT_NO_FATAL_FAILURE(expectSwatch({4, 2, 1}));
  EXPECT_TRUE(waitKnob(kRed, red));
  EXPECT_EQ(through(from, kRed, XK_Left, "red 229"),
            (std::vector<std::string>{"grey off", "red 229"}));
}

// --------------------------------------------------------------- exposure

// Exposure 1, where it starts, sits in the middle of its travel: the
// scale is logarithmic. Its ends are 1/64 and 64, and each page up from
// the lowest multiplies it by the same 64^(2/10), five of them back to 1.
PIXEL_TEST_F(Panel, ExposureIsLogarithmicFromAOneSixtyFourthTo64) {
  const int middle = knobOtherThan(kExposure, -1);
  size_t from = mark();
  ASSERT_EQ(through(from, kExposure, XK_End, "exposure 64"),
            std::vector<std::string>{"exposure 64"});
  ASSERT_NO_FATAL_FAILURE(expectSwatch({255, 255, 255}));
  const int end = knobOtherThan(kExposure, middle);
  from = mark();
  ASSERT_EQ(through(from, kExposure, XK_Home, "exposure 0.015625"),
            std::vector<std::string>{"exposure 0.015625"});
  ASSERT_NO_FATAL_FAILURE(expectSwatch({4, 2, 1}));
  const int start = layout_.travelStart();
  ASSERT_TRUE(waitKnob(kExposure, start));
  EXPECT_EQ(middle, start + static_cast<int>(std::lround((end - start) / 2.0)));

  from = mark();
  pointAt(kExposure, 10);
  for (int page = 0; page < 5; ++page) ASSERT_NO_FATAL_FAILURE(key(XK_Prior));
  const std::vector<std::string> lines = waitLine(from, "exposure 1");
  ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
  double before = 1.0 / 64;
  for (const std::string& l : lines) {
    double value = 0;
    ASSERT_EQ(std::sscanf(l.c_str(), "exposure %lf", &value), 1) << l;
    EXPECT_NEAR(value / before, std::pow(64.0, 0.2), 1e-4) << l;
    before = value;
  }
  EXPECT_TRUE(waitKnob(kExposure, middle));
  ASSERT_NO_FATAL_FAILURE(expectSwatch(kOrange));
}

// ----------------------------------------------------------------- quit

struct Quit {
  const char* name;
  KeySym sym;
  int where;  // a row, or kRows: over the swatch
};

void PrintTo(const Quit& c, std::ostream* os) { *os << c.name; }

class PanelQuit : public Panel, public testing::WithParamInterface<Quit> {};

// q and Escape end the panel with status 0, over a slider (which hands
// them on) or over the swatch, also with a slider focused.
TEST_P(PanelQuit, EndsThePanelWithStatusZero) {
  const Quit& c = GetParam();
  pointOverSwatch();
  ASSERT_NO_FATAL_FAILURE(key(XK_Tab));
  ASSERT_TRUE(waitFocus(kRed));
  if (c.where == kRows) {
    pointOverSwatch();
  } else {
    pointAt(static_cast<Row>(c.where), 10);
  }
  ASSERT_NO_FATAL_FAILURE(key(c.sym));
  support::expectQuietExit(program_);
}

INSTANTIATE_TEST_SUITE_P(Keys, PanelQuit,
                         testing::Values(Quit{"QOverTheSwatch", XK_q, kRows},
                                         Quit{"QOverExposure", XK_q, kExposure},
                                         Quit{"EscapeOverGreen", XK_Escape, kGreen}),
                         [](const testing::TestParamInfo<Quit>& i) {
                           return std::string(i.param.name);
                         });

// ----------------------------------------------------------- arguments

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // its first line on standard error
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class PanelRefuses : public testing::TestWithParam<Refusal> {};

// A scale that is no number from 1 to 4, or an argument that neither the
// panel nor GLUT knows, is refused with a message and status 2, before
// any window.
TEST_P(PanelRefuses, ABadArgumentWithStatusTwo) {
  const Refusal& c = GetParam();
  support::Harness harness;
  ASSERT_EQ(harness.setUp(), "");
  std::vector<std::string> args{harness.bin};
  for (const std::string& a : c.args) args.push_back(a);
  support::Program program;
  ASSERT_TRUE(program.start(args, ".", {}));
  int status = -1;
  ASSERT_TRUE(program.waitExit(status, kStartup)) << "still running";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(program.errText(), std::string("fadewell-panel: ") + c.message +
                                   "\nusage: fadewell-panel [--scale N] [glut-option ...]\n");
  EXPECT_EQ(program.outText(), "");
  EXPECT_EQ(harness.screen.lookup(kTitle), 0u) << "a window was made";
}

std::string notAScale(const char* text) {
  return std::string("--scale takes a number from 1 to 4, not \"") + text + "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, PanelRefuses,
    testing::Values(Refusal{"NoScale", {"--scale"}, "--scale needs a number from 1 to 4"},
                    Refusal{"Zero", {"--scale", "0"}, notAScale("0")},
                    Refusal{"AboveFour", {"--scale", "4.5"}, notAScale("4.5")},
                    Refusal{"Negative", {"--scale=-2"}, notAScale("-2")},
                    Refusal{"Empty", {"--scale="}, notAScale("")},
                    Refusal{"Word", {"--scale", "big"}, notAScale("big")},
                    Refusal{"Unit", {"--scale", "2x"}, notAScale("2x")},
                    Refusal{"Blank", {"--scale", " 2"}, notAScale(" 2")},
                    Refusal{"NotANumber", {"--scale", "nan"}, notAScale("nan")},
                    Refusal{"Unknown", {"--size", "2"}, "unknown argument \"--size\""}),
    [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace

int main(int argc, char** argv) {
  support::initTests(&argc, argv);
  return RUN_ALL_TESTS();
}
