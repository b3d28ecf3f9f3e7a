// fadewell-compare's model in the test's own process, with no window: the
// modes, the threshold, the spots, side by side, zoom and pan, the help
// panel, and the title, the status bar's text and the traced lines they
// give, from the input the shell hands it. The pixels, real input through
// X and the window's properties are the process tests' (compare_test,
// find_test).

#include "compare/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "compare/desktop.h"
#include "compare/differences.h"
#include "compare/keys.h"
#include "tests/support/bar.h"
#include "tests/support/knobs.h"
#include "tests/support/pictures.h"
#include "tests/support/trace.h"

namespace {

using compare::kBar;
using compare::kStrip;
using support::place;
using support::Rgb;
using support::sliderLine;
using support::zoomLine;
using Lines = std::vector<std::string>;

const std::string kDash = " \xE2\x80\x94 ";
const std::string kTimes = "\xC3\x97";
const std::string kTitle = "first.png \xC2\xB7 second.png" + kDash + "Fadewell";

std::string differenceLine(int factor) { return "mode difference " + std::to_string(factor); }

std::string barColumns(const std::string& mode, const std::string& differ, const std::string& zoom,
                       const std::string& readout = "") {
  return support::column(mode) + support::column(differ) + support::column(zoom) + readout;
}

// Two pictures, as the program would have decoded them from their files.
struct Pair {
  support::Image first, second;
  Rgb at(int which, int x, int y) const {
    return support::shownColour(which == 0 ? first : second, x, y);
  }
  int canvasWidth() const { return std::max(first.width, second.width); }
  int canvasHeight() const { return std::max(first.height, second.height); }
  // Whether picture `which`, centred on the canvas, covers canvas pixel
  // (x, y); its value there as the readout shows it.
  bool inside(int which, int x, int y) const {
    const support::Image& p = which == 0 ? first : second;
    const int x0 = (canvasWidth() - p.width) / 2, y0 = (canvasHeight() - p.height) / 2;
    return x >= x0 && y >= y0 && x < x0 + p.width && y < y0 + p.height;
  }
  std::string value(int which, int x, int y) const {
    if (!inside(which, x, y)) return "outside";
    const support::Image& p = which == 0 ? first : second;
    return hex(at(which, x - (canvasWidth() - p.width) / 2, y - (canvasHeight() - p.height) / 2));
  }
  Rgb difference(int x, int y) const {
    auto v = [&](int which) {
      if (!inside(which, x, y)) return support::kWhite;
      const support::Image& p = which == 0 ? first : second;
      return at(which, x - (canvasWidth() - p.width) / 2, y - (canvasHeight() - p.height) / 2);
    };
    const Rgb a = v(0), b = v(1);
    return {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)};
  }
  // What the title and the bar say of the sizes: "" when they agree or a
  // side has no picture.
  std::string sizes() const {
    return support::sizesText(first.width, first.height, second.width, second.height);
  }
  // The bar's count at threshold 0.
  std::string differ() const {
    long n = 0;
    for (int y = 0; y < canvasHeight(); ++y) {
      for (int x = 0; x < canvasWidth(); ++x) {
        const Rgb d = difference(x, y);
        if (std::max({d.r, d.g, d.b}) > 0) ++n;
      }
    }
    if (n == 0) return "identical";
    std::string count = std::to_string(n);
    if (n >= 1000) count.insert(count.size() - 3, ",");
    return count + " differ (" + support::shareText(n, canvasWidth() * canvasHeight()) + ")";
  }
};

Pair same(int width, int height) {
  const support::Image p = support::pattern(width, height, 5);
  return {p, p};
}

// The second picture's (x, y) made the first's with red moved by `d` and
// green by `d` / 4, toward the middle: a largest difference of `d` there.
void change(Pair& p, int x, int y, int d) {
  const Rgb a = p.at(0, x, y);
  support::sample(p.second, x, y, 0) = static_cast<unsigned>(a.r > 127 ? a.r - d : a.r + d);
  support::sample(p.second, x, y, 1) = static_cast<unsigned>(a.g > 127 ? a.g - d / 4 : a.g + d / 4);
}

// 40 × 30, one pixel changed: (17, 11), by 20.
Pair onePixel() {
  Pair p = same(40, 30);
  change(p, 17, 11, 20);
  return p;
}

// The compare tests' pair: one picture wider and lower, the other narrower
// and taller, with odd differences.
Pair offset() { return {support::pattern(171, 97, 5), support::pattern(130, 122, 140)}; }

std::string differencesLine(const Pair& p, int t) {
  return support::differencesLine(p.canvasWidth(), p.canvasHeight(), t,
                                  [&](int x, int y) { return p.difference(x, y); });
}

Picture pictureOf(const support::Image& image) {
  Picture p;
  p.width = image.width;
  p.height = image.height;
  p.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb c = support::shownColour(image, x, y);
      unsigned char* out = &p.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      out[0] = static_cast<unsigned char>(c.r);
      out[1] = static_cast<unsigned char>(c.g);
      out[2] = static_cast<unsigned char>(c.b);
    }
  }
  return p;
}

// One input of a script: a character key at (x, y) over the top window,
// and the lines it must trace.
struct Typed {
  unsigned char key;
  int x, y;
  Lines lines;
};

class Model : public testing::Test {
 protected:
  ~Model() override { compare::awaitReducing(m_.reducing); }

  // A model as none has been opened yet.
  void reset() {
    compare::awaitReducing(m_.reducing);
    m_ = compare::Model();
  }

  // The model as the program opens on `pair` at threshold `threshold`: its
  // window `width` × `height`, or (0) the size it computes on a screen of
  // 1280 × 1024, its first reshape and first frame; the frame's lines.
  Lines open(const Pair& pair, int width = 0, int height = 0, int threshold = 0) {
    pair_ = pair;
    m_.names[0] = compare::titleName("first.png");
    m_.names[1] = compare::titleName("/some/folder/second.png");
    m_.look.threshold = threshold;
    m_.pictures[0] = pictureOf(pair.first);
    m_.pictures[1] = pictureOf(pair.second);
    compare::placeCanvas(m_);
    m_.differences = compare::differencesOf(m_.canvas);
    if (width == 0) {
      const compare::Box w = compare::firstWindow(
          compare::bareScreen(1280, 1024), compare::Geometry{},
          std::max(compare::kMinWidth, m_.canvas.width), m_.canvas.height + kStrip + kBar);
      width = w.width;
      height = w.height;
    }
    compare::firstView(m_, width, height);
    m_.hasSlider = true;
    compare::findSpots(m_);
    compare::resize(m_, width, height);
    return shown();
  }

  // The lines traced since the last look, one a line, after the frame
  // the input asked for (whose zoom is traced once it is drawn).
  Lines shown() {
    compare::frameShown(m_);
    return taken();
  }

  Lines taken() {
    const compare::Output out = compare::takeOutput(m_);
    Lines lines;
    for (const std::string& t : out.traces) {
      for (size_t at = 0; at < t.size();) {
        const size_t end = t.find('\n', at);
        lines.push_back(t.substr(at, end - at));
        at = end + 1;
      }
    }
    return lines;
  }

  // Types `key` with the pointer at window (x, y) and expects exactly
  // `lines`.
  void key(unsigned char key, int x, int y, const Lines& lines) {
    compare::passPointer(m_, x, y);
    taken();
    compare::pressKey(m_, key, x, y, true, now_);
    EXPECT_EQ(shown(), lines) << "key " << key;
  }

  void run(const std::vector<Typed>& script) {
    for (const Typed& t : script) ASSERT_NO_FATAL_FAILURE(key(t.key, t.x, t.y, t.lines));
  }

  void wheel(int x, int y, bool in, double zoom) {
    compare::passPointer(m_, x, y);
    compare::pressButton(m_, in ? compare::kWheelIn : compare::kWheelOut, x, y);
    compare::releaseButton(m_, in ? compare::kWheelIn : compare::kWheelOut);
    EXPECT_EQ(shown(), (Lines{zoomLine(zoom)})) << "wheel at " << place(x, y);
  }

  // A drag with button 1 from (x, y) by (dx, dy), in steps; it traces
  // nothing.
  void drag(int x, int y, int dx, int dy, int steps = 6) {
    compare::passPointer(m_, x, y);
    compare::pressButton(m_, compare::kLeftButton, x, y);
    for (int i = 1; i <= steps; ++i)
      compare::movePointer(m_, x + dx * i / steps, y + dy * i / steps);
    compare::releaseButton(m_, compare::kLeftButton);
    EXPECT_EQ(shown(), Lines{}) << "drag";
  }

  void pointAt(int x, int y) {
    compare::passPointer(m_, x, y);
    taken();
  }

  // The pointer off the window (over the slider, or gone).
  void leave() {
    compare::pointerEntered(m_, false);
    taken();
  }

  // The view: 2^n screen pixels a canvas pixel, the canvas's corner at
  // (left, top) of the area (or of each part).
  void expectView(int n, int left, int top) {
    EXPECT_EQ(m_.view.zoom, n >= 0 ? double(1 << n) : 1.0 / (1 << -n));
    EXPECT_EQ(m_.view.left, left);
    EXPECT_EQ(m_.view.top, top);
  }

  std::string title() const { return compare::title(m_); }
  std::string bar() const { return compare::barText(m_, now_); }
  // The bar's first column is `mode`'s.
  void expectMode(const std::string& mode) const {
    const std::string column = support::column(mode);
    EXPECT_EQ(bar().substr(0, column.size()), column);
  }

  // The title's names, and the sizes when they differ.
  std::string heading() const {
    return pair_.sizes().empty() ? kTitle : kTitle + kDash + pair_.sizes();
  }
  // The bar's columns, the sizes when they differ before the readout.
  std::string barOf(const std::string& mode, const std::string& differ, const std::string& zoom,
                    const std::string& readout = "") const {
    const std::string sizes = pair_.sizes().empty() ? "" : pair_.sizes() + "  ";
    return barColumns(mode, differ, zoom) + sizes + readout;
  }

  // The title with the pointer over canvas pixel (x, y).
  std::string readout(int x, int y, const std::string& look = "") const {
    return heading() + look + kDash + place(x, y) + " " + pair_.value(0, x, y) + " / " +
           pair_.value(1, x, y);
  }
  // The bar's readout there.
  std::string barReadout(int x, int y) const {
    return place(x, y) + "  " + pair_.value(0, x, y) + "  " + pair_.value(1, x, y);
  }

  compare::Model m_;
  Pair pair_;
  compare::WatchClock::time_point now_ = compare::WatchClock::now();
};

// ---------------------------------------------------------------- the first frame

// The one pixel's numbers (worked out by hand: mean 25 / 3600, MSE
// 425 / 3600): it differs below 20, not at 20.
const std::string kOneDiffers =
    "differences 1 of 1200 pixels, largest 20 at (17, 11), within (17, 11)-(17, 11), mean "
    "0.006944, PSNR 57.41 dB (0.0833 %)";
const std::string kNoneDiffers =
    "differences 0 of 1200 pixels, largest 20 at (17, 11), mean 0.006944, PSNR 57.41 dB (0.00 %)";

// The first frame traces its zoom, then the numbers at the threshold set,
// and nothing more before any input (a move of the pointer traces
// nothing); the window's size fits the canvas, or the canvas is fitted
// into it. (The same numbers as this test's own sums give, which the
// other cases expect.)
TEST_F(Model, TheFirstFrameTracesItsZoomAndTheNumbers) {
  Pair identical = onePixel();
  identical.second = identical.first;
  const struct {
    const char* name;
    Pair pair;
    int width, height, threshold;
    std::string zoom, line;  // "": this test's own sums
  } cases[] = {
      {"identical", identical, 0, 0, 0, "zoom 1", "differences 0 of 1200 pixels, identical"},
      {"one pixel", onePixel(), 0, 0, 0, "zoom 1", kOneDiffers},
      {"below its difference", onePixel(), 0, 0, 19, "zoom 1", kOneDiffers},
      {"at its difference", onePixel(), 0, 0, 20, "zoom 1", kNoneDiffers},
      {"fitted", onePixel(), 100, 60, 0, zoomLine(20.0 / 30), kOneDiffers},
      {"the compare tests' pair", offset(), 0, 0, 0, "zoom 1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const std::string line = differencesLine(c.pair, c.threshold);
    if (!c.line.empty()) {
      EXPECT_EQ(line, c.line);
    }
    EXPECT_EQ(open(c.pair, c.width, c.height, c.threshold), (Lines{c.zoom, line}));
    EXPECT_EQ(title(), heading());
    compare::passPointer(m_, 2, kStrip + 5);
    EXPECT_EQ(shown(), Lines{}) << "nothing more";
  }
}

// Pictures of other sizes say so in the title, after the names, and in
// the bar, before the readout; a side with no picture has no size.
TEST_F(Model, TitleAndBarTellSizesThatDiffer) {
  const support::Image p = support::pattern(40, 30, 5);
  const std::string times = " " + kTimes + " ";
  const struct {
    const char* name;
    Pair pair;
    std::string sizes;  // "": not told
  } cases[] = {
      {"alike", {p, p}, ""},
      {"one row more",
       {p, support::pattern(40, 31, 5)},
       "sizes differ: 40" + times + "30 and 40" + times + "31"},
      {"wider first",
       {support::pattern(41, 30, 5), p},
       "sizes differ: 41" + times + "30 and 40" + times + "30"},
      {"no second picture", {p, support::Image{}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    open(c.pair);
    const std::string told = c.sizes.empty() ? "" : kDash + c.sizes;
    EXPECT_EQ(title(), kTitle + told);
    const std::string columns = support::column("fade 0 %") + support::column(c.pair.differ()) +
                                support::column("zoom 100 %");
    EXPECT_EQ(bar(), columns + (c.sizes.empty() ? "" : c.sizes + "  "));
    compare::passPointer(m_, 60, kStrip + 20);
    EXPECT_EQ(title().rfind(kTitle + told + kDash + "(", 0), 0u) << "the readout after them";
  }
}

// ---------------------------------------------------------------- modes

// Each look's key traces it once, the factor steps within 1 … 16 only in
// the difference, Tab goes to the slider's farther end (from the
// difference and the marks, to fade), and the title and the bar name the
// look.
TEST_F(Model, ModesTraceTitleAndBarTheirLook) {
  open(offset());
  auto times = [](int factor) { return "difference " + kTimes + std::to_string(factor); };
  const std::string marks = "marks > 0";
  const struct {
    const char* what;
    unsigned char key;
    Lines lines;
    // The difference's and the marks' name, the title's after the names
    // and the bar's first column; else "" and the bar's first column.
    std::string look, mode;
    bool slider;  // the knob moved to t
  } steps[] = {
      {"no factor outside the difference", '+', {}, "", "fade 0 %", false},
      {"into the difference", 'd', {differenceLine(1)}, times(1), "", false},
      {"1 is the least", '-', {}, times(1), "", false},
      {"doubled", '+', {differenceLine(2)}, times(2), "", false},
      {"by either key", '=', {differenceLine(4)}, times(4), "", false},
      {"8", '+', {differenceLine(8)}, times(8), "", false},
      {"16", '+', {differenceLine(16)}, times(16), "", false},
      {"16 is the most", '=', {}, times(16), "", false},
      {"the look it is in", 'd', {}, times(16), "", false},
      {"halved", '-', {differenceLine(8)}, times(8), "", false},
      {"Tab from the difference", '\t', {"mode fade", "flip second"}, "", "fade 100 %", true},
      {"Tab in fade", '\t', {"flip first"}, "", "fade 0 %", true},
      {"fade again", 'f', {}, "", "fade 0 %", false},
      {"the factor kept", 'd', {differenceLine(8)}, times(8), "", false},
      {"swipe", 's', {"mode swipe"}, "", "swipe 0 %", false},
      {"Tab stays a swipe", '\t', {"flip second"}, "", "swipe 100 %", true},
      {"marks", 'm', {"mode marks"}, marks, "", false},
      {"no factor in the marks", '+', {}, marks, "", false},
      {"Tab from the marks", '\t', {"mode fade", "flip first"}, "", "fade 0 %", true},
      {"a key of none", 'x', {}, "", "fade 0 %", false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    leave();
    compare::pressKey(m_, s.key, 5, kStrip + 5, true, now_);
    const compare::Output out = m_.out;
    EXPECT_EQ(shown(), s.lines);
    EXPECT_EQ(out.slider, s.slider);
    EXPECT_EQ(out.redraw, !s.lines.empty());
    EXPECT_EQ(title(), s.look.empty() ? heading() : heading() + kDash + s.look);
    expectMode(s.look.empty() ? s.mode : s.look);
  }
}

// The slider's fraction is the bar's whole percentage, for fade and swipe
// alike, traced as the slider reports it.
TEST_F(Model, TheSliderTracesItsFractionAndTheBarRoundsIt) {
  open(offset(), 480, 162);
  constexpr int kTravel = 480 - 20 - 49;
  const struct {
    float t;
    std::string percent;
  } cases[] = {{1, "100 %"},
               {0, "0 %"},
               {support::fraction(18, kTravel), "4 %"},
               {support::fraction(36, kTravel), "9 %"},
               {0.5f, "50 %"}};
  for (const char mode : {'f', 's'}) {
    compare::pressKey(m_, static_cast<unsigned char>(mode), 5, kStrip + 5, true, now_);
    taken();
    for (const auto& c : cases) {
      compare::slide(m_, c.t);
      EXPECT_EQ(shown(), (Lines{sliderLine(c.t)}));
      EXPECT_EQ(m_.look.t, c.t);
      expectMode((mode == 'f' ? "fade " : "swipe ") + c.percent);
    }
  }
}

// ---------------------------------------------------------------- the threshold

// ] and [ step T through 0, 1, 2, 4 … 128, in any look, each step traced
// with the numbers at the new T; from a T between steps to the next one,
// and nothing past the ends.
TEST_F(Model, ThresholdKeysStepAndStopAtTheEnds) {
  const Pair p = onePixel();
  open(p, 0, 0, 5);
  auto step = [&](int t) { return Lines{"threshold " + std::to_string(t), differencesLine(p, t)}; };
  ASSERT_NO_FATAL_FAILURE(key(']', 80, kStrip + 10, step(8)));
  ASSERT_NO_FATAL_FAILURE(key('[', 80, kStrip + 10, step(4)));
  ASSERT_NO_FATAL_FAILURE(key('d', 80, kStrip + 10, {"mode difference 1"}));
  for (int t : {2, 1, 0}) ASSERT_NO_FATAL_FAILURE(key('[', 80, kStrip + 10, step(t)));
  ASSERT_NO_FATAL_FAILURE(key('[', 80, kStrip + 10, {}));
  for (int t : {1, 2, 4, 8, 16, 32, 64, 128}) {
    ASSERT_NO_FATAL_FAILURE(key(']', 80, kStrip + 10, step(t)));
  }
  ASSERT_NO_FATAL_FAILURE(key(']', 80, kStrip + 10, {}));
}

// The bar counts the pixels that differ at T, the marks look names T in
// the bar and the title, and two identical pictures are said so at any T.
TEST_F(Model, TheBarCountsThePixelsThatDifferAtTheThreshold) {
  const struct {
    const char* name;
    bool identical;
    std::vector<std::pair<int, std::string>> counts;  // T and the count
  } cases[] = {
      {"one pixel, by 20",
       false,
       {{0, "1 differ (0.0833 %)"}, {16, "1 differ (0.0833 %)"}, {32, "0 differ (0.00 %)"}}},
      {"identical", true, {{0, "identical"}, {1, "identical"}, {128, "identical"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Pair p = onePixel();
    if (c.identical) p.second = p.first;
    open(p, 480, 70);
    ASSERT_NO_FATAL_FAILURE(key('m', 2, kStrip + 10, {"mode marks"}));
    for (const auto& [t, count] : c.counts) {
      while (m_.look.threshold < t) {
        const int next = m_.look.threshold == 0 ? 1 : m_.look.threshold * 2;
        ASSERT_NO_FATAL_FAILURE(key(
            ']', 2, kStrip + 10, {"threshold " + std::to_string(next), differencesLine(p, next)}));
      }
      const std::string marks = "marks > " + std::to_string(t);
      EXPECT_EQ(bar(), barOf(marks, count, "zoom 100 %"));
      EXPECT_EQ(title(), heading() + kDash + marks);
    }
  }
}

// Two identical pictures: the bar says so at any T.
TEST_F(Model, IdenticalPicturesAreSaidSo) {
  Pair p = onePixel();
  p.second = p.first;
  open(p, 480, 70);
  EXPECT_EQ(bar(), barOf("fade 0 %", "identical", "zoom 100 %"));
  ASSERT_NO_FATAL_FAILURE(key(']', 2, kStrip + 10, {"threshold 1", differencesLine(p, 1)}));
  ASSERT_NO_FATAL_FAILURE(key('m', 2, kStrip + 10, {"mode marks"}));
  EXPECT_EQ(bar(), barOf("marks > 1", "identical", "zoom 100 %"));
}

// ---------------------------------------------------------------- spots

// Spots are 64 × 64 tiles from the canvas's corner that hold a differing
// pixel, in tile order; n and p go round them at 100 % (from the fit), the
// tile's first differing pixel under the area's centre.
TEST_F(Model, SpotsGoRoundInTileOrderAndCentreTheView) {
  // 200 × 150: tiles of 4 × 3. Tile 2 holds (150, 10), a difference of
  // 10; tile 4 (5, 70); tile 5 (100, 100); tile 9 (70, 140) and, first,
  // (71, 130).
  Pair q = same(200, 150);
  change(q, 150, 10, 10);
  for (auto [x, y] : {std::pair{5, 70}, {100, 100}, {70, 140}, {71, 130}}) change(q, x, y, 40);
  // An area of 160 × 60: the canvas opens fitted.
  EXPECT_EQ(open(q, 160, 100)[0], zoomLine(60.0 / 150));
  const int cx = 80, cy = kStrip + 30;  // the area's centre pixel
  auto spot = [](int k, int of, int x, int y) {
    return "spot " + std::to_string(k) + " of " + std::to_string(of) + " at " + place(x, y);
  };
  struct Go {
    unsigned char key;
    Lines lines;
    int x, y;  // the pixel at the centre after it
  };
  const Go goes[] = {
      {'p', {spot(4, 4, 71, 130), zoomLine(1)}, 71, 130},
      {'n', {spot(1, 4, 150, 10)}, 150, 10},
      {'n', {spot(2, 4, 5, 70)}, 5, 70},
      {'n', {spot(3, 4, 100, 100)}, 100, 100},
      {'p', {spot(2, 4, 5, 70)}, 5, 70},
      {'p', {spot(1, 4, 150, 10)}, 150, 10},
      {'p', {spot(4, 4, 71, 130)}, 71, 130},
      {'n', {spot(1, 4, 150, 10)}, 150, 10},
  };
  for (const Go& g : goes) {
    SCOPED_TRACE(g.lines[0]);
    ASSERT_NO_FATAL_FAILURE(key(g.key, cx, cy, g.lines));
    EXPECT_EQ(title(), readout(g.x, g.y));
  }
  // T past tile 2's difference: the spot gone to is no spot, n starts
  // again from the first. At 32 the one gone to stays, and so its place.
  for (int t : {1, 2, 4, 8, 16}) {
    ASSERT_NO_FATAL_FAILURE(
        key(']', cx, cy, {"threshold " + std::to_string(t), differencesLine(q, t)}));
  }
  ASSERT_NO_FATAL_FAILURE(key('n', cx, cy, {spot(1, 3, 5, 70)}));
  ASSERT_NO_FATAL_FAILURE(key('n', cx, cy, {spot(2, 3, 100, 100)}));
  ASSERT_NO_FATAL_FAILURE(key(']', cx, cy, {"threshold 32", differencesLine(q, 32)}));
  ASSERT_NO_FATAL_FAILURE(key('n', cx, cy, {spot(3, 3, 71, 130)}));
  EXPECT_EQ(title(), readout(71, 130));
  for (int t : {64, 128}) {
    ASSERT_NO_FATAL_FAILURE(
        key(']', cx, cy, {"threshold " + std::to_string(t), differencesLine(q, t)}));
  }
  ASSERT_NO_FATAL_FAILURE(key('n', cx, cy, {"spot none"}));
  ASSERT_NO_FATAL_FAILURE(key('p', cx, cy, {"spot none"}));
}

// ---------------------------------------------------------------- side by side

// b shows both pictures in one view, a part's: the title names no look,
// the bar says so; the factor keys and b itself do nothing there, Tab only
// flips, the readout names the pixel under either part; any look's key
// leaves, for the whole area, its own of before too.
TEST_F(Model, SideBySideSharesOneViewBetweenTheParts) {
  // A 202 × 60 area: parts of 100 columns (0 … 99 and 102 … 201).
  const int kRight = 102;
  const Pair p{support::pattern(40, 30, 5), support::pattern(40, 30, 140)};
  open(p, 202, 100);
  const int barX = 150, barY = 90;  // over the bar, which reads nothing
  run({{'d', barX, barY, {differenceLine(1)}},
       {'b', barX, barY, {"mode side by side"}},
       {'b', barX, barY, {}},
       {'+', barX, barY, {}}});
  EXPECT_EQ(title(), heading());
  EXPECT_EQ(bar(), barOf("side by side", "1,200 differ (100 %)", "zoom 100 %"));
  expectView(0, 30, 15);
  EXPECT_EQ(compare::viewWidth(m_), 100);
  EXPECT_EQ(compare::rightPartX(m_), kRight);
  const struct {
    int x, y, cx, cy;  // a window point and the canvas pixel it reads (cx −1: none)
  } points[] = {{30 + 10, kStrip + 15 + 12, 10, 12},
                {kRight + 30 + 39, kStrip + 15 + 29, 39, 29},
                {100, kStrip + 20, -1, -1},  // the divider
                {kRight + 29, kStrip + 20, -1, -1}};
  for (const auto& q : points) {
    pointAt(q.x, q.y);
    EXPECT_EQ(title(), q.cx < 0 ? heading() : readout(q.cx, q.cy)) << place(q.x, q.y);
    EXPECT_EQ(bar(), barOf("side by side", "1,200 differ (100 %)", "zoom 100 %",
                           q.cx < 0 ? "" : barReadout(q.cx, q.cy)));
  }
  // The wheel twice over the right part at its (50, 30); a drag in the
  // left by (−16, −8) moves both.
  wheel(kRight + 50, kStrip + 30, true, 2);
  wheel(kRight + 50, kStrip + 30, true, 4);
  expectView(2, -30, -30);
  drag(60, kStrip + 40, -16, -8, 4);
  expectView(2, -46, -38);
  ASSERT_NO_FATAL_FAILURE(key('\t', barX, barY, {"flip second"}));
  // 303 wide: parts of 150 and 151, the canvas point at the centre kept.
  compare::resize(m_, 303, 100);
  EXPECT_EQ(shown(), Lines{});
  EXPECT_EQ(compare::viewWidth(m_), 150);
  expectView(2, -21, -38);
  // One spot, whose first pixel n puts under the parts' centre (75, 30).
  ASSERT_NO_FATAL_FAILURE(key('n', barX, barY, {"spot 1 of 1 at (0, 0)"}));
  expectView(2, 74, 29);
  // The difference it was entered from: the whole area, the canvas point
  // at the centre kept.
  ASSERT_NO_FATAL_FAILURE(key('d', barX, barY, {differenceLine(1)}));
  EXPECT_EQ(compare::viewWidth(m_), 303);
  expectView(2, 72, 29);
  EXPECT_EQ(title(), heading() + kDash + "difference " + kTimes + "1");
  run({{'b', barX, barY, {"mode side by side"}}, {'f', barX, barY, {"mode fade"}}});
  EXPECT_EQ(bar(), barOf("fade 100 %", "1,200 differ (100 %)", "zoom 400 %"));
}

// ---------------------------------------------------------------- zoom and pan

// The wheel zooms around the pointer in powers of two, 1 is 100 % around
// it, 0 fits; a drag and the arrows over the picture pan, never off the
// canvas; none of them but the zoom traces anything.
TEST_F(Model, ZoomAndPanKeepThePointedPixelAndTheCanvasInView) {
  open(offset());  // 171 × 122, filling the area at 100 %
  enum Input { kWheelIn, kWheelOut, kOne, kZero, kDrag, kArrow };
  constexpr int kLeft = static_cast<int>(compare::Special::kLeft),
                kRight = static_cast<int>(compare::Special::kRight),
                kUp = static_cast<int>(compare::Special::kUp),
                kDown = static_cast<int>(compare::Special::kDown);
  const struct {
    const char* what;
    Input input;
    int x, y;    // the pointer (area coordinates)
    int dx, dy;  // a drag's; an arrow's Special in dx
    Lines lines;
    int n, left, top;  // the view after it
  } steps[] = {
      {"at 100 % nothing to pan", kDrag, 100, 60, -30, -15, {}, 0, 0, 0},
      {"in, (50, 40) under the pointer", kWheelIn, 50, 40, 0, 0, {zoomLine(2)}, 1, -50, -40},
      {"in again", kWheelIn, 50, 40, 0, 0, {zoomLine(4)}, 2, -150, -120},
      {"1 keeps the pointed pixel", kOne, 50, 40, 0, 0, {zoomLine(1)}, 0, 0, 0},
      {"in, for the drags", kWheelIn, 50, 40, 0, 0, {zoomLine(2)}, 1, -50, -40},
      {"dragged", kDrag, 100, 60, -30, -15, {}, 1, -80, -55},
      {"right", kArrow, 100, 60, kRight, 0, {}, 1, -112, -55},
      {"down", kArrow, 100, 60, kDown, 0, {}, 1, -112, -87},
      {"left", kArrow, 100, 60, kLeft, 0, {}, 1, -80, -87},
      {"up", kArrow, 100, 60, kUp, 0, {}, 1, -80, -55},
      {"left, up, up", kArrow, 100, 60, kLeft, 0, {}, 1, -48, -55},
      {"up", kArrow, 100, 60, kUp, 0, {}, 1, -48, -23},
      {"up", kArrow, 100, 60, kUp, 0, {}, 1, -48, 9},
      {"an arrow off the picture", kArrow, 100, 130, kLeft, 0, {}, 1, -48, 9},
      // The area's centre (85.5, 61) stays on the canvas.
      {"far past the corner", kDrag, 20, 20, 140, 95, {}, 1, 86, 61},
      {"out, around the centre", kWheelOut, 85, 60, 0, 0, {zoomLine(1)}, 0, 0, 0},
      // 85.5 × 61 centred in 171 × 122: at (42.75, 30.5), rounded.
      {"out, averaged", kWheelOut, 85, 60, 0, 0, {zoomLine(0.5)}, -1, 43, 31},
      {"out again", kWheelOut, 85, 60, 0, 0, {zoomLine(0.25)}, -2, 64, 46},
      {"0 fits", kZero, 5, 5, 0, 0, {zoomLine(1)}, 0, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const int x = s.x, y = kStrip + s.y;
    pointAt(x, y);
    switch (s.input) {
      case kWheelIn:
      case kWheelOut:
        compare::pressButton(m_, s.input == kWheelIn ? compare::kWheelIn : compare::kWheelOut, x,
                             y);
        break;
      case kOne:
      case kZero:
        compare::pressKey(m_, s.input == kOne ? '1' : '0', x, y, true, now_);
        break;
      case kDrag:
        drag(x, y, s.dx, s.dy);
        break;
      case kArrow:
        compare::pressSpecial(m_, static_cast<compare::Special>(s.dx), x, y);
        break;
    }
    EXPECT_EQ(shown(), s.lines);
    expectView(s.n, s.left, s.top);
  }
}

// At a zoom between two exact ones, 1 keeps the canvas pixel whose centre
// is under the pointer there: in a 120 × 120 window (an area of 120 × 80)
// fitted at 80/122 the canvas's corner lands where that pixel stays under
// the pointer.
TEST_F(Model, KeyOneKeepsThePointedCanvasPixelFromAFittedZoom) {
  const struct {
    const char* name;
    int x, y;    // the area point
    int cx, cy;  // the canvas pixel it shows fitted
    int left, top;
  } cases[] = {{"near the left", 10, 40, 10, 61, 0, -21},
               {"near the bottom right", 100, 70, 147, 107, -47, -37}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    open(offset(), 0, 0);
    compare::resize(m_, 120, 100 + kBar);
    EXPECT_EQ(shown(), Lines{});
    expectView(0, -25, -21);
    ASSERT_NO_FATAL_FAILURE(key('0', c.x, kStrip + c.y, {zoomLine(80.0 / 122)}));
    EXPECT_EQ(title(), readout(c.cx, c.cy));
    ASSERT_NO_FATAL_FAILURE(key('1', c.x, kStrip + c.y, {zoomLine(1)}));
    expectView(0, c.left, c.top);
    EXPECT_EQ(title(), readout(c.cx, c.cy));
  }
}

// A resize centres a smaller canvas and keeps the zoom and the canvas
// point at the centre, or the fit; it traces only a zoom that changed.
TEST_F(Model, ResizingCentresTheCanvasAndKeepsZoomOrFit) {
  open(offset());
  const struct {
    const char* what;
    unsigned char key;  // first, if any
    int width, height;
    Lines lines;
    int n, left, top;
    std::string zoom;  // the bar's
  } steps[] = {
      {"larger", 0, 300, 200 + kBar, {}, 0, 65, 29, "zoom 100 %"},
      {"smaller than the canvas", 0, 120, 100 + kBar, {}, 0, -25, -21, "zoom 100 %"},
      {"fitted", '0', 120, 100 + kBar, {zoomLine(80.0 / 122)}, 0, 0, 0, "fit 66 %"},
      {"fitted, twice the canvas", 0, 342, 264 + kBar, {zoomLine(2)}, 1, 0, 0, "fit 200 %"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    leave();
    if (s.key != 0) compare::pressKey(m_, s.key, 60, 60, true, now_);
    compare::resize(m_, s.width, s.height);
    const compare::Output out = m_.out;
    EXPECT_TRUE(out.title && out.redraw);
    EXPECT_EQ(shown(), s.lines);
    if (s.key == 0) expectView(s.n, s.left, s.top);
    EXPECT_EQ(bar(), barOf("fade 0 %", pair_.differ(), s.zoom));
  }
}

// ---------------------------------------------------------------- title and bar

// The title names both pictures and, under the pointer, both values at the
// canvas pixel there: "outside" in the white around a picture, which is no
// pixel of it; over the grey, the slider, the bar or off the window, none.
TEST_F(Model, TitleReadsBothPicturesUnderThePointer) {
  open(offset());
  EXPECT_EQ(title(), heading());
  // An area point and the canvas pixel it reads, or none (cx −1).
  struct Point {
    int x, y, cx, cy;
  };
  auto readAll = [&](const std::vector<Point>& points) {
    for (const Point p : points) {
      pointAt(p.x, kStrip + p.y);
      EXPECT_EQ(title(), p.cx < 0 ? heading() : readout(p.cx, p.cy)) << place(p.x, p.y);
    }
  };
  // As opened the canvas fills the area. Both covered; the second's white
  // left border; the first's white top border; the last pixel.
  readAll({{100, 60, 100, 60}, {5, 60, 5, 60}, {100, 3, 100, 3}, {170, 121, 170, 121}});
  EXPECT_EQ(readout(5, 60), heading() + kDash + "(5, 60) " + pair_.value(0, 5, 60) + " / outside");
  EXPECT_EQ(readout(100, 3), heading() + kDash + "(100, 3) outside / " + pair_.value(1, 100, 3));
  leave();  // over the slider
  EXPECT_EQ(title(), heading());
  pointAt(100, kStrip + 60);
  EXPECT_EQ(title(), readout(100, 60));
  leave();
  EXPECT_EQ(title(), heading());
  // In a larger window the canvas lies at (65, 29) on grey: its last
  // column, last row, first column and first row read, the grey just
  // beyond each does not, nor the status bar below the area (from row 180).
  compare::resize(m_, 300, 200 + kBar);
  expectView(0, 65, 29);
  readAll({{235, 89, 170, 60},
           {236, 89, -1, -1},
           {164, 150, 99, 121},
           {164, 151, -1, -1},
           {65, 89, 0, 60},
           {64, 89, -1, -1},
           {100, 29, 35, 0},
           {100, 28, -1, -1},
           {100, 60, 35, 31},
           {100, 185, -1, -1}});
  // Over the strip, the window's top rows.
  pointAt(100, 5);
  EXPECT_EQ(title(), heading());
}

// The bar's columns: the mode, how many pixels differ, the zoom (the
// wheel's exactly, a fit to a whole percentage, or two digits below 1 %),
// then the readout, or a failed reload's line while it is shown.
TEST_F(Model, TheBarReadsTheWheelsZoomsExactly) {
  open(offset(), 480, 80 + kStrip + kBar);
  const std::string differ = pair_.differ();
  // Two pages of the 460-pixel slider: 36 of its travel of 411, 8.8 %.
  compare::slide(m_, support::fraction(36, 480 - 20 - 49));
  taken();
  const std::string paged = "9 %";
  EXPECT_EQ(bar(), barOf("fade " + paged, differ, "fit 66 %"));
  // The wheel's zooms exactly, down to 1/64, over the grey.
  const std::pair<double, const char*> outs[] = {{0.5, "50"},        {0.25, "25"},
                                                 {0.125, "12.5"},    {0.0625, "6.25"},
                                                 {0.03125, "3.125"}, {1.0 / 64, "1.5625"}};
  for (const auto& [zoom, percent] : outs) {
    wheel(2, kStrip + 40, false, zoom);
    EXPECT_EQ(bar(), barOf("fade " + paged, differ, "zoom " + std::string(percent) + " %"));
  }
  // None beyond it.
  compare::pressButton(m_, compare::kWheelOut, 2, kStrip + 40);
  EXPECT_EQ(shown(), Lines{});
  EXPECT_EQ(m_.view.zoom, 1.0 / 64);
}

// Both pictures; the second's white border, the first's; the last pixel;
// then the grey, and the bar itself, show no readout.
TEST_F(Model, TheBarFollowsThePointerAndAFailedReloadStandsInForIt) {
  Pair wide{support::pattern(20000, 1, 5), support::pattern(20000, 1, 5)};
  open(wide, 160, 41);
  // A fit of 160 / 20000 below 1 %, to two digits; identical pictures.
  EXPECT_EQ(bar(), barOf("fade 0 %", "identical", "fit 0.8 %"));
  reset();
  open(offset(), 480, 122 + kStrip + kBar);
  constexpr int kLeft = 155;  // the canvas from x = 155
  const std::string differ = pair_.differ();
  const struct {
    int x, y, cx, cy;  // the window point and the canvas pixel, or none (cx −1)
  } points[] = {{kLeft + 100, kStrip + 60, 100, 60},   {kLeft + 5, kStrip + 60, 5, 60},
                {kLeft + 100, kStrip + 3, 100, 3},     {100, kStrip + 60, -1, -1},
                {kLeft + 170, kStrip + 121, 170, 121}, {kLeft + 100, kStrip + 122 + 10, -1, -1}};
  for (const auto& p : points) {
    pointAt(p.x, p.y);
    EXPECT_EQ(bar(),
              barOf("fade 0 %", differ, "zoom 100 %", p.cx < 0 ? "" : barReadout(p.cx, p.cy)));
  }
  // Zoomed in at canvas pixel (85, 60): at 200 % the canvas, 342 wide, is
  // centred from x = 69, so that (85, 60) covers window columns 239 and
  // 240, rows 80 and 81.
  wheel(kLeft + 85, kStrip + 60, true, 2);
  expectView(1, 69, -60);
  for (const auto& [x, y, cx] :
       {std::tuple{240, kStrip + 60, 85}, {239, kStrip + 61, 85}, {241, kStrip + 61, 86}}) {
    pointAt(x, y);
    EXPECT_EQ(bar(), barOf("fade 0 %", differ, "zoom 200 %", barReadout(cx, 60)));
  }
  // A failed reload's line, for its time.
  m_.watch.message = "\"first.png\" is empty, not a picture";
  m_.watch.messageUntil = now_ + compare::kMessageShown;
  EXPECT_EQ(bar(), barOf("fade 0 %", differ, "zoom 200 %") + m_.watch.message);
  EXPECT_EQ(compare::barText(m_, m_.watch.messageUntil),
            barOf("fade 0 %", differ, "zoom 200 %", barReadout(86, 60)));
}

// ---------------------------------------------------------------- help and quitting

// ? and F1 show the panel (with a slider to hide); the next key, press or
// wheel step only hides it: nothing traced, the state as it was.
// Modifiers are no keys of their own, and q hides it before it quits.
TEST_F(Model, HelpListsTheKeysAndTheNextInputOnlyHidesIt) {
  open(offset(), 520, 300);
  const Lines lines = compare::helpLines();
  ASSERT_EQ(lines.size(), std::size(compare::kKeys) + 2);
  EXPECT_EQ(lines[0], "fadewell-compare: keys");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "f       fade: the slider blends first into second");
  EXPECT_EQ(lines[5], "+ = -   difference factor doubled or halved (1 to 16)");
  const compare::View before = m_.view;
  enum How { kKey, kSpecial, kButton };
  const struct {
    const char* what;
    How show;
    int showWhat;  // a key, or a Special
    How hide;
    int hideWhat;  // a key, a Special or a button
  } turns[] = {
      {"?, a mode key", kKey, '?', kKey, 'd'},
      {"F1, a click", kSpecial, static_cast<int>(compare::Special::kF1), kButton,
       compare::kLeftButton},
      {"F1, a wheel step", kSpecial, static_cast<int>(compare::Special::kF1), kButton,
       compare::kWheelIn},
      {"?, q", kKey, '?', kKey, 'q'},
      {"?, Escape", kKey, '?', kKey, 27},
      {"?, an arrow", kKey, '?', kSpecial, static_cast<int>(compare::Special::kLeft)},
      {"?, F1", kKey, '?', kSpecial, static_cast<int>(compare::Special::kF1)},
  };
  auto input = [&](How how, int what) {
    if (how == kKey) compare::pressKey(m_, static_cast<unsigned char>(what), 200, 100, true, now_);
    if (how == kSpecial) compare::pressSpecial(m_, static_cast<compare::Special>(what), 200, 100);
    if (how == kButton) compare::pressButton(m_, what, 200, 100);
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(t.what);
    input(t.show, t.showWhat);
    compare::Output out = compare::takeOutput(m_);
    EXPECT_TRUE(m_.helpShown);
    EXPECT_TRUE(out.help && out.redraw);
    // Shift before a '?' hides nothing.
    compare::pressSpecial(m_, compare::Special::kModifier, 200, 100);
    EXPECT_TRUE(m_.helpShown);
    input(t.hide, t.hideWhat);
    compare::releaseButton(m_, compare::kLeftButton);
    out = compare::takeOutput(m_);
    EXPECT_FALSE(m_.helpShown);
    EXPECT_TRUE(out.help && out.redraw);
    EXPECT_FALSE(out.quit);
    EXPECT_EQ(out.traces, Lines{});
    EXPECT_FALSE(m_.dragging);
    EXPECT_EQ(m_.look.mode, compare::Mode::kFade);
    EXPECT_EQ(m_.view.zoom, before.zoom);
    EXPECT_EQ(m_.view.left, before.left);
  }
  // Without a slider to hide there is no panel.
  m_.hasSlider = false;
  compare::pressKey(m_, '?', 200, 100, true, now_);
  EXPECT_FALSE(m_.helpShown);
  EXPECT_FALSE(compare::takeOutput(m_).help);
}

// q, Q and Escape end the program, over the top window or the slider.
TEST_F(Model, QuitKeysEndTheProgram) {
  open(offset());
  for (const unsigned char key : {'q', 'Q', '\x1b'}) {
    for (const bool overWindow : {true, false}) {
      compare::pressKey(m_, key, 60, kStrip + 60, overWindow, now_);
      const compare::Output out = compare::takeOutput(m_);
      EXPECT_TRUE(out.quit) << key;
      EXPECT_EQ(out.traces, Lines{});
    }
  }
}

}  // namespace
