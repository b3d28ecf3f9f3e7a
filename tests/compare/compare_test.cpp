// fadewell-compare as a user runs it: real picture files, the real program
// on a real X server, its window read back pixel by pixel, the wheel, drags,
// keys and resizes sent through XTest and the server.

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "blend/blend.h"
#include "compare/desktop.h"
#include "compare/keys.h"
#include "loader/picture.h"
#include "tests/support/bar.h"
#include "tests/support/knobs.h"
#include "tests/support/pictures.h"
#include "tests/support/pixel_cases.h"
#include "tests/support/program.h"
#include "tests/support/trace.h"

namespace {

namespace fs = std::filesystem;
using support::fraction;
using support::kDeadline;
using support::kStartup;
using support::Line;
using support::Ms;
using support::Rgb;
using support::sliderLine;
using support::zoomLine;
using Lines = std::vector<std::string>;

constexpr int kStrip = 20;
using support::kBar;  // the status bar below the picture area
constexpr Rgb kGrey{0x40, 0x40, 0x40};
constexpr Rgb kWhite = support::kWhite;

const std::string kFormats = pictureFormats();
const std::string kDash = " \xE2\x80\x94 ";  // the title's separator

// A title of the program's in Latin-1, as WM_NAME holds it: the middle dot
// and the times sign are Latin-1's, the dash is '-', U+FFFD '?'.
std::string inLatin1(std::string title) {
  const std::pair<std::string, std::string> turned[] = {
      {"\xC2\xB7", "\xB7"}, {"\xC3\x97", "\xD7"}, {"\xE2\x80\x94", "-"}, {"\xEF\xBF\xBD", "?"}};
  for (const auto& [from, to] : turned) {
    for (size_t at = title.find(from); at != std::string::npos; at = title.find(from, at)) {
      title.replace(at, from.size(), to);
      at += to.size();
    }
  }
  return title;
}

// One picture wider and lower, the other narrower and taller, with odd
// differences: the first sits 12 rows down, the second 20 columns in.
constexpr int kW1 = 171, kH1 = 97, kW2 = 130, kH2 = 122;
constexpr int kCanvasW = kW1, kCanvasH = kH2;
// The slider of a 171-wide window: 151 long, a travel of 102, pages of 6.
constexpr int kSpan = kCanvasW - 20 - 49;

// The two pictures on their canvas, as the program must place them.
struct Canvas {
  int width = 0, height = 0;
  support::Image pictures[2];
  // Whether picture `which` covers canvas pixel (x, y).
  bool inside(int which, int x, int y) const {
    const support::Image& p = pictures[which];
    const int x0 = (width - p.width) / 2, y0 = (height - p.height) / 2;
    return x >= x0 && y >= y0 && x < x0 + p.width && y < y0 + p.height;
  }
  Rgb at(int which, int x, int y) const {
    const support::Image& p = pictures[which];
    const int x0 = (width - p.width) / 2, y0 = (height - p.height) / 2;
    if (!inside(which, x, y)) return kWhite;
    return support::shownColour(p, x - x0, y - y0);
  }
  // The rounded average, halves up, of block (bx, by) of side `side`.
  Rgb average(int which, int side, int bx, int by) const {
    long sum[3] = {0, 0, 0}, n = 0;
    for (int y = by * side; y < std::min((by + 1) * side, height); ++y) {
      for (int x = bx * side; x < std::min((bx + 1) * side, width); ++x) {
        const Rgb v = at(which, x, y);
        sum[0] += v.r;
        sum[1] += v.g;
        sum[2] += v.b;
        ++n;
      }
    }
    auto round = [n](long s) { return static_cast<int>((2 * s + n) / (2 * n)); };
    return {round(sum[0]), round(sum[1]), round(sum[2])};
  }
  // Per channel, |a − b| of the two pictures at canvas pixel (x, y).
  Rgb difference(int x, int y) const {
    const Rgb a = at(0, x, y), b = at(1, x, y);
    return {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)};
  }
  // Per channel, the largest |a − b| in block (bx, by) of side `side`.
  Rgb largestDifference(int side, int bx, int by) const {
    Rgb most{0, 0, 0};
    for (int y = by * side; y < std::min((by + 1) * side, height); ++y) {
      for (int x = bx * side; x < std::min((bx + 1) * side, width); ++x) {
        const Rgb d = difference(x, y);
        most = {std::max(most.r, d.r), std::max(most.g, d.g), std::max(most.b, d.b)};
      }
    }
    return most;
  }
};

// The canvas's differences line at threshold `t`, from the pictures' own
// pixels: a pixel differs when one of its channels' |a − b| exceeds t.
std::string differencesLine(const Canvas& c, int t = 0) {
  return support::differencesLine(c.width, c.height, t,
                                  [&](int x, int y) { return c.difference(x, y); });
}

enum class Mode { kFade, kSwipe, kDifference };

struct Look {
  Mode mode = Mode::kFade;
  float t = 0;
  int factor = 1;
};

Rgb shade(const Look& look, Rgb a, Rgb b, bool secondSide) {
  switch (look.mode) {
    case Mode::kFade: {
      auto f = [&](int x, int y) {
        return static_cast<int>(blendByteInDouble(look.t, static_cast<unsigned char>(x),
                                                  static_cast<unsigned char>(y)));
      };
      return {f(a.r, b.r), f(a.g, b.g), f(a.b, b.b)};
    }
    case Mode::kSwipe:
      return secondSide ? b : a;
    case Mode::kDifference: {
      auto d = [&](int x, int y) { return std::min(255, std::abs(x - y) * look.factor); };
      return {d(a.r, b.r), d(a.g, b.g), d(a.b, b.b)};
    }
  }
  return a;
}

// An exact view: 2^n screen pixels per canvas pixel (n may be negative), the
// canvas's corner at (left, top) of the area.
struct Placement {
  int n = 0;
  int left = 0, top = 0;
};

// What area pixel (x, y) shows.
Rgb expected(const Canvas& c, const Placement& p, const Look& look, int x, int y) {
  const int side = p.n < 0 ? 1 << -p.n : 1;  // canvas pixels a level pixel covers
  const int per = p.n > 0 ? 1 << p.n : 1;    // screen pixels a level pixel covers
  const int bx = static_cast<int>(std::floor((x - p.left) / static_cast<double>(per)));
  const int by = static_cast<int>(std::floor((y - p.top) / static_cast<double>(per)));
  const int bw = (c.width + side - 1) / side, bh = (c.height + side - 1) / side;
  if (bx < 0 || by < 0 || bx >= bw || by >= bh) return kGrey;
  const int split = static_cast<int>(std::floor(static_cast<double>(look.t) * c.width));
  const bool second = (bx + 0.5) * side < split;
  if (side == 1) return shade(look, c.at(0, bx, by), c.at(1, bx, by), second);
  // The difference shows the block's largest |a − b|, so that a single
  // changed pixel shows at any zoom; the other looks show its averages.
  if (look.mode == Mode::kDifference) {
    return shade(look, c.largestDifference(side, bx, by), Rgb{0, 0, 0}, second);
  }
  return shade(look, c.average(0, side, bx, by), c.average(1, side, bx, by), second);
}

std::string show(Rgb c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(%d,%d,%d)", c.r, c.g, c.b);
  return buf;
}

std::string differenceLine(int factor) { return "mode difference " + std::to_string(factor); }

// The input every check of traces sends last: a round trip through another
// mode, back to the one the program is in (fade by way of swipe, the others
// by way of fade). Each key traces one known line at once, in the order the
// keys come, and the program ends as it was: mode, factor, t, view, pointer
// and title (TheSentinelTracesTwoLinesAndChangesNothing shows it). X hands
// the program its input in order, so a stray line from the input before
// shows up before the sentinel's. Its keys go one at a time, each after the
// line of the one before: a stray traced with the next frame (a zoom line)
// is printed before the second key is read.
struct SentinelKey {
  KeySym sym;
  std::string line;
};

SentinelKey keyFor(const std::string& modeLine) {
  if (modeLine == "mode fade") return {XK_f, modeLine};
  if (modeLine == "mode swipe") return {XK_s, modeLine};
  return {XK_d, modeLine};
}

std::vector<SentinelKey> sentinelFor(const std::string& modeLine) {
  const std::string away = modeLine == "mode fade" ? "mode swipe" : "mode fade";
  return {keyFor(away), keyFor(modeLine)};
}

class Compare : public testing::Test {
 protected:
  // The test's screen ("WIDTHxHEIGHTxDEPTH").
  virtual std::string screenSize() const { return support::kScreen; }

  void SetUp() override {
    ASSERT_EQ(harness_.setUp("FADEWELL_BIN", screenSize()), "");
    fs::create_directory(path("tmp"));
  }

  void TearDown() override { support::expectCleanEnd(program_, screen_, title_, path("tmp")); }

  std::string path(const std::string& name) const { return harness_.path(name); }

  // Writes the two test pictures as first.png and second.png (8-bit RGB,
  // through libvips, which the test binary links already).
  void writePair(int w1, int h1, int w2, int h2) {
    canvas_.pictures[0] = support::pattern(w1, h1, 5);
    canvas_.pictures[1] = support::pattern(w2, h2, 140);
    canvas_.width = std::max(w1, w2);
    canvas_.height = std::max(h1, h2);
    ASSERT_EQ(support::saveVips(path("first.png"), canvas_.pictures[0], "pngsave"), "");
    ASSERT_EQ(support::saveVips(path("second.png"), canvas_.pictures[1], "pngsave"), "");
  }

  std::vector<std::string> args(std::vector<std::string> rest) const {
    rest.insert(rest.begin(), bin_);
    return rest;
  }

  std::vector<std::string> env() const { return {"TMPDIR=" + dir_ + "/tmp"}; }

  void run(const std::vector<std::string>& arguments) {
    ASSERT_TRUE(program_.start(arguments, dir_, env())) << "cannot start " << bin_;
  }

  // Starts the program on first.png and second.png, with `after` after
  // them and `before` before, and waits for its first frame, which traces
  // the first line, and the differences line after it.
  void open(const Lines& after = {}, const Lines& before = {}) {
    title_ = "first.png \xC2\xB7 second.png" + kDash + "Fadewell" + sizesPart();
    ASSERT_TRUE(screen_.gone(title_.c_str(), kDeadline)) << "another such window is open";
    Lines all = before;
    all.push_back("first.png");
    all.push_back("second.png");
    all.insert(all.end(), after.begin(), after.end());
    ASSERT_EQ(support::launch(program_, screen_, args(all), dir_, env(), title_.c_str()), "");
    ASSERT_TRUE(program_.waitOutCount(2, kStartup)) << program_.outText() << program_.errText();
  }

  // The same, without options, expecting the first frame at `zoom`.
  void launch(double zoom = 1) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(program_.out()[0].text, zoomLine(zoom)) << program_.outText() << program_.errText();
    ASSERT_EQ(program_.out()[1].text.rfind("differences ", 0), 0u) << program_.outText();
  }

  size_t mark() const { return program_.out().size(); }

  // Waits for `text` among the lines from `from` on: "", else why not.
  std::string waitLine(const std::string& text, size_t from) const {
    return support::awaitLine(program_, from, text);
  }

  // Waits until the lines from `from` on begin with `lines`: "", else why
  // not, at once when another line comes in the place of one of them.
  std::string waitLines(const Lines& lines, size_t from) const {
    return support::awaitLines(program_, from, lines);
  }

  Lines since(size_t from) const { return support::since(program_, from); }

  // `lines` with the sentinel's after them. The program's mode is the one
  // the last mode line in `lines` (or before) names.
  Lines withSentinel(Lines lines) {
    for (const std::string& l : lines) {
      if (l.compare(0, 5, "mode ") == 0) modeLine_ = l;
    }
    for (const SentinelKey& k : sentinelFor(modeLine_)) lines.push_back(k.line);
    return lines;
  }

  // Sends the sentinel with the pointer where it is (over the window), each
  // key's line to come next; a fatal failure when another comes.
  void sendSentinel() {
    for (const SentinelKey& k : sentinelFor(modeLine_)) {
      const size_t n = mark();
      ASSERT_TRUE(screen_.typeKey(k.sym));
      ASSERT_EQ(waitLines({k.line}, n), "") << "the sentinel";
    }
  }

  // Sends the sentinel and returns every line from `from` on once the
  // sentinel's have come.
  Lines throughSentinel(size_t from) {
    sendSentinel();
    return since(from);
  }

  // Waits for `lines` after `from`, then expects exactly `lines` up to the
  // sentinel's.
  void expectLines(size_t from, const Lines& lines, const std::string& what) {
    ASSERT_EQ(waitLines(lines, from), "") << what;
    const Lines want = withSentinel(lines);
    EXPECT_EQ(throughSentinel(from), want) << what;
  }

  // Taps `sym` with the pointer at window (x, y) and expects exactly `lines`.
  void key(KeySym sym, int x, int y, const Lines& lines) {
    screen_.move(x, y);
    const size_t from = mark();
    ASSERT_TRUE(screen_.typeKey(sym)) << XKeysymToString(sym);
    ASSERT_NO_FATAL_FAILURE(expectLines(from, lines, XKeysymToString(sym)));
  }

  // A click with button 1 at window (x, y) that traces exactly `lines`.
  void click(int x, int y, const Lines& lines) {
    screen_.move(x, y);
    const size_t from = mark();
    screen_.button(true);
    screen_.button(false);
    ASSERT_NO_FATAL_FAILURE(expectLines(from, lines, "click"));
  }

  // One wheel step at window (x, y): in (up) or out, to `zoom`, the one line.
  void wheel(int x, int y, bool in, double zoom) {
    screen_.move(x, y);
    const size_t from = mark();
    const unsigned button = in ? 4 : 5;
    XTestFakeButtonEvent(screen_.display(), button, True, 0);
    XTestFakeButtonEvent(screen_.display(), button, False, 0);
    XSync(screen_.display(), False);
    ASSERT_NO_FATAL_FAILURE(expectLines(from, {zoomLine(zoom)}, "wheel"));
  }

  // A drag with button 1 from (x, y) by (dx, dy), in steps; it traces
  // nothing.
  void drag(int x, int y, int dx, int dy) {
    screen_.move(x, y);
    const size_t from = mark();
    screen_.button(true);
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) screen_.move(x + dx * i / kSteps, y + dy * i / kSteps);
    screen_.button(false);
    ASSERT_NO_FATAL_FAILURE(expectLines(from, {}, "drag"));
  }

  std::string windowName() {
    char* name = nullptr;
    std::string s;
    if (XFetchName(screen_.display(), screen_.window(), &name) && name != nullptr) {
      s = name;
      XFree(name);
    }
    return s;
  }

  std::string netName() const { return support::netName(screen_); }

  // Waits until the window's names read `title`: _NET_WM_NAME in UTF-8,
  // WM_NAME in Latin-1 (`latin1`; by default the characters the program's
  // own titles use, turned as it must turn them).
  void expectTitle(const std::string& title, std::string latin1 = "") {
    if (latin1.empty()) latin1 = inLatin1(title);
    std::string got;
    support::eventually(
        [&] {
          got = netName();
          return got == title && windowName() == latin1;
        },
        kDeadline);
    EXPECT_EQ(got, title);
    EXPECT_EQ(windowName(), latin1);
  }

  // Picture `which`'s value at canvas pixel (cx, cy) as the readout shows
  // it: "outside" in the white around it.
  std::string value(int which, int cx, int cy) const {
    return canvas_.inside(which, cx, cy) ? hex(canvas_.at(which, cx, cy)) : "outside";
  }
  std::string place(int cx, int cy) const {
    return "(" + std::to_string(cx) + ", " + std::to_string(cy) + ")";
  }

  // The title's end with the pointer over canvas pixel (cx, cy).
  std::string readoutPart(int cx, int cy) const {
    return kDash + place(cx, cy) + " " + value(0, cx, cy) + " / " + value(1, cx, cy);
  }
  std::string readout(int cx, int cy) const { return title_ + readoutPart(cx, cy); }

  // The sizes' part of the title, when they differ.
  std::string sizesPart() const {
    const std::string s = sizes();
    return s.empty() ? "" : kDash + s;
  }
  std::string sizes() const {
    const support::Image* p = canvas_.pictures;
    return support::sizesText(p[0].width, p[0].height, p[1].width, p[1].height);
  }

  // "" once the picture area shows `p` and `look` exactly, else the first
  // differences.
  std::string areaDiff(const Placement& p, const Look& look) {
    xwin::Pixels px;
    if (!screen_.grab(px)) return "cannot read the window";
    long bad = 0;
    std::string first;
    for (int y = 0; y + kStrip + kBar < px.height; ++y) {
      for (int x = 0; x < px.width; ++x) {
        const unsigned char* got = px.at(x, y + kStrip);
        const Rgb want = expected(canvas_, p, look, x, y);
        if (got[0] != want.r || got[1] != want.g || got[2] != want.b) {
          if (bad++ == 0) {
            first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                    show({got[0], got[1], got[2]}) + ", expected " + show(want);
          }
        }
      }
    }
    return bad == 0 ? "" : std::to_string(bad) + " pixels differ; first " + first;
  }

  void expectArea(const Placement& p, const Look& look) {
    std::string diff;
    support::eventually(
        [&] {
          diff = areaDiff(p, look);
          return diff.empty();
        },
        kDeadline);
    ASSERT_EQ(diff, "") << program_.outText() << program_.errText();
  }

  void expectSize(int width, int height) {
    int w = 0, h = 0;
    EXPECT_TRUE(support::eventually([&] { return screen_.size(w, h) && w == width && h == height; },
                                    kDeadline));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
  }

  support::Harness harness_;
  support::Screen& screen_ = harness_.screen;
  const std::string& bin_ = harness_.bin;
  const std::string& dir_ = harness_.dir;
  std::string title_;
  support::Program program_;
  Canvas canvas_;
  std::string modeLine_ = "mode fade";  // the mode the program is in, as it traces it
};

// A pointer row inside the slider, and a column right of its knob at
// fraction 0 (a press there pages).
constexpr int kSliderY = 10;
constexpr int kBesideKnob = 120;

// ---------------------------------------------------------------- modes

// Every mode, zoomed in and paged, over the picture and over the slider:
// the sentinel traces its two lines and leaves the picture, the title and
// what the input after it does as they were. The frame after a wheel step
// is drawn after the sentinel's keys were handled.
PIXEL_TEST_F(Compare, TheSentinelTracesTwoLinesAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  // Nothing is traced before the first input but the first frame's zoom
  // and the differences.
  screen_.move(50, kStrip + 40);
  ASSERT_EQ(throughSentinel(0),
            (Lines{zoomLine(1), differencesLine(canvas_), "mode swipe", "mode fade"}));
  ASSERT_NO_FATAL_FAILURE(wheel(50, kStrip + 40, true, 2));
  ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, kBesideKnob, kSliderY, {sliderLine(fraction(6, kSpan))}));
  const float t = fraction(6, kSpan);
  // Zoomed around (50, 40), which stays under the pointer.
  const Placement atTwo{1, -50, -40}, atFour{2, -150, -120};
  struct Phase {
    KeySym sym;  // into the mode, with the pointer over the picture
    std::string line;
    Look look;
    std::string titleTail;  // between the names and the readout
  };
  const Phase phases[] = {
      {XK_f, "", {Mode::kFade, t, 1}, ""},
      {XK_s, "mode swipe", {Mode::kSwipe, t, 1}, ""},
      {XK_d, differenceLine(1), {Mode::kDifference, t, 1}, kDash + "difference \xC3\x97" + "1"},
      {XK_plus, differenceLine(2), {Mode::kDifference, t, 2}, kDash + "difference \xC3\x97" + "2"},
  };
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.line);
    screen_.move(50, kStrip + 40);
    size_t from = mark();
    ASSERT_TRUE(screen_.typeKey(p.sym));
    if (!p.line.empty()) {
      ASSERT_EQ(waitLines({p.line}, from), "");
    }
    const std::string shown = title_ + p.titleTail + readoutPart(50, 40);
    ASSERT_NO_FATAL_FAILURE(expectArea(atTwo, p.look));
    expectTitle(shown);
    // Over the picture, then over the slider.
    Lines want = p.line.empty() ? Lines{} : Lines{p.line};
    want = withSentinel(want);
    ASSERT_EQ(throughSentinel(from), want);
    screen_.move(kBesideKnob, kSliderY);
    expectTitle(title_ + p.titleTail);
    from = mark();
    want = withSentinel({});
    ASSERT_EQ(throughSentinel(from), want);
    ASSERT_NO_FATAL_FAILURE(wheel(50, kStrip + 40, true, 4));
    ASSERT_NO_FATAL_FAILURE(expectArea(atFour, p.look));
    expectTitle(shown);
    ASSERT_NO_FATAL_FAILURE(wheel(50, kStrip + 40, false, 2));
    ASSERT_NO_FATAL_FAILURE(expectArea(atTwo, p.look));
  }
  // The knob and the factor are where they were: the next page and factor
  // go on from them.
  ASSERT_NO_FATAL_FAILURE(
      key(XK_Page_Up, kBesideKnob, kSliderY, {sliderLine(fraction(12, kSpan))}));
  ASSERT_NO_FATAL_FAILURE(key(XK_plus, 50, kStrip + 40, {differenceLine(4)}));
  ASSERT_NO_FATAL_FAILURE(wheel(50, kStrip + 40, true, 4));
  ASSERT_NO_FATAL_FAILURE(expectArea(atFour, Look{Mode::kDifference, fraction(12, kSpan), 4}));
  EXPECT_EQ(program_.errText(), "");
}

PIXEL_TEST_F(Compare, FadeIsTheViewersBlendAtBothEndsAndInBetween) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  expectSize(kCanvasW, kCanvasH + kStrip + kBar);
  // The strip is laid out at the window's first reshape, which may come
  // after its first frame.
  const std::vector<support::Rect> strip{{10, 0, kCanvasW - 20, kStrip}};
  std::vector<support::Rect> kids;
  support::eventually([&] { return support::children(screen_, kids) && kids == strip; }, kDeadline,
                      Ms(20));
  ASSERT_EQ(kids, strip);
  Look look;
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));

  ASSERT_NO_FATAL_FAILURE(key(XK_End, kBesideKnob, kSliderY, {sliderLine(1)}));
  look.t = 1;
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));

  ASSERT_NO_FATAL_FAILURE(key(XK_Home, kBesideKnob, kSliderY, {sliderLine(0)}));
  look.t = fraction(6, kSpan);
  ASSERT_NO_FATAL_FAILURE(click(kBesideKnob, kSliderY, {sliderLine(look.t)}));
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  EXPECT_EQ(program_.errText(), "");
}

PIXEL_TEST_F(Compare, SwipeSplitsAtTheSlidersShareOfTheCanvasWidth) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(key(XK_s, 60, 60, {"mode swipe"}));
  Look look{Mode::kSwipe, 0, 1};
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  // One page: 6/102 of 171 columns, the split after column 9; then 95/102,
  // after column 158.
  look.t = fraction(6, kSpan);
  ASSERT_NO_FATAL_FAILURE(click(kBesideKnob, kSliderY, {sliderLine(look.t)}));
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  ASSERT_NO_FATAL_FAILURE(key(XK_End, kBesideKnob, kSliderY, {sliderLine(1)}));
  // A page down from the end: 125 − 6.04, truncated, leaves offset 95.
  ASSERT_NO_FATAL_FAILURE(
      key(XK_Page_Down, kBesideKnob, kSliderY, {sliderLine(fraction(95, kSpan))}));
  look.t = fraction(95, kSpan);
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  // Tab flips to the far end and stays a swipe: the first picture alone.
  ASSERT_NO_FATAL_FAILURE(key(XK_Tab, 60, 60, {"flip first"}));
  look.t = 0;
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
}

PIXEL_TEST_F(Compare, DifferenceIsScaledAndSaturatedAndTabReturnsToFade) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(key(XK_plus, 60, 60, {}));  // no factor outside difference
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 60, 60, {differenceLine(1)}));
  // The factor's ends: 1 is the least, over the picture and over the slider.
  ASSERT_NO_FATAL_FAILURE(key(XK_minus, 60, 60, {}));
  ASSERT_NO_FATAL_FAILURE(key(XK_minus, kBesideKnob, kSliderY, {}));
  Look look{Mode::kDifference, 0, 1};
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  screen_.park();
  expectTitle(title_ + kDash + "difference \xC3\x97" + "1");
  for (int factor : {2, 4, 8, 16}) {
    ASSERT_NO_FATAL_FAILURE(key(XK_plus, kBesideKnob, kSliderY, {differenceLine(factor)}));
  }
  // 16 is the most, by either key.
  ASSERT_NO_FATAL_FAILURE(key(XK_equal, 60, 60, {}));
  ASSERT_NO_FATAL_FAILURE(key(XK_plus, 60, 60, {}));
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 60, 60, {}));
  look.factor = 16;
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  ASSERT_NO_FATAL_FAILURE(key(XK_minus, 60, 60, {differenceLine(8)}));
  ASSERT_NO_FATAL_FAILURE(key(XK_equal, 60, 60, {differenceLine(16)}));
  screen_.park();
  expectTitle(title_ + kDash + "difference \xC3\x97" + "16");
  ASSERT_NO_FATAL_FAILURE(key(XK_Tab, 60, 60, {"mode fade", "flip second"}));
  look = Look{Mode::kFade, 1, 1};
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  // Tab took the knob to the end with t: a pixel left of it is a pixel
  // below the end.
  ASSERT_NO_FATAL_FAILURE(key(XK_Left, kBesideKnob, kSliderY, {sliderLine(fraction(101, kSpan))}));
  look.t = fraction(101, kSpan);
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  ASSERT_NO_FATAL_FAILURE(key(XK_Tab, kBesideKnob, kSliderY, {"flip first"}));
  look.t = 0;
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  ASSERT_NO_FATAL_FAILURE(key(XK_Right, kBesideKnob, kSliderY, {sliderLine(fraction(1, kSpan))}));
  ASSERT_NO_FATAL_FAILURE(key(XK_f, 60, 60, {}));
  // Back in difference the factor is kept.
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 60, 60, {differenceLine(16)}));
}

// ---------------------------------------------------------------- zoom and pan

PIXEL_TEST_F(Compare, WheelZoomsInAroundThePointerInExactSquares) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  screen_.move(50, kStrip + 40);
  expectTitle(readout(50, 40));
  ASSERT_NO_FATAL_FAILURE(wheel(50, kStrip + 40, true, 2));
  expectTitle(readout(50, 40));
  // (50, 40) keeps its pixel: 2 · 50 − 50 = 50.
  ASSERT_NO_FATAL_FAILURE(expectArea({1, -50, -40}, Look{}));
  ASSERT_NO_FATAL_FAILURE(wheel(50, kStrip + 40, true, 4));
  ASSERT_NO_FATAL_FAILURE(expectArea({2, -150, -120}, Look{}));
  expectTitle(readout(50, 40));
  // 1 is 100 % around the pointer: the pixel under it stays.
  ASSERT_NO_FATAL_FAILURE(key(XK_1, 50, kStrip + 40, {zoomLine(1)}));
  ASSERT_NO_FATAL_FAILURE(expectArea({}, Look{}));
}

// At a zoom between two exact ones, 1 keeps the canvas pixel whose centre
// is under the pointer there: in a 120 × 120 window (an area of 120 × 80)
// fitted at 80/122 the canvas's corner lands where that pixel stays under
// the pointer.
struct Pointed {
  const char* name;
  int x, y;       // the area point
  int cx, cy;     // the canvas pixel it shows fitted
  Placement one;  // the view at 100 % with (cx, cy) still there
};

void PrintTo(const Pointed& c, std::ostream* os) { *os << c.name; }

class KeyOne : public Compare, public testing::WithParamInterface<Pointed> {};

PIXEL_TEST_P(KeyOne, KeepsThePointedCanvasPixelFromAFittedZoom) {
  const Pointed& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(screen_.resize(120, 100 + kBar));
  ASSERT_NO_FATAL_FAILURE(expectArea({0, -25, -21}, Look{}));
  ASSERT_NO_FATAL_FAILURE(key(XK_0, c.x, kStrip + c.y, {zoomLine(80.0 / 122)}));
  expectTitle(readout(c.cx, c.cy));
  ASSERT_NO_FATAL_FAILURE(key(XK_1, c.x, kStrip + c.y, {zoomLine(1)}));
  ASSERT_NO_FATAL_FAILURE(expectArea(c.one, Look{}));
  expectTitle(readout(c.cx, c.cy));
}

INSTANTIATE_TEST_SUITE_P(
    Points, KeyOne,
    testing::Values(Pointed{"NearTheLeft", 10, 40, 10, 61, {0, 0, -21}},
                    Pointed{"NearTheBottomRight", 100, 70, 147, 107, {0, -47, -37}}),
    [](const testing::TestParamInfo<Pointed>& i) { return std::string(i.param.name); });

// Zoomed out, each pixel shows the block it covers, also where the
// canvas's edge cuts a block: fade and swipe its rounded averages, the
// difference its largest |a − b| per channel; 0 fits the canvas again.
PIXEL_TEST_F(Compare, WheelOutShowsAreaAveragesAndZeroFits) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(wheel(85, kStrip + 60, false, 0.5));
  // 85.5 × 61 centred in 171 × 122: at (42.75, 30.5), rounded.
  ASSERT_NO_FATAL_FAILURE(expectArea({-1, 43, 31}, Look{}));
  ASSERT_NO_FATAL_FAILURE(key(XK_s, 85, kStrip + 60, {"mode swipe"}));
  ASSERT_NO_FATAL_FAILURE(expectArea({-1, 43, 31}, Look{Mode::kSwipe, 0, 1}));
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 85, kStrip + 60, {differenceLine(1)}));
  ASSERT_NO_FATAL_FAILURE(expectArea({-1, 43, 31}, Look{Mode::kDifference, 0, 1}));
  ASSERT_NO_FATAL_FAILURE(key(XK_plus, 85, kStrip + 60, {differenceLine(2)}));
  ASSERT_NO_FATAL_FAILURE(wheel(85, kStrip + 60, false, 0.25));
  ASSERT_NO_FATAL_FAILURE(expectArea({-2, 64, 46}, Look{Mode::kDifference, 0, 2}));
  // Outside the canvas there is no readout.
  screen_.move(5, kStrip + 5);
  expectTitle(title_ + kDash + "difference \xC3\x97" + "2");
  ASSERT_NO_FATAL_FAILURE(key(XK_0, 5, kStrip + 5, {zoomLine(1)}));
  ASSERT_NO_FATAL_FAILURE(expectArea({}, Look{Mode::kDifference, 0, 2}));
}

PIXEL_TEST_F(Compare, DragAndArrowsPanTheViewButNeverOffTheCanvas) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  // At 100 % the canvas fills the area: nothing to pan.
  ASSERT_NO_FATAL_FAILURE(drag(100, kStrip + 60, -30, -15));
  ASSERT_NO_FATAL_FAILURE(expectArea({}, Look{}));
  ASSERT_NO_FATAL_FAILURE(wheel(50, kStrip + 40, true, 2));
  ASSERT_NO_FATAL_FAILURE(drag(100, kStrip + 60, -30, -15));
  ASSERT_NO_FATAL_FAILURE(expectArea({1, -80, -55}, Look{}));
  // The arrows over the picture pan and trace nothing.
  screen_.move(100, kStrip + 60);
  const size_t from = mark();
  ASSERT_TRUE(screen_.typeKey(XK_Left));
  ASSERT_TRUE(screen_.typeKey(XK_Up));
  ASSERT_TRUE(screen_.typeKey(XK_Up));
  ASSERT_NO_FATAL_FAILURE(expectLines(from, {}, "arrows"));
  ASSERT_NO_FATAL_FAILURE(expectArea({1, -48, 9}, Look{}));
  // Over the slider the arrows are the slider's.
  ASSERT_NO_FATAL_FAILURE(key(XK_Right, kBesideKnob, kSliderY, {sliderLine(fraction(1, kSpan))}));
  ASSERT_NO_FATAL_FAILURE(expectArea({1, -48, 9}, Look{Mode::kFade, fraction(1, kSpan), 1}));
  // Far past the corner: the area's centre (85.5, 61) stays on the canvas.
  ASSERT_NO_FATAL_FAILURE(drag(20, kStrip + 20, 140, 95));
  ASSERT_NO_FATAL_FAILURE(expectArea({1, 86, 61}, Look{Mode::kFade, fraction(1, kSpan), 1}));
}

// ---------------------------------------------------------------- title

// A name that is no UTF-8, or holds control characters, still makes a
// valid UTF-8 title: each byte that is no part of UTF-8 shows as U+FFFD,
// control characters are escaped as in the programs' messages. WM_NAME
// holds the title in Latin-1, '?' for what Latin-1 lacks.
PIXEL_TEST_F(Compare, TitleIsUtf8AndLatin1WhateverTheNames) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  // A Latin-1 byte, a character cut short, é and ж; a tab and DEL.
  const std::string first = "caf\xe9-\xe2\x82-\xc3\xa9-\xd0\xb6.png";
  const std::string second = "tab\tand\177del.png";
  fs::copy_file(path("first.png"), path(first));
  fs::copy_file(path("second.png"), path(second));
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  const std::string net = "caf" + bad + "-" + bad + bad + "-\xC3\xA9-\xD0\xB6.png \xC2\xB7 " +
                          "tab\\tand\\x7fdel.png" + kDash + "Fadewell" + sizesPart();
  const std::string latin1 =
      "caf?-?\?-\xE9-?.png \xB7 tab\\tand\\x7fdel.png - Fadewell - " + inLatin1(sizes());
  title_ = net;
  ASSERT_EQ(support::launch(program_, screen_, args({first, second}), dir_, env(), net.c_str()),
            "");
  ASSERT_TRUE(program_.waitOutCount(1, kStartup)) << program_.outText() << program_.errText();
  expectTitle(net, latin1);
  // The readout after them, "outside" in the second's white border.
  screen_.move(5, kStrip + 60);
  const std::string readout = "(5, 60) " + hex(canvas_.at(0, 5, 60)) + " / outside";
  expectTitle(net + kDash + readout, latin1 + " - " + readout);
  EXPECT_EQ(program_.errText(), "");
}

// ---------------------------------------------------------------- status bar

using support::kInk;
using support::kLight;  // the strip's ground beside the slider, and the bar's

bool same(const unsigned char* p, Rgb c) { return p[0] == c.r && p[1] == c.g && p[2] == c.b; }

std::string differenceText(int factor) { return "difference \xC3\x97" + std::to_string(factor); }

// The bar's text: the mode, how many pixels differ and the zoom, each in a
// column of 12 characters or followed by two spaces, then the readout.
std::string barColumns(const std::string& mode, const std::string& differ, const std::string& zoom,
                       const std::string& readout) {
  return support::column(mode) + support::column(differ) + support::column(zoom) + readout;
}

class StatusBar : public Compare {
 protected:
  // Waits until the bar reads `text`.
  void expectBar(const std::string& text) { support::expectBar(screen_, book_, text); }

  // The bar's readout at canvas pixel (cx, cy).
  std::string readout(int cx, int cy) const {
    return place(cx, cy) + "  " + value(0, cx, cy) + "  " + value(1, cx, cy);
  }

  // The bar of the pictures on the canvas at threshold 0: "N differ", or
  // "identical" where no channel differs at all.
  std::string barText(const std::string& mode, const std::string& zoom,
                      const std::string& readout = "") const {
    long n = 0;
    for (int y = 0; y < canvas_.height; ++y) {
      for (int x = 0; x < canvas_.width; ++x) {
        const Rgb d = canvas_.difference(x, y);
        if (std::max({d.r, d.g, d.b}) > 0) ++n;
      }
    }
    const std::string sizes = this->sizes().empty() ? "" : this->sizes() + "  ";
    std::string count = std::to_string(n);
    if (n >= 1000) count.insert(count.size() - 3, ",");
    const std::string differ =
        count + " differ (" + support::shareText(n, long{canvas_.width} * canvas_.height) + ")";
    return barColumns(mode, n == 0 ? "identical" : differ, zoom, "") + sizes + readout;
  }

  support::GlyphBook book_;
};

// The bar, on the strip's light ground, reads the mode, how many pixels
// differ, the zoom and the readout and follows every change of them.
PIXEL_TEST_F(StatusBar, ShowsTheModeTheZoomAndTheReadout) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  // 171 columns hold 20 cells: the bar is cut in its second column, after
  // 8 characters of "N differ"; the 21st character would start in the last
  // 7 columns, and is left out whole.
  expectBar(barText("fade 0 %", "zoom 100 %"));
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 60, kStrip + 60, {differenceLine(1)}));
  expectBar(barText(differenceText(1), "zoom 100 %"));
  ASSERT_NO_FATAL_FAILURE(key(XK_f, 60, kStrip + 60, {"mode fade"}));
  expectBar(barText("fade 0 %", "zoom 100 %"));
  // The strip beside the slider (once the slider is laid out, maybe after
  // the first frame) shows the bar's ground.
  std::string strip;
  support::eventually(
      [&] {
        xwin::Pixels px;
        strip = screen_.grab(px) ? "" : "cannot read the window";
        for (int y = 0; strip.empty() && y < kStrip; ++y) {
          for (int x : {0, 9, px.width - 10, px.width - 1}) {
            if (!same(px.at(x, y), kLight)) {
              strip = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                      show({px.at(x, y)[0], px.at(x, y)[1], px.at(x, y)[2]});
            }
          }
        }
        return strip.empty();
      },
      kDeadline);
  EXPECT_EQ(strip, "");
  // Wide enough for all of it, the canvas from x = 155.
  constexpr int kLeft = 155;
  ASSERT_TRUE(screen_.resize(480, kCanvasH + kStrip + kBar));
  ASSERT_NO_FATAL_FAILURE(expectArea({0, kLeft, 0}, Look{}));
  expectBar(barText("fade 0 %", "zoom 100 %"));
  // (The readout at each kind of point, and the wheel's zooms down to
  // 1/64: the model test's.)
  // The modes, the slider's fraction as a whole percentage, the factor.
  ASSERT_NO_FATAL_FAILURE(key(XK_End, kBesideKnob, kSliderY, {sliderLine(1)}));
  expectBar(barText("fade 100 %", "zoom 100 %"));
  ASSERT_NO_FATAL_FAILURE(key(XK_s, 100, kStrip + 60, {"mode swipe"}));
  expectBar(barText("swipe 100 %", "zoom 100 %"));
  ASSERT_NO_FATAL_FAILURE(key(XK_Tab, 100, kStrip + 60, {"flip first"}));
  expectBar(barText("swipe 0 %", "zoom 100 %"));
  // Pages of the 460-pixel slider: 18 of its travel of 411, 4.4 %, then
  // 36, 8.8 %: rounded.
  constexpr int kTravel = 480 - 20 - 49;
  ASSERT_NO_FATAL_FAILURE(
      key(XK_Page_Up, kBesideKnob, kSliderY, {sliderLine(fraction(18, kTravel))}));
  expectBar(barText("swipe 4 %", "zoom 100 %"));
  const float paging = fraction(36, kTravel);
  ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, kBesideKnob, kSliderY, {sliderLine(paging)}));
  const std::string paged = "9 %";
  expectBar(barText("swipe " + paged, "zoom 100 %"));
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 100, kStrip + 60, {differenceLine(1)}));
  expectBar(barText(differenceText(1), "zoom 100 %"));
  for (int factor : {2, 4, 8, 16}) {
    ASSERT_NO_FATAL_FAILURE(key(XK_plus, 100, kStrip + 60, {differenceLine(factor)}));
  }
  expectBar(barText(differenceText(16), "zoom 100 %"));
  ASSERT_NO_FATAL_FAILURE(key(XK_f, 100, kStrip + 60, {"mode fade"}));
  expectBar(barText("fade " + paged, "zoom 100 %"));
  // Zoomed in at canvas pixel (85, 60): at 200 % the canvas, 342 wide, is
  // centred from x = 69, and its rows keep the pointer's, so that (85, 60)
  // covers window columns 239 and 240, rows 80 and 81. The bar changes
  // exactly when the readout does: not from (240, 80) to (239, 81), which
  // the sentinel shows handled, and then from there to (241, 81).
  ASSERT_NO_FATAL_FAILURE(wheel(kLeft + 85, kStrip + 60, true, 2));
  ASSERT_NO_FATAL_FAILURE(expectArea({1, 69, -60}, Look{Mode::kFade, paging, 1}));
  expectBar(barText("fade " + paged, "zoom 200 %", readout(85, 60)));
  screen_.move(239, kStrip + 61);
  ASSERT_NO_FATAL_FAILURE(expectLines(mark(), {}, "a move within the pixel"));
  expectBar(barText("fade " + paged, "zoom 200 %", readout(85, 60)));
  expectTitle(title_ + readoutPart(85, 60));
  screen_.move(241, kStrip + 61);
  expectBar(barText("fade " + paged, "zoom 200 %", readout(86, 60)));
  // Fitted: to a whole percentage, in an area of 480 × 80 at 80/122.
  ASSERT_NO_FATAL_FAILURE(key(XK_0, 2, kStrip + 40, {zoomLine(1)}));
  expectBar(barText("fade " + paged, "fit 100 %"));
  const size_t from = mark();
  ASSERT_TRUE(screen_.resize(480, 80 + kStrip + kBar));
  ASSERT_EQ(waitLine(zoomLine(80.0 / kCanvasH), from), "");
  expectBar(barText("fade " + paged, "fit 66 %"));
  // The wheel's zoom exactly, over the grey.
  ASSERT_NO_FATAL_FAILURE(wheel(2, kStrip + 40, false, 0.5));
  expectBar(barText("fade " + paged, "zoom 50 %"));
  EXPECT_EQ(program_.errText(), "");
}

// ---------------------------------------------------------------- help and quitting

// Where an input goes: the picture area, the slider, the bar.
enum class Over { kPicture, kSlider, kBar };

// How the help panel is called up, and the input after it, which hides it
// and does nothing else: a key, or a press of a button (1, or the wheel's
// 4 and 5).
struct HelpTurn {
  const char* what;
  KeySym show;
  Over showOver;
  KeySym hideKey;  // 0: press `hideButton` instead
  unsigned hideButton;
  Over hideOver;
};

class Help : public Compare {
 protected:
  static constexpr int kWidth = 520, kHeight = 300;  // an area of 520 × 260
  // The canvas's corner in it, and the pixels of the picture there.
  static constexpr int kLeft = (kWidth - kCanvasW + 1) / 2;
  static constexpr int kTop = (kHeight - kStrip - kBar - kCanvasH + 1) / 2;

  void at(Over over) {
    if (over == Over::kPicture) screen_.move(kLeft + 50, kStrip + kTop + 40);
    if (over == Over::kSlider) screen_.move(kBesideKnob, kSliderY);
    if (over == Over::kBar) screen_.move(kWidth / 2, kHeight - kBar / 2);
  }

  // "" once the area shows the help panel over the picture: a box with a
  // dark line around it, centred in the area, light inside with one band
  // of dark rows for each line of text (a heading and a line per key); the
  // picture around it as it was.
  std::string panelDiff() {
    xwin::Pixels px;
    if (!screen_.grab(px)) return "cannot read the window";
    const int areaHeight = px.height - kStrip - kBar;
    const int middle = kStrip + areaHeight / 2;
    int left = 0, right = px.width - 1, top = kStrip, bottom = kStrip + areaHeight - 1;
    while (left < right && !same(px.at(left, middle), kInk)) ++left;
    while (right > left && !same(px.at(right, middle), kInk)) --right;
    const int centre = (left + right) / 2;
    while (top < bottom && !same(px.at(centre, top), kInk)) ++top;
    while (bottom > top && !same(px.at(centre, bottom), kInk)) --bottom;
    if (right - left < 100 || bottom - top < 100) return "no panel";
    if (std::abs(left - (px.width - 1 - right)) > 1 ||
        std::abs(top - kStrip - (kStrip + areaHeight - 1 - bottom)) > 1) {
      return "the panel is not centred";
    }
    int bands = 0;
    bool inBand = false;
    for (int y = top; y <= bottom; ++y) {
      bool ink = false;
      for (int x = left; x <= right; ++x) {
        const unsigned char* p = px.at(x, y);
        const bool edge = x == left || x == right || y == top || y == bottom;
        if (edge ? !same(p, kInk) : !same(p, kLight) && !same(p, kInk)) {
          return "the panel shows " + show({p[0], p[1], p[2]}) + " at (" + std::to_string(x) +
                 ", " + std::to_string(y) + ")";
        }
        ink = ink || (!edge && same(p, kInk));
      }
      if (ink && !inBand) ++bands;
      inBand = ink;
    }
    const int lines = static_cast<int>(std::size(compare::kKeys)) + 1;
    if (bands != lines) {
      return std::to_string(bands) + " lines of text, not " + std::to_string(lines);
    }
    for (int y = kStrip; y < kStrip + areaHeight; ++y) {
      for (int x = 0; x < px.width; ++x) {
        if (x >= left && x <= right && y >= top && y <= bottom) continue;
        const unsigned char* p = px.at(x, y);
        const Rgb want = expected(canvas_, {0, kLeft, kTop}, Look{}, x, y - kStrip);
        if (!same(p, want)) return "around the panel the picture differs at " + std::to_string(x);
      }
    }
    return "";
  }
};

// ? and F1, over the picture, the slider or the bar, show the panel; the
// next key (q and Escape too), click or wheel step anywhere only hides it:
// the picture is as it was and nothing is traced.
PIXEL_TEST_F(Help, ListsTheKeysAndTheNextInputOnlyHidesIt) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(screen_.resize(kWidth, kHeight));
  ASSERT_NO_FATAL_FAILURE(expectArea({0, kLeft, kTop}, Look{}));
  const HelpTurn turns[] = {
      {"? over the picture, a mode key", XK_question, Over::kPicture, XK_d, 0, Over::kPicture},
      {"F1 over the slider, a click there", XK_F1, Over::kSlider, 0, 1, Over::kSlider},
      {"F1 over the picture, a wheel step in", XK_F1, Over::kPicture, 0, 4, Over::kPicture},
      {"? over the bar, q", XK_question, Over::kBar, XK_q, 0, Over::kBar},
      // Shift first, which is no key of its own here.
      {"? over the slider, Q over it", XK_question, Over::kSlider, XK_Q, 0, Over::kSlider},
      {"F1 over the bar, Escape over the picture", XK_F1, Over::kBar, XK_Escape, 0, Over::kPicture},
      {"? over the picture, a click there", XK_question, Over::kPicture, 0, 1, Over::kPicture},
  };
  for (const HelpTurn& turn : turns) {
    SCOPED_TRACE(turn.what);
    at(turn.showOver);
    const size_t from = mark();
    ASSERT_TRUE(screen_.typeKey(turn.show));
    std::string diff;
    support::eventually(
        [&] {
          diff = panelDiff();
          return diff.empty();
        },
        kDeadline);
    ASSERT_EQ(diff, "");
    // No sentinel yet: its first key would hide the panel.
    at(turn.hideOver);
    if (turn.hideKey != 0) {
      ASSERT_TRUE(screen_.typeKey(turn.hideKey));
    } else {
      XTestFakeButtonEvent(screen_.display(), turn.hideButton, True, 0);
      XTestFakeButtonEvent(screen_.display(), turn.hideButton, False, 0);
      XSync(screen_.display(), False);
    }
    ASSERT_NO_FATAL_FAILURE(expectArea({0, kLeft, kTop}, Look{}));
    ASSERT_NO_FATAL_FAILURE(expectLines(from, {}, "showing and hiding the panel"));
  }
  // The slider works again, from where it was.
  ASSERT_NO_FATAL_FAILURE(
      key(XK_Right, kBesideKnob, kSliderY, {sliderLine(fraction(1, kWidth - 20 - 49))}));
  EXPECT_EQ(program_.errText(), "");
}

struct Quitting {
  const char* name;
  KeySym sym;
  int x, y;  // the pointer
};

void PrintTo(const Quitting& c, std::ostream* os) { *os << c.name; }

class Quits : public Compare, public testing::WithParamInterface<Quitting> {};

// q, Q and Escape end the program with status 0, with the pointer over
// the picture, the slider or the bar.
TEST_P(Quits, WithStatusZero) {
  const Quitting& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  screen_.move(c.x, c.y);
  ASSERT_TRUE(screen_.typeKey(c.sym));
  int status = 0;
  ASSERT_TRUE(program_.waitExit(status, kDeadline)) << "the program kept running";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(program_.errText(), "");
  EXPECT_EQ(since(0), (Lines{zoomLine(1), differencesLine(canvas_)}));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Quits,
    testing::Values(Quitting{"QOverThePicture", XK_q, 60, kStrip + 60},
                    Quitting{"ShiftQOverTheSlider", XK_Q, kBesideKnob, kSliderY},
                    Quitting{"EscapeOverTheBar", XK_Escape, 60, kStrip + kCanvasH + kBar / 2},
                    Quitting{"EscapeOverTheSlider", XK_Escape, kBesideKnob, kSliderY}),
    [](const testing::TestParamInfo<Quitting>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- growing

// Whether process `pid` is stopped.
bool stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = all.rfind(')');
  return end != std::string::npos && all.size() > end + 2 && all[end + 2] == 'T';
}

// Where the window grows, the X server shows the window's background at
// once, before the program can draw: the area's grey, never white. The
// program is stopped meanwhile, so that what shows is the server's.
PIXEL_TEST_F(Compare, GrowingShowsGreyUntilTheNextFrame) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(expectArea({}, Look{}));
  ASSERT_EQ(kill(program_.pid(), SIGSTOP), 0);
  const bool halted = support::eventually([&] { return stopped(program_.pid()); }, kDeadline);
  std::string grown;
  if (halted && screen_.resize(300, 250)) {
    xwin::Pixels px;
    if (!screen_.grab(px) || px.width != 300 || px.height != 250) grown = "cannot read it grown";
    long bad = 0;
    for (int y = 0; grown.empty() && y < px.height; ++y) {
      for (int x = 0; x < px.width; ++x) {
        if (x < kCanvasW && y < kCanvasH + kStrip + kBar) continue;
        if (!same(px.at(x, y), kGrey) && bad++ == 0) {
          grown = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                  show({px.at(x, y)[0], px.at(x, y)[1], px.at(x, y)[2]});
        }
      }
    }
    if (bad > 1) grown += " and " + std::to_string(bad - 1) + " more pixels are not grey";
  }
  ASSERT_EQ(kill(program_.pid(), SIGCONT), 0);
  ASSERT_TRUE(halted) << "the program did not stop";
  EXPECT_EQ(grown, "");
  // Then the program draws: the canvas centred in an area of 300 × 210.
  ASSERT_NO_FATAL_FAILURE(expectArea({0, 65, 44}, Look{}));
}

// ---------------------------------------------------------------- resizing

PIXEL_TEST_F(Compare, ResizingCentresTheCanvasAndKeepsZoomOrFit) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  // Grey around, the canvas's white borders inside: (300 − 171) / 2,
  // rounded, and (180 − 122) / 2 in an area of 300 × 180.
  ASSERT_TRUE(screen_.resize(300, 200 + kBar));
  ASSERT_NO_FATAL_FAILURE(expectArea({0, 65, 29}, Look{}));
  // Smaller than the canvas: its point at the area's centre, (85, 61),
  // stays there.
  ASSERT_TRUE(screen_.resize(120, 100 + kBar));
  ASSERT_NO_FATAL_FAILURE(expectArea({0, -25, -21}, Look{}));
  // The zoom stayed, so nothing was traced since the first frame.
  screen_.move(60, 60);
  const Lines quiet = withSentinel({zoomLine(1), differencesLine(canvas_)});
  ASSERT_EQ(throughSentinel(0), quiet);
  ASSERT_NO_FATAL_FAILURE(key(XK_0, 60, 60, {zoomLine(80.0 / 122)}));
  const size_t from = mark();
  ASSERT_TRUE(screen_.resize(342, 264 + kBar));
  ASSERT_EQ(waitLine(zoomLine(2), from), "");
  ASSERT_NO_FATAL_FAILURE(expectArea({1, 0, 0}, Look{}));
}

// A canvas larger than the screen, or one whose window with its strip and
// its bar would be, opens fitted into a window on the screen (1280 × 1024).
struct Oversized {
  const char* name;
  int w1, h1, w2, h2;
  int width, height;  // the window
};

void PrintTo(const Oversized& c, std::ostream* os) { *os << c.name; }

class Oversize : public Compare, public testing::WithParamInterface<Oversized> {};

PIXEL_TEST_P(Oversize, OpensFittedOnTheScreen) {
  const Oversized& c = GetParam();
  Display* d = screen_.display();
  const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 1024);
  ASSERT_NO_FATAL_FAILURE(writePair(c.w1, c.h1, c.w2, c.h2));
  const double zoom = std::min(static_cast<double>(c.width) / canvas_.width,
                               static_cast<double>(c.height - kStrip - kBar) / canvas_.height);
  ASSERT_LT(zoom, 1);
  ASSERT_NO_FATAL_FAILURE(launch(zoom));
  expectSize(c.width, c.height);
  Window child = 0;
  int x = -1, y = -1;
  XTranslateCoordinates(d, screen_.window(), screen_.root(), 0, 0, &x, &y, &child);
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + c.width, width);
  EXPECT_LE(y + c.height, height);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Oversize,
    testing::Values(Oversized{"WiderAndTaller", 1280 + 37, 512, 640, 1024 + 11, 1280, 1024},
                    Oversized{"OnlyWider", 1280 + 37, 512, 640, 341, 1280, 512 + kStrip + kBar},
                    Oversized{"OnlyTaller", 640, 512, 426, 1024 + 11, 640, 1024},
                    Oversized{"TallerWithTheStrip", 640, 1024 - 10, 300, 200, 640, 1024},
                    // 994 + the strip fits, 994 + the strip + the bar does not.
                    Oversized{"TallerWithTheBar", 640, 1024 - 30, 300, 200, 640, 1024}),
    [](const testing::TestParamInfo<Oversized>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- bad input

struct BadInput {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  std::string line;               // all of standard error
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class Refused : public Compare, public testing::WithParamInterface<BadInput> {};

TEST_P(Refused, SaysWhyOnOneLineWithoutAWindow) {
  const BadInput& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(writePair(9, 7, 5, 11));
  fs::create_directory(path("folder"));
  ASSERT_EQ(support::writeBytes(path("empty.png"), ""), "");
  ASSERT_EQ(support::writeBytes(path("notes.txt"), "just some words\n"), "");
  ASSERT_EQ(support::writeBytes(path("old.bmp"), std::string("BM", 2) + std::string(60, '\0')), "");
  ASSERT_NO_FATAL_FAILURE(run(args(c.args)));
  int status = 0;
  ASSERT_TRUE(program_.waitExit(status, kStartup)) << "the program kept running";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(program_.errText(), c.line + "\n");
  EXPECT_EQ(program_.outText(), "");
}

const std::string kUsageLine = "usage: fadewell-compare FIRST SECOND [OPTION ...]";
const std::string kUsage = "fadewell-compare: " + kUsageLine;
const std::string kListed = " (fadewell-compare --help lists the options)";

INSTANTIATE_TEST_SUITE_P(
    Inputs, Refused,
    testing::Values(
        BadInput{
            "Missing", {"first.png", "gone.png"}, "fadewell-compare: \"gone.png\" does not exist"},
        BadInput{"Directory",
                 {"folder", "second.png"},
                 "fadewell-compare: \"folder\" is a directory, not a picture"},
        BadInput{"Empty",
                 {"first.png", "empty.png"},
                 "fadewell-compare: \"empty.png\" is empty, not a picture"},
        BadInput{"NoPicture",
                 {"notes.txt", "second.png"},
                 "fadewell-compare: \"notes.txt\" is no picture Fadewell reads (it reads " +
                     kFormats + ")"},
        BadInput{"RefusedFormat",
                 {"first.png", "old.bmp"},
                 "fadewell-compare: \"old.bmp\" is a BMP picture, which Fadewell does not read "
                 "(it reads " +
                     kFormats + ")"},
        BadInput{"BothBadFirstTold",
                 {"gone.png", "folder"},
                 "fadewell-compare: \"gone.png\" does not exist"},
        BadInput{"OnePicture", {"first.png"}, kUsage}, BadInput{"NoArguments", {}, kUsage},
        // A wrong argument, the first one if there are several, is named.
        BadInput{"LeftoverArgument",
                 {"first.png", "second.png", "--bigger"},
                 "fadewell-compare: \"--bigger\" is not an option (fadewell-compare --help lists "
                 "them)"},
        BadInput{"FirstWrongArgumentTold",
                 {"-x", "first.png", "-y", "second.png"},
                 "fadewell-compare: \"-x\" is not an option (fadewell-compare --help lists them)"},
        BadInput{"WrongArgumentEscaped",
                 {"first.png", "second.png", "-\n\x01"},
                 "fadewell-compare: \"-\\n\\x01\" is not an option (fadewell-compare --help lists "
                 "them)"},
        BadInput{"ThirdPicture",
                 {"first.png", "second.png", "third.png"},
                 "fadewell-compare: \"third.png\" is a third picture (fadewell-compare compares "
                 "two)"},
        BadInput{"OptionWithoutItsValue",
                 {"first.png", "second.png", "-display"},
                 "fadewell-compare: \"-display\" takes a value" + kListed},
        BadInput{
            "NoGeometry",
            {"first.png", "second.png", "-geometry", "800x"},
            "fadewell-compare: \"800x\" is not a window geometry such as 800x600+10+20" + kListed},
        BadInput{"GeometryWithTrailingJunk",
                 {"-geometry", "800x600+1+2junk", "first.png", "second.png"},
                 "fadewell-compare: \"800x600+1+2junk\" is not a window geometry such as "
                 "800x600+10+20" +
                     kListed},
        BadInput{
            "GeometryOfNoPixels",
            {"first.png", "second.png", "-geometry", "0x600"},
            "fadewell-compare: \"0x600\" asks for a window of 0 \xC3\x97 600 pixels (it may be "
            "1 to 16384 a side)"},
        // 2^32 + 5 does not wrap to 5.
        BadInput{"GeometryTooLarge",
                 {"first.png", "second.png", "-geometry", "4294967301x5"},
                 "fadewell-compare: \"4294967301x5\" asks for a window of over 16384 \xC3\x97 5 "
                 "pixels (it may be 1 to 16384 a side)"},
        BadInput{"GeometryBeyondX",
                 {"first.png", "second.png", "-geometry", "+40000-0"},
                 "fadewell-compare: \"+40000-0\" places the window farther than X can (at most "
                 "32767 pixels from an edge)"},
        BadInput{"NoDisplay",
                 {"first.png", "second.png", "-display", ":4093"},
                 "fadewell-compare: cannot open the display \":4093\""}),
    [](const testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

// No display, or one that draws no OpenGL (an 8-bit screen has no GLX):
// told in the program's one line before any picture is decoded.
TEST_F(Compare, ADisplayThatCannotDrawIsToldBeforeTheLoad) {
  ASSERT_NO_FATAL_FAILURE(writePair(9, 7, 5, 11));
  support::XServer noGl;
  ASSERT_EQ(noGl.start("640x480x8"), "");
  const struct {
    std::vector<std::string> env;
    std::string line;
  } cases[] = {
      {{"DISPLAY="}, "fadewell-compare: cannot open the display: DISPLAY is not set\n"},
      {{"DISPLAY=" + noGl.display()},
       "fadewell-compare: the display \"" + noGl.display() + "\" has no OpenGL (GLX)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> environment = env();
    environment.insert(environment.end(), c.env.begin(), c.env.end());
    const size_t told = program_.errText().size();  // by the case before
    ASSERT_TRUE(program_.start(args({"first.png", "second.png"}), dir_, environment));
    int status = 0;
    ASSERT_TRUE(program_.waitExit(status, kStartup)) << "the program kept running";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(program_.errText().substr(told), c.line);
    EXPECT_EQ(program_.outText(), "");
  }
}

// ---------------------------------------------------------------- the command line

// --help and --version print to standard output and end with status 0,
// with no display to open (DISPLAY empty) and whatever else the command
// line holds: they win.
struct Asked {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  bool help;                      // else --version
};

void PrintTo(const Asked& c, std::ostream* os) { *os << c.name; }

class Tells : public Compare, public testing::WithParamInterface<Asked> {};

// The line of `text` from `from` on that starts with `start`, or npos.
size_t lineStarting(const Lines& text, const std::string& start, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i].compare(0, start.size(), start) == 0) return i;
  }
  return std::string::npos;
}

TEST_P(Tells, OnStandardOutputWithoutADisplay) {
  const Asked& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(writePair(9, 7, 5, 11));
  std::vector<std::string> environment = env();
  environment.push_back("DISPLAY=");
  ASSERT_TRUE(program_.start(args(c.args), dir_, environment));
  int status = 0;
  ASSERT_TRUE(program_.waitExit(status, kStartup)) << "the program kept running";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(program_.errText(), "");
  const std::string out = program_.outText();
  if (!c.help) {
    EXPECT_EQ(out, "fadewell-compare " FADEWELL_VERSION "\n");
    return;
  }
  Lines text;
  for (const Line& l : program_.out()) text.push_back(l.text);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], kUsageLine);
  EXPECT_NE(out.find("It reads " + kFormats + "."), std::string::npos) << out;
  // Each option on a line of its own.
  for (const char* option : {"-display DISPLAY", "-geometry WxH+X+Y", "-iconic", "-direct",
                             "-indirect", "-sync", "-gldebug", "--help", "--version"}) {
    EXPECT_NE(out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
  }
  // Every key of the program's one table of them (the help panel's too),
  // in its order: the keys, spaces, what they do.
  size_t at = 0;
  for (const compare::KeyUse& k : compare::kKeys) {
    const std::string keys = "  " + std::string(k.keys) + "  ";
    at = lineStarting(text, keys, at);
    ASSERT_NE(at, std::string::npos) << "no line for " << k.keys << " after the one before:\n"
                                     << out;
    const std::string& line = text[at];
    const size_t does = line.find_first_not_of(' ', keys.size());
    EXPECT_EQ(does == std::string::npos ? "" : line.substr(does), k.does) << line;
    ++at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Tells,
    testing::Values(
        Asked{"Help", {"--help"}, true},
        Asked{"HelpWithPictures", {"first.png", "second.png", "--help"}, true},
        Asked{"HelpBeforeAWrongArgument", {"--help", "-foo", "a", "b", "c"}, true},
        Asked{"HelpAfterAWrongArgument", {"first.png", "-geometry", "0x0", "--help"}, true},
        Asked{"Version", {"--version"}, false},
        Asked{"VersionAfterOptions", {"-sync", "first.png", "--version"}, false}),
    [](const testing::TestParamInfo<Asked>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- the first window

// The window's place on the screen: its top-left corner in root
// coordinates.
bool rootPlace(support::Screen& screen, int& x, int& y) {
  xwin::ErrorTrap trap(screen.display());
  Window child = 0;
  return XTranslateCoordinates(screen.display(), screen.window(), screen.root(), 0, 0, &x, &y,
                               &child) &&
         trap.ok();
}

// -geometry, before or after the pictures, wins over the size and place
// the program computes; the canvas (171 × 122, a window of 171 × 162 at
// 100 %) is fitted when the picture area is smaller, else shown at 100 %.
// Without a window manager (a screen of 1280 × 1024) a window lands
// exactly where it asks to be.
struct Spot {
  int x, y, width, height;
};

struct Placed {
  const char* name;
  Lines options;
  bool first;   // the options before the pictures, else after them
  Spot window;  // on the screen
  double zoom;  // of its first frame
};

void PrintTo(const Placed& c, std::ostream* os) { *os << c.name; }

class Geometries : public Compare, public testing::WithParamInterface<Placed> {};

TEST_P(Geometries, SizeAndPlaceTheFirstWindow) {
  const Placed& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(c.first ? open({}, c.options) : open(c.options));
  EXPECT_EQ(program_.out()[0].text, zoomLine(c.zoom));
  const Spot& w = c.window;
  expectSize(w.width, w.height);
  int x = -1, y = -1;
  ASSERT_TRUE(rootPlace(screen_, x, y));
  EXPECT_EQ(x, w.x);
  EXPECT_EQ(y, w.y);
  // At 100 % in a larger area the canvas is centred in it, its white
  // borders on grey.
  if (c.zoom == 1) {
    const int areaHeight = w.height - kStrip - kBar;
    ASSERT_NO_FATAL_FAILURE(
        expectArea({0, (w.width - kCanvasW + 1) / 2, (areaHeight - kCanvasH + 1) / 2}, Look{}));
  }
}

constexpr int kFullHeight = kCanvasH + kStrip + kBar;  // the window for the canvas at 100 %

INSTANTIATE_TEST_SUITE_P(
    FirstWindow, Geometries,
    testing::Values(
        Placed{"SizeAndPlace", {"-geometry", "300x200+10+20"}, false, {10, 20, 300, 200}, 1},
        Placed{"PlaceOnly", {"-geometry", "+30+40"}, false, {30, 40, kCanvasW, kFullHeight}, 1},
        // Smaller than the canvas: fitted, by the area's height of 60.
        Placed{"SmallerThanTheCanvas",
               {"-geometry", "120x100"},
               false,
               {150, 150, 120, 100},
               60.0 / kCanvasH},
        Placed{"FromTheRightAndBottom",
               {"-geometry", "200x150-0-5"},
               false,
               {1280 - 200, 1024 - 5 - 150, 200, 150},
               110.0 / kCanvasH},
        // The last -geometry wins.
        Placed{"BeforeThePicturesAmongGlutsOptions",
               {"-geometry", "50x50+0+0", "-sync", "-geometry", "=300x200+10+20", "-gldebug"},
               true,
               {10, 20, 300, 200},
               1}),
    [](const testing::TestParamInfo<Placed>& i) { return std::string(i.param.name); });

// A name that starts with '-' is a picture if such a file is there, and
// any name is after "--": the program opens on them (its first frame
// traced, the differences in the same write).
TEST_F(Compare, PicturesMayStartWithADash) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  fs::copy_file(path("first.png"), path("-first.png"));
  fs::copy_file(path("second.png"), path("-sync"));
  ASSERT_TRUE(program_.start(args({"-first.png", "--", "-sync"}), dir_, env()));
  ASSERT_TRUE(program_.waitOutCount(2, kStartup)) << program_.outText() << program_.errText();
  EXPECT_EQ(program_.outText(), zoomLine(1) + "\n" + differencesLine(canvas_) + "\n");
  EXPECT_EQ(program_.errText(), "");
}

// ---------------------------------------------------------------- the desktop

void setItems(Display* d, Window w, const char* name, Atom type, const std::vector<long>& values) {
  XChangeProperty(d, w, XInternAtom(d, name, False), type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

// What the program opens its first window on, beside a 640 × 480 screen:
enum class Desk {
  // openbox, with a panel of the test's that keeps the left 40 columns and
  // the bottom 30 rows for itself: a work area of (40, 0, 600, 450), and
  // the frames of openbox's own theme;
  kOpenbox,
  // no window manager, but the root window's properties as one leaves
  // them: two desktops, the second current, its work area (100, 50, 400,
  // 300);
  kSecondDesktop,
  // no window manager, and a work area of no size left behind: the screen;
  kEmptyWorkArea,
  // a window manager's check window, naming frame requests as supported,
  // but nobody to answer them: the program waits for no answer long and
  // counts no frame.
  kSilent,
};

// The two pictures' sizes.
struct Pair {
  int w1, h1, w2, h2;
};
constexpr Pair kLarge{700, 300, 400, 500};
constexpr Pair kSmall{kW1, kH1, kW2, kH2};

// The frame's outer edges on the screen; -1: anywhere in the work area.
struct Edges {
  int left, top, right, bottom;
};
constexpr Edges kInside{-1, -1, -1, -1};

struct WindowRoom {
  const char* name;
  Desk desk;
  Pair pictures;
  Lines options;
  int width, height;  // the window; 0: the work area's less the frame's
  Edges frame;
};

void PrintTo(const WindowRoom& c, std::ostream* os) { *os << c.name; }

class Desktops : public Compare, public testing::WithParamInterface<WindowRoom> {
 protected:
  std::string screenSize() const override { return "640x480x24"; }

  void TearDown() override {
    Compare::TearDown();
    wm_.stop();
    if (listener_ != nullptr) XCloseDisplay(listener_);
  }

  Display* display() const { return screen_.display(); }
  Window root() const { return screen_.root(); }

  // Starts openbox, with a home of its own, and waits until it manages the
  // screen; then shows the panel and waits for openbox's work area.
  void startOpenbox() {
    const std::string home = path("home");
    fs::create_directory(home);
    ASSERT_TRUE(
        wm_.start({"openbox", "--sm-disable"}, dir_,
                  {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                   "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"}));
    const bool up = support::eventually(
        [&] {
          return !wm_.running() ||
                 compare::propertyItems(display(), root(), "_NET_WORKAREA", XA_CARDINAL).size() >=
                     4;
        },
        kStartup);
    ASSERT_TRUE(up && wm_.running()) << "openbox did not start (scripts/install-deps.sh test "
                                        "installs it):\n"
                                     << wm_.errText();
    const Window panel = XCreateSimpleWindow(display(), root(), 0, 0, 40, 480, 0, 0, 0);
    setItems(display(), panel, "_NET_WM_WINDOW_TYPE", XA_ATOM,
             {static_cast<long>(XInternAtom(display(), "_NET_WM_WINDOW_TYPE_DOCK", False))});
    setItems(display(), panel, "_NET_WM_DESKTOP", XA_CARDINAL, {0xFFFFFFFFL});
    // Left, right, top, bottom; then where along each edge.
    setItems(display(), panel, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL,
             {40, 0, 0, 30, 0, 479, 0, 0, 0, 0, 0, 639});
    // openbox loses a map request that comes while it starts (the panel
    // stays unmapped, unmanaged): the panel asks again until it is
    // managed.
    const bool managed = support::eventually(
        [&] {
          XWindowAttributes a;
          if (!XGetWindowAttributes(display(), panel, &a)) return false;
          if (a.map_state == IsUnmapped) XMapWindow(display(), panel);
          XSync(display(), False);
          return currentWorkArea() == std::vector<long>{40, 0, 600, 450};
        },
        kDeadline, Ms(100));
    ASSERT_TRUE(managed) << "openbox's work area is " << testing::PrintToString(currentWorkArea());
  }

  std::vector<long> currentWorkArea() {
    const std::vector<long> current =
        compare::propertyItems(display(), root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    const std::vector<long> all =
        compare::propertyItems(display(), root(), "_NET_WORKAREA", XA_CARDINAL);
    const size_t desk = current.size() == 1 ? static_cast<size_t>(current[0]) : 0;
    if (all.size() < 4 * (desk + 1)) return {};
    return {all.begin() + 4 * desk, all.begin() + 4 * desk + 4};
  }

  // A connection that sees every client message sent to the root window
  // for a window manager (without being one: it takes no redirection).
  void listen() {
    listener_ = XOpenDisplay(nullptr);
    ASSERT_NE(listener_, nullptr);
    XSelectInput(listener_, DefaultRootWindow(listener_), SubstructureNotifyMask);
    XSync(listener_, False);
  }

  // How many frame requests the listener has seen.
  int frameRequests() {
    XSync(listener_, False);
    const Atom request = XInternAtom(listener_, "_NET_REQUEST_FRAME_EXTENTS", False);
    int n = 0;
    while (XPending(listener_) > 0) {
      XEvent e;
      XNextEvent(listener_, &e);
      if (e.type == ClientMessage && e.xclient.message_type == request) ++n;
    }
    return n;
  }

  support::Program wm_;
  Display* listener_ = nullptr;
};

TEST_P(Desktops, FitTheFirstWindowIntoTheWorkAreaWithItsFrame) {
  const WindowRoom& c = GetParam();
  Display* d = display();
  std::vector<long> work = {0, 0, 640, 480};
  ASSERT_NO_FATAL_FAILURE(listen());
  if (c.desk == Desk::kOpenbox) {
    ASSERT_NO_FATAL_FAILURE(startOpenbox());
    work = {40, 0, 600, 450};
  } else if (c.desk == Desk::kSecondDesktop) {
    setItems(d, root(), "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL, {2});
    setItems(d, root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL, {1});
    setItems(d, root(), "_NET_WORKAREA", XA_CARDINAL, {0, 0, 640, 480, 100, 50, 400, 300});
    work = {100, 50, 400, 300};
  } else if (c.desk == Desk::kEmptyWorkArea) {
    setItems(d, root(), "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL, {1});
    setItems(d, root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL, {0});
    setItems(d, root(), "_NET_WORKAREA", XA_CARDINAL, {0, 0, 0, 0});
  } else {
    const Window check =
        XCreateWindow(d, root(), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    setItems(d, root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
    setItems(d, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
    setItems(d, root(), "_NET_SUPPORTED", XA_ATOM,
             {static_cast<long>(XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False)),
              static_cast<long>(XInternAtom(d, "_NET_FRAME_EXTENTS", False))});
  }
  XSync(d, False);
  const Pair& p = c.pictures;
  ASSERT_NO_FATAL_FAILURE(writePair(p.w1, p.h1, p.w2, p.h2));
  ASSERT_NO_FATAL_FAILURE(open(c.options));
  // The frame as the window manager put it around the window; none
  // without one.
  std::vector<long> frame = {0, 0, 0, 0};
  if (c.desk == Desk::kOpenbox) {
    ASSERT_TRUE(support::eventually(
        [&] {
          frame = compare::propertyItems(d, screen_.window(), "_NET_FRAME_EXTENTS", XA_CARDINAL);
          return frame.size() == 4;
        },
        kDeadline));
    EXPECT_GT(frame[2], 0) << "openbox gives its frames a title bar";
  }
  const int left = static_cast<int>(frame[0]), right = static_cast<int>(frame[1]);
  const int top = static_cast<int>(frame[2]), bottom = static_cast<int>(frame[3]);
  const int width = c.width != 0 ? c.width : static_cast<int>(work[2]) - left - right;
  const int height = c.height != 0 ? c.height : static_cast<int>(work[3]) - top - bottom;
  expectSize(width, height);
  const int canvasWidth = std::max(p.w1, p.w2), canvasHeight = std::max(p.h1, p.h2);
  const int areaHeight = height - kStrip - kBar;
  const double zoom = canvasWidth > width || canvasHeight > areaHeight
                          ? std::min(static_cast<double>(width) / canvasWidth,
                                     static_cast<double>(areaHeight) / canvasHeight)
                          : 1;
  EXPECT_EQ(program_.out()[0].text, zoomLine(zoom));
  // The whole frame where it was asked for, or inside the work area.
  int x = 0, y = 0;
  ASSERT_TRUE(support::eventually(
      [&] {
        return rootPlace(screen_, x, y) && (c.frame.left < 0 || x - left == c.frame.left) &&
               (c.frame.top < 0 || y - top == c.frame.top);
      },
      kDeadline));
  const int outer[4] = {x - left, y - top, x + width + right, y + height + bottom};
  const int want[4] = {c.frame.left, c.frame.top, c.frame.right, c.frame.bottom};
  for (int i = 0; i < 4; ++i) {
    if (want[i] >= 0) {
      EXPECT_EQ(outer[i], want[i]) << "edge " << i;
    }
  }
  if (c.options.empty()) {
    EXPECT_GE(outer[0], work[0]);
    EXPECT_GE(outer[1], work[1]);
    EXPECT_LE(outer[2], work[0] + work[2]);
    EXPECT_LE(outer[3], work[1] + work[3]);
  }
  // The frame is asked for only where a window manager says it answers.
  const bool manager = c.desk == Desk::kOpenbox || c.desk == Desk::kSilent;
  EXPECT_EQ(frameRequests(), manager ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    FirstWindow, Desktops,
    testing::Values(
        WindowRoom{"OpenboxCutsBoth", Desk::kOpenbox, kLarge, {}, 0, 0, kInside},
        WindowRoom{"OpenboxCutsTheWidth",
                   Desk::kOpenbox,
                   {700, 200, 300, 100},
                   {},
                   0,
                   200 + kStrip + kBar,
                   kInside},
        // Room enough: 150 in from the work area's corner.
        WindowRoom{"OpenboxRoomEnough",
                   Desk::kOpenbox,
                   kSmall,
                   {},
                   kCanvasW,
                   kFullHeight,
                   {40 + 150, 150, -1, -1}},
        WindowRoom{"OpenboxGeometry",
                   Desk::kOpenbox,
                   kLarge,
                   {"-geometry", "300x200+60+20"},
                   300,
                   200,
                   {60, 20, -1, -1}},
        // From the screen's edges, the frame counted in.
        WindowRoom{"OpenboxGeometryFromTheCorner",
                   Desk::kOpenbox,
                   kSmall,
                   {"-geometry", "300x200-0-30"},
                   300,
                   200,
                   {-1, -1, 640, 450}},
        WindowRoom{"TheCurrentDesktopsWorkArea",
                   Desk::kSecondDesktop,
                   kLarge,
                   {},
                   0,
                   0,
                   {100, 50, 500, 350}},
        WindowRoom{
            "AnEmptyWorkAreaIsTheScreen", Desk::kEmptyWorkArea, kLarge, {}, 0, 0, {0, 0, 640, 480}},
        WindowRoom{"NoAnswerToTheFrameRequest", Desk::kSilent, kLarge, {}, 0, 0, {0, 0, 640, 480}}),
    [](const testing::TestParamInfo<WindowRoom>& i) { return std::string(i.param.name); });

}  // namespace

int main(int argc, char** argv) {
  support::initTests(&argc, argv);
  if (VIPS_INIT(argv[0]) != 0) return 1;
  return RUN_ALL_TESTS();
}
