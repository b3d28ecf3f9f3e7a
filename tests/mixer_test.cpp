// The colour mixer as a real process on a real X server: its sliders'
// windows read back from the window tree, knobs and the mixed colour from
// pixels, pointer and key input sent through XTest, traces from its
// standard output.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/knobs.h"
#include "tests/support/pixel_cases.h"
#include "tests/support/program.h"

namespace {

using support::Line;
using support::Ms;
using support::Rect;

const char* const kTitle = "Mixer";
constexpr int kWidth = 300;
constexpr int kHeight = 240;
constexpr int kStart = 23;       // knob position at fraction 0
constexpr int kEndGap = 26;      // the knob at fraction 1 is this far from the end
constexpr int kTravelLoss = 49;  // length minus the travel's span

using support::kDeadline;
using support::kStartup;

// A held page press steps every 20 ms after its first 500 ms, and its chain
// ends at the first tick that finds the button up or the knob at the end it
// pages to. Five periods, unscaled, are enough for a chain that failed to
// end to take one more step.
const Ms kFewRepeats(100);

enum Which { kRed, kGreen, kBlue, kBrightness };
const char* const kNames[] = {"red", "green", "blue", "brightness"};
constexpr Which kAll[] = {kRed, kGreen, kBlue, kBrightness};

// Where the pointer is when a key comes: over a slider (a Which), whose
// window takes the key then, or over the background.
constexpr int kBackground = -1;

bool vertical(Which w) { return w != kBrightness; }

// Where layout puts a slider in a width × height window: the vertical ones
// flush right, 4 apart, from y 10 to 30 above the bottom; brightness along
// the bottom from x 10 to 80 before the right edge. X keeps at least 1 px.
Rect placeOf(Which w, int width, int height) {
  if (w == kBrightness) return {10, height - 20, std::max(width - 90, 1), 20};
  const int x[] = {width - 20, width - 44, width - 68};
  return {x[w], 10, 20, std::max(height - 40, 1)};
}

int lengthOf(Which w, int width, int height) { return w == kBrightness ? width - 90 : height - 40; }

// A fraction as the toolkit makes it: a knob offset over the travel's span.
struct Fraction {
  int offset;
  int span;
  float value() const { return support::fraction(offset, span); }
};

std::string trace(Which w, float fraction) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %f", kNames[w], static_cast<double>(fraction));
  return buf;
}
std::string trace(Which w, Fraction f) { return trace(w, f.value()); }

// The line a report of a knob at `knob` on a slider `length` long prints.
std::string traceAt(Which w, int knob, int length) {
  return trace(w, support::fractionAt(knob, length));
}

// The input sent after others to show that they traced nothing more: a key
// over a slider whose knob stands where that key puts it, Home over blue
// at 0 or End over red at 1. The toolkit reports every slider key once,
// also where the knob cannot move, so it traces the fraction the slider
// already holds and changes nothing. X delivers input in order, so a stray
// line from earlier input comes before its trace.
struct Sentinel {
  Which which;
  KeySym sym;
};
constexpr Sentinel kBlueHome{kBlue, XK_Home};
constexpr Sentinel kRedEnd{kRed, XK_End};

std::string sentinelTrace(Sentinel s) {
  return trace(s.which, s.sym == XK_Home ? Fraction{0, 1} : Fraction{1, 1});
}

// A sentinel on another slider than `busy`, so that a stray line of busy's
// cannot pass for its trace.
Sentinel sentinelBeside(Which busy) { return busy == kBlue ? kRedEnd : kBlueHome; }

// Where layout puts the knob for `f` on a slider `length` long: the
// truncated position along the travel, then the upper bound first and the
// lower one. Rational arithmetic: at these lengths the toolkit's float
// rounding never moves a pixel.
int knobFor(Fraction f, int length) {
  const int span = length - kTravelLoss;
  int knob = (kStart * f.span + span * f.offset) / f.span;
  if (knob > length - kEndGap) {
    knob = length - kEndGap;
  } else if (knob < kStart) {
    knob = kStart;
  }
  return knob;
}

// The sliders' fractions, as the mixer keeps them.
struct State {
  Fraction f[4];
};
const State kInitial = {{{1, 1}, {1, 2}, {0, 1}, {1, 1}}};

// One background byte: 255 × fraction × brightness in double, truncated.
int byteOf(const State& s, Which w) {
  return static_cast<int>(255.0 * s.f[w].value() * s.f[kBrightness].value());
}

// The knob position that a trace of slider `w` names, or −1.
int knobOfTrace(Which w, const std::string& text, int length) {
  for (int k = kStart; k <= length - kEndGap; ++k) {
    if (traceAt(w, k, length) == text) return k;
  }
  return -1;
}

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> t;
  for (const Line& l : lines) t.push_back(l.text);
  return t;
}

class Mixer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(harness_.setUp(), "");
    ASSERT_EQ(support::launch(program_, screen_, harness_.bin, kTitle), "");
    // Input waits until every slider has drawn itself.
    ASSERT_NO_FATAL_FAILURE(expectLayout(kInitial, kStartup));
  }

  void TearDown() override { support::expectCleanEnd(program_, screen_, kTitle); }

  // "" when the window shows `s` at the current size: each slider's window
  // where layout puts it, each knob at its fraction, and everything else the
  // mixed colour; else the first difference.
  std::string layoutDiff(const State& s) {
    std::vector<Rect> want, got;
    for (Which w : kAll) want.push_back(placeOf(w, width_, height_));
    std::sort(want.begin(), want.end());
    if (!support::children(screen_, got)) return "cannot list the window's children";
    if (got != want) return "subwindows " + testing::PrintToString(got);
    xwin::Pixels px;
    if (!screen_.grab(px)) return "cannot read the window";
    if (px.width != width_ || px.height != height_) return "window has the wrong size";
    for (Which w : kAll) {
      const int length = lengthOf(w, width_, height_);
      const support::Extent face = support::faceOf(px, placeOf(w, width_, height_), vertical(w));
      const support::Extent expected = support::faceFor(knobFor(s.f[w], length), length);
      if (!(face == expected)) {
        return std::string(kNames[w]) + " knob face over " + testing::PrintToString(face) +
               ", expected " + testing::PrintToString(expected);
      }
    }
    const int r = byteOf(s, kRed), g = byteOf(s, kGreen), b = byteOf(s, kBlue);
    for (int y = 0; y < px.height; ++y) {
      for (int x = 0; x < px.width; ++x) {
        bool inSlider = false;
        for (const Rect& rect : want) inSlider = inSlider || rect.contains(x, y);
        const unsigned char* p = px.at(x, y);
        if (!inSlider && (p[0] != r || p[1] != g || p[2] != b)) {
          return "background at " + std::to_string(x) + "," + std::to_string(y) + " is (" +
                 std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
                 "), expected (" + std::to_string(r) + "," + std::to_string(g) + "," +
                 std::to_string(b) + ")";
        }
      }
    }
    return "";
  }

  // Waits for the window to show `s`; a frame may lag behind its event.
  void expectLayout(const State& s, Ms timeout = kDeadline) {
    std::string diff;
    support::eventually(
        [&] {
          diff = layoutDiff(s);
          return diff.empty();
        },
        timeout);
    ASSERT_EQ(diff, "") << "in a " << width_ << " × " << height_ << " window";
  }

  void resize(int width, int height) {
    width_ = width;
    height_ = height;
    screen_.resize(width, height);
  }

  int length(Which w) const { return lengthOf(w, width_, height_); }

  // The pointer to slider coordinate `c` of slider `w`.
  void pointAt(Which w, int c) {
    int x = 0, y = 0;
    support::pointAt(placeOf(w, width_, height_), vertical(w), c, x, y);
    screen_.move(x, y);
  }

  // The knob position as the window shows it, or −1.
  int knobShown(Which w) {
    xwin::Pixels px;
    if (!screen_.grab(px)) return -1;
    const support::Extent e = support::faceOf(px, placeOf(w, width_, height_), vertical(w));
    return e.hi - e.lo == 36 ? e.lo + 17 : -1;
  }
  bool waitKnob(Which w, int knob) {
    return support::eventually([&] { return knobShown(w) == knob; }, kDeadline);
  }

  // The pointer over slider `where`, or over the background.
  void pointOver(int where) {
    if (where == kBackground) {
      screen_.move(100, 100);
    } else {
      pointAt(static_cast<Which>(where), 100);
    }
  }

  void key(KeySym sym) {
    ASSERT_TRUE(screen_.tapKey(sym)) << "no key for " << XKeysymToString(sym);
  }

  size_t mark() const { return program_.out().size(); }
  std::vector<std::string> since(size_t from) const {
    const auto all = texts(program_.out());
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())),
                                    all.end());
  }
  // Sends the sentinel and waits for its trace after line `from`; returns
  // every line since `from`, the sentinel's last unless a stray came after.
  std::vector<std::string> throughSentinel(size_t from, Sentinel s = kBlueHome) {
    pointAt(s.which, 60);
    key(s.sym);
    const std::string text = sentinelTrace(s);
    program_.waitOut(
        [&](const std::vector<Line>& l) {
          return std::any_of(l.begin() + static_cast<long>(std::min(from, l.size())), l.end(),
                             [&](const Line& x) { return x.text == text; });
        },
        kDeadline);
    return since(from);
  }

  support::Harness harness_;
  support::Screen& screen_ = harness_.screen;
  support::Program program_;
  int width_ = kWidth;
  int height_ = kHeight;
};

// ---------------------------------------------------------------- start-up

PIXEL_TEST_F(Mixer, StartsWithSlidersInPlaceAndTheMixedColour) {
  // SetUp has seen the layout, the knobs at 1, 0.5, 0 and 1 and the colour
  // (255, 127, 0); nothing is traced before the first input, and the
  // sentinels trace their own line each and change nothing.
  EXPECT_EQ(byteOf(kInitial, kGreen), 127);
  EXPECT_EQ(throughSentinel(0), std::vector<std::string>{"blue 0.000000"});
  EXPECT_EQ(throughSentinel(1, kRedEnd), std::vector<std::string>{"red 1.000000"});
  EXPECT_EQ(program_.outText(), "blue 0.000000\nred 1.000000\n");
  EXPECT_EQ(program_.errText(), "");
  screen_.park();
  ASSERT_NO_FATAL_FAILURE(expectLayout(kInitial));
  int w = 0, h = 0;
  ASSERT_TRUE(screen_.size(w, h));
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(screen_.display(), screen_.window(), screen_.root(), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 150);
  EXPECT_TRUE(program_.running());
}

// ------------------------------------------------------------- resizing

// Through larger and smaller windows, down to vertical sliders without a
// travel and back: sliders on their edges at their stretched lengths, every
// knob at its kept fraction. Green and brightness are first paged to
// fractions just below their knobs' pixels once rounded to float (67/151
// and 152/161), which must still map back to the same pixels.
PIXEL_TEST_F(Mixer, ResizingKeepsSlidersOnTheirEdgesAndKnobsAtTheirFractions) {
  State s = kInitial;
  size_t from = mark();
  pointAt(kGreen, 98);
  ASSERT_NO_FATAL_FAILURE(key(XK_Next));
  pointAt(kBrightness, 184);
  ASSERT_NO_FATAL_FAILURE(key(XK_Next));
  s.f[kGreen] = {67, 151};
  s.f[kBrightness] = {152, 161};
  EXPECT_EQ(throughSentinel(from),
            (std::vector<std::string>{"green 0.443709", "brightness 0.944099", "blue 0.000000"}));
  screen_.park();
  ASSERT_NO_FATAL_FAILURE(expectLayout(s));

  // Height 88 leaves the vertical sliders 48 long, one short of a travel,
  // height 60 leaves 20: there the constrain rule decides (red 23, green 23,
  // blue 22 at 48; red 23, green and blue −6 at 20).
  const int sizes[][2] = {{420, 330}, {250, 200}, {300, 88}, {200, 60}, {160, 300}, {300, 240}};
  from += 3;
  for (const auto& size : sizes) {
    resize(size[0], size[1]);
    ASSERT_NO_FATAL_FAILURE(expectLayout(s));
  }
  // Each frame seen was drawn after its reshape, so a line from layout
  // comes before the sentinel's.
  EXPECT_EQ(throughSentinel(from), std::vector<std::string>{"blue 0.000000"})
      << "layout must report nothing";
  EXPECT_TRUE(program_.running()) << program_.errText();
}

// ---------------------------------------------------------------- pointer

struct Drag {
  const char* name;
  Which which;
  int knob;   // where the knob starts
  int delta;  // pointer movement along the axis, one pixel per event
};

void PrintTo(const Drag& c, std::ostream* os) { *os << c.name; }

class MixerDrag : public Mixer, public testing::WithParamInterface<Drag> {};

// Grabbed at its centre and moved a pixel at a time, the knob follows: one
// trace for the press and one per pixel, and the colour follows the last.
PIXEL_TEST_P(MixerDrag, KnobFollowsThePointerAndTheColourFollowsTheKnob) {
  const Drag& c = GetParam();
  const int len = length(c.which);
  const size_t from = mark();
  pointAt(c.which, c.knob);
  screen_.button(true);
  const int step = c.delta > 0 ? 1 : -1;
  for (int d = step; d != c.delta + step; d += step) pointAt(c.which, c.knob + d);
  screen_.button(false);
  std::vector<std::string> expected;
  for (int d = 0; d != c.delta + step; d += step)
    expected.push_back(traceAt(c.which, c.knob + d, len));
  const Sentinel sentinel = sentinelBeside(c.which);
  expected.push_back(sentinelTrace(sentinel));
  EXPECT_EQ(throughSentinel(from, sentinel), expected);
  State s = kInitial;
  s.f[c.which] = {c.knob + c.delta - kStart, len - kTravelLoss};
  screen_.park();
  ASSERT_NO_FATAL_FAILURE(expectLayout(s));
}

INSTANTIATE_TEST_SUITE_P(Pointer, MixerDrag,
                         testing::Values(Drag{"BlueUp", kBlue, 23, 40},
                                         Drag{"RedDown", kRed, 174, -30},
                                         Drag{"BrightnessLeft", kBrightness, 184, -50}),
                         [](const testing::TestParamInfo<Drag>& i) {
                           return std::string(i.param.name);
                         });

std::vector<int> steps(int from, int step, int last) {
  std::vector<int> k;
  for (int p = from + step; step > 0 ? p < last : p > last; p += step) k.push_back(p);
  k.push_back(last);
  return k;
}

struct Paging {
  const char* name;
  Which which;
  int press;               // slider coordinate of the press, beside the knob
  std::vector<int> knobs;  // the knob after each report, to the end it goes to
};

void PrintTo(const Paging& c, std::ostream* os) { *os << c.name; }

class MixerPaging : public Mixer, public testing::WithParamInterface<Paging> {};

// Held beside a vertical knob, the slider pages by 200 / 25 = 8 towards the
// press and on, repeating, to the end of its travel, and stops there.
TEST_P(MixerPaging, HeldPressPagesToTheEnd) {
  const Paging& c = GetParam();
  std::vector<std::string> expected;
  for (int k : c.knobs) expected.push_back(traceAt(c.which, k, length(c.which)));
  const size_t from = mark();
  pointAt(c.which, c.press);
  screen_.button(true);
  const bool all = program_.waitOutCount(from + expected.size(), kDeadline);
  // Still held at the end: nothing more (the tick after the last step ends
  // the chain).
  std::this_thread::sleep_for(kFewRepeats);
  const auto held = since(from);
  screen_.button(false);
  const auto lines = throughSentinel(from);
  ASSERT_TRUE(all) << "got " << testing::PrintToString(lines);
  EXPECT_EQ(held, expected);
  expected.push_back(sentinelTrace(kBlueHome));
  EXPECT_EQ(lines, expected) << "traced on release";
  EXPECT_TRUE(waitKnob(c.which, c.knobs.back()));
}

INSTANTIATE_TEST_SUITE_P(Pointer, MixerPaging,
                         testing::Values(Paging{"AboveGreen", kGreen, 98 + 40, steps(98, 8, 174)},
                                         Paging{"BelowRed", kRed, 100, steps(174, -8, 23)}),
                         [](const testing::TestParamInfo<Paging>& i) {
                           return std::string(i.param.name);
                         });

// A press released after the first repeat stops the paging where it is,
// well before red's 19 steps to the start.
TEST_F(Mixer, ReleaseStopsThePaging) {
  const std::vector<int> knobs = steps(174, -8, 23);
  const size_t from = mark();
  pointAt(kRed, 100);
  screen_.button(true);
  const bool repeated = program_.waitOutCount(from + 2, kDeadline);
  screen_.button(false);
  // The sentinel's trace shows the release handled; a chain that outlived
  // it would step after that trace.
  throughSentinel(from);
  std::this_thread::sleep_for(kFewRepeats);
  auto lines = since(from);
  ASSERT_TRUE(repeated) << "no repeat: " << testing::PrintToString(lines);
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines.back(), sentinelTrace(kBlueHome)) << "paged on after the release";
  lines.pop_back();
  ASSERT_LT(lines.size(), knobs.size()) << "went on to the start after the release";
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], traceAt(kRed, knobs[i], 200)) << i;
  }
  EXPECT_TRUE(waitKnob(kRed, knobs[lines.size() - 1]));
}

// ------------------------------------------------------------------- keys

struct KeyCase {
  const char* name;
  KeySym sym;
  int from;  // knob before the key
  int to;    // knob after it
};

struct KeyTable {
  const char* name;
  Which which;
  int start, middle, end;
  std::vector<KeyCase> cases;
};

void PrintTo(const KeyTable& c, std::ostream* os) { *os << c.name; }

// Each key at the start, in the middle and at the end of the travel. A page
// is length / 25, truncated after the move: 8 for green (200 long), +8 and
// −9 for brightness (210 long, 8.4).
std::vector<KeyCase> keyCases(int start, int mid, int end, int up, int down) {
  auto clamp = [&](int k) { return std::min(std::max(k, start), end); };
  std::vector<KeyCase> cases;
  for (int at : {start, mid, end}) {
    cases.push_back({"Right", XK_Right, at, clamp(at + 1)});
    cases.push_back({"Up", XK_Up, at, clamp(at + 1)});
    cases.push_back({"Left", XK_Left, at, clamp(at - 1)});
    cases.push_back({"Down", XK_Down, at, clamp(at - 1)});
    cases.push_back({"PageUp", XK_Prior, at, clamp(at + up)});
    cases.push_back({"PageDown", XK_Next, at, clamp(at - down)});
    cases.push_back({"Home", XK_Home, at, start});
    cases.push_back({"End", XK_End, at, end});
  }
  return cases;
}

class MixerKeys : public Mixer, public testing::WithParamInterface<KeyTable> {
 protected:
  // Drags the knob from where it shows to `target` (the start or the end
  // through the drag band's ends 4 and length − 7), waiting for the trace
  // as the lines from `from` on, and moves `from` past it.
  void putKnob(Which w, int target, int start, int end, size_t& from) {
    const int now = knobShown(w);
    ASSERT_GE(now, 0) << "no knob shown";
    const int to = target == start ? 4 : target == end ? length(w) - 7 : target;
    pointAt(w, now);
    screen_.button(true);
    pointAt(w, to);
    screen_.button(false);
    std::vector<std::string> expected{traceAt(w, now, length(w))};
    if (to != now) expected.push_back(traceAt(w, target, length(w)));
    ASSERT_TRUE(program_.waitOutCount(from + expected.size(), kDeadline));
    ASSERT_EQ(since(from), expected) << "setting the knob to " << target;
    from += expected.size();
  }
};

// One trace per key press, also at an end the key cannot leave, and the
// knob drawn where the trace says.
PIXEL_TEST_P(MixerKeys, EachKeyMovesTheKnobAndReportsOnce) {
  const KeyTable& t = GetParam();
  // Where the lines of the next input start: each case's drag shows a second
  // trace from the key before it, the sentinel one from the last key.
  size_t from = mark();
  for (const KeyCase& c : t.cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.from));
    ASSERT_NO_FATAL_FAILURE(putKnob(t.which, c.from, t.start, t.end, from));
    ASSERT_NO_FATAL_FAILURE(key(c.sym));
    ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline)) << "no trace";
    EXPECT_TRUE(waitKnob(t.which, c.to)) << "knob shown at " << knobShown(t.which);
    ASSERT_EQ(since(from), std::vector<std::string>{traceAt(t.which, c.to, length(t.which))});
    ++from;
  }
  EXPECT_EQ(throughSentinel(from), std::vector<std::string>{sentinelTrace(kBlueHome)});
  EXPECT_EQ(program_.errText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MixerKeys,
    testing::Values(KeyTable{"Green", kGreen, 23, 98, 174, keyCases(23, 98, 174, 8, 8)},
                    KeyTable{"Brightness", kBrightness, 23, 100, 184,
                             keyCases(23, 100, 184, 8, 9)}),
    [](const testing::TestParamInfo<KeyTable>& i) { return std::string(i.param.name); });

// Keys that are no slider key, and slider keys with the pointer over the
// background, trace nothing; a slider key afterwards still works.
TEST_F(Mixer, OtherKeysAndKeysBesideTheSlidersDoNothing) {
  const size_t from = mark();
  pointAt(kGreen, 60);
  for (KeySym sym : {XK_F1, XK_Insert, XK_a, XK_Return, XK_space, XK_Shift_L, XK_Tab}) {
    ASSERT_NO_FATAL_FAILURE(key(sym));
  }
  screen_.move(100, 100);
  for (KeySym sym : {XK_Right, XK_Home, XK_End, XK_Prior}) ASSERT_NO_FATAL_FAILURE(key(sym));
  const std::string sentinel = sentinelTrace(kBlueHome);
  EXPECT_EQ(throughSentinel(from), std::vector<std::string>{sentinel});
  const size_t up = from + 1;
  pointAt(kGreen, 60);
  ASSERT_NO_FATAL_FAILURE(key(XK_Up));
  EXPECT_EQ(throughSentinel(up), (std::vector<std::string>{traceAt(kGreen, 99, 200), sentinel}));
  screen_.park();
  State s = kInitial;
  s.f[kGreen] = {76, 151};
  ASSERT_NO_FATAL_FAILURE(expectLayout(s));
}

// r sets every slider back to its start and the colour with it, tracing
// nothing, with the pointer over any slider or over the background. Each
// round first moves every knob a step by a key: each slider reports under
// its own name, from where r put it. The sentinel after r (blue at its
// start again) shows that neither the moves nor r traced more.
PIXEL_TEST_F(Mixer, RSetsEverySliderBackSilently) {
  struct Move {
    Which which;
    KeySym sym;
    Fraction to;
  };
  const Move moves[] = {{kRed, XK_Down, {150, 151}},
                        {kGreen, XK_Up, {76, 151}},
                        {kBlue, XK_Up, {1, 151}},
                        {kBrightness, XK_Next, {152, 161}}};
  const int places[] = {kRed, kGreen, kBlue, kBrightness, kBackground};
  // Where each round's lines start: right after the last round's sentinel.
  size_t from = mark();
  for (int where : places) {
    SCOPED_TRACE(where == kBackground ? "over the background" : kNames[where]);
    State moved = kInitial;
    std::vector<std::string> expected;
    for (const Move& m : moves) {
      pointAt(m.which, 60);
      ASSERT_NO_FATAL_FAILURE(key(m.sym));
      moved.f[m.which] = m.to;
      expected.push_back(trace(m.which, m.to));
    }
    ASSERT_TRUE(program_.waitOutCount(from + expected.size(), kDeadline));
    ASSERT_EQ(since(from), expected);
    screen_.park();
    ASSERT_NO_FATAL_FAILURE(expectLayout(moved));

    pointOver(where);
    ASSERT_NO_FATAL_FAILURE(key(XK_r));
    screen_.park();
    ASSERT_NO_FATAL_FAILURE(expectLayout(kInitial));
    expected.push_back(sentinelTrace(kBlueHome));
    EXPECT_EQ(throughSentinel(from), expected) << "r must trace nothing";
    from += expected.size();
  }
  screen_.park();
  ASSERT_NO_FATAL_FAILURE(expectLayout(kInitial));
  EXPECT_EQ(program_.errText(), "");
}

struct Quit {
  const char* name;
  KeySym sym;
  int where;  // a slider or kBackground
};

void PrintTo(const Quit& c, std::ostream* os) { *os << c.name; }

class MixerQuit : public Mixer, public testing::WithParamInterface<Quit> {};

// q and Escape end the program with status 0, the pointer over a slider or
// not, and nothing traced.
TEST_P(MixerQuit, EndsTheProgramWithStatusZero) {
  const Quit& c = GetParam();
  pointOver(c.where);
  ASSERT_NO_FATAL_FAILURE(key(c.sym));
  support::expectQuietExit(program_);
}

INSTANTIATE_TEST_SUITE_P(Keys, MixerQuit,
                         testing::Values(Quit{"QOverBlue", XK_q, kBlue},
                                         Quit{"QOverTheBackground", XK_q, kBackground},
                                         Quit{"EscapeOverBlue", XK_Escape, kBlue},
                                         Quit{"EscapeOverTheBackground", XK_Escape, kBackground}),
                         [](const testing::TestParamInfo<Quit>& i) {
                           return std::string(i.param.name);
                         });

// A key moves the knob under a drag and under a held page press without
// ending either: the drag goes on from the moved knob, the paging from it.
TEST_F(Mixer, KeysLeaveAHeldPressAlone) {
  size_t from = mark();
  pointAt(kGreen, 98);
  screen_.button(true);
  ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline));
  ASSERT_NO_FATAL_FAILURE(key(XK_Up));
  ASSERT_TRUE(program_.waitOutCount(from + 2, kDeadline));
  for (int c = 99; c <= 103; ++c) pointAt(kGreen, c);
  screen_.button(false);
  std::vector<std::string> expected;
  for (int k : {98, 99, 100, 101, 102, 103, 104}) expected.push_back(traceAt(kGreen, k, 200));
  expected.push_back(sentinelTrace(kBlueHome));
  EXPECT_EQ(throughSentinel(from), expected);

  // Paging down from red's end, Up lifts the knob a pixel and the paging
  // goes on from there to the start.
  from += expected.size();
  pointAt(kRed, 100);
  screen_.button(true);
  ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline));
  ASSERT_NO_FATAL_FAILURE(key(XK_Up));
  const bool start = program_.waitOut(
      [&](const std::vector<Line>& l) { return l.back().text == traceAt(kRed, 23, 200); },
      kDeadline);
  // Held at the start: nothing more (the tick after the last step ends the
  // chain), and nothing on the release.
  std::this_thread::sleep_for(kFewRepeats);
  const auto paged = since(from);
  screen_.button(false);
  ASSERT_TRUE(start) << testing::PrintToString(paged);
  std::vector<std::string> released = paged;
  released.push_back(sentinelTrace(kBlueHome));
  EXPECT_EQ(throughSentinel(from), released);
  std::vector<int> knobs;
  for (const std::string& line : paged) knobs.push_back(knobOfTrace(kRed, line, 200));
  ASSERT_EQ(knobs.front(), 166);
  int lifts = 0;
  for (size_t i = 1; i < knobs.size(); ++i) {
    const int step = knobs[i] - knobs[i - 1];
    if (step == 1) ++lifts;
    EXPECT_TRUE(step == 1 || step == -8 || (knobs[i] == 23 && step > -8 && step < 0))
        << testing::PrintToString(paged);
  }
  EXPECT_EQ(lifts, 1) << testing::PrintToString(paged);
  EXPECT_TRUE(waitKnob(kRed, 23));
}

// Home under a press paging up sends the knob back to the start; the
// paging goes on from there to the end.
TEST_F(Mixer, PagingGoesOnAfterAKeySendsTheKnobBack) {
  const size_t from = mark();
  pointAt(kGreen, 138);
  screen_.button(true);
  ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline));
  ASSERT_NO_FATAL_FAILURE(key(XK_Home));
  const std::string home = traceAt(kGreen, 23, 200);
  const bool end = program_.waitOut(
      [&](const std::vector<Line>& l) {
        const auto at = std::find_if(l.begin() + static_cast<long>(from), l.end(),
                                     [&](const Line& x) { return x.text == home; });
        return at != l.end() && l.back().text == traceAt(kGreen, 174, 200);
      },
      kDeadline);
  // Held at the end: nothing more (the tick after the last step ends the
  // chain), and nothing on the release.
  std::this_thread::sleep_for(kFewRepeats);
  const auto paged = since(from);
  screen_.button(false);
  ASSERT_TRUE(end) << testing::PrintToString(paged);
  std::vector<std::string> released = paged;
  released.push_back(sentinelTrace(kBlueHome));
  EXPECT_EQ(throughSentinel(from), released);
  const auto at = std::find(paged.begin(), paged.end(), home);
  std::vector<std::string> expected;
  for (int k : steps(23, 8, 174)) expected.push_back(traceAt(kGreen, k, 200));
  EXPECT_EQ(std::vector<std::string>(at + 1, paged.end()), expected);
}

}  // namespace

int main(int argc, char** argv) {
  support::initTests(&argc, argv);
  return RUN_ALL_TESTS();
}
