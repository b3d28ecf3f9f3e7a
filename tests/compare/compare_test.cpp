// fadewell-compare as a user runs it: real picture files, the real program
// on a real X server, its window read back pixel by pixel, the wheel, drags,
// keys and resizes sent through XTest and the server.

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "blend/blend.h"
#include "tests/knobs.h"
#include "tests/pictures.h"
#include "tests/program.h"

namespace {

namespace fs = std::filesystem;
using fw::kDeadline;
using fw::kStartup;
using fw::Line;
using fw::Ms;
using knobs::fraction;
using pics::Rgb;
using Lines = std::vector<std::string>;

constexpr int kStrip = 20;
constexpr Rgb kGrey{0x40, 0x40, 0x40};
constexpr Rgb kWhite = pics::kWhite;

const std::string kFormats = "JPEG, PNG, GIF, WebP, TIFF, HEIF/AVIF and PNM";
const std::string kDash = " \xE2\x80\x94 ";  // the title's separator

// One picture wider and lower, the other narrower and taller, with odd
// differences: the first sits 12 rows down, the second 20 columns in.
constexpr int kW1 = 171, kH1 = 97, kW2 = 130, kH2 = 122;
constexpr int kCanvasW = kW1, kCanvasH = kH2;
// The slider of a 171-wide window: 151 long, a travel of 102, pages of 6.
constexpr int kSpan = kCanvasW - 20 - 49;

// The two pictures on their canvas, as the program must place them.
struct Canvas {
  int width = 0, height = 0;
  pics::Image pictures[2];
  Rgb at(int which, int x, int y) const {
    const pics::Image& p = pictures[which];
    const int x0 = (width - p.width) / 2, y0 = (height - p.height) / 2;
    if (x < x0 || y < y0 || x >= x0 + p.width || y >= y0 + p.height) return kWhite;
    return pics::shownColour(p, x - x0, y - y0);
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
};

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
  const int side = p.n < 0 ? 1 << -p.n : 1;  // canvas pixels a level pixel averages
  const int per = p.n > 0 ? 1 << p.n : 1;    // screen pixels a level pixel covers
  const int bx = static_cast<int>(std::floor((x - p.left) / static_cast<double>(per)));
  const int by = static_cast<int>(std::floor((y - p.top) / static_cast<double>(per)));
  const int bw = (c.width + side - 1) / side, bh = (c.height + side - 1) / side;
  if (bx < 0 || by < 0 || bx >= bw || by >= bh) return kGrey;
  const int split = static_cast<int>(std::floor(static_cast<double>(look.t) * c.width));
  const bool second = (bx + 0.5) * side < split;
  if (side == 1) return shade(look, c.at(0, bx, by), c.at(1, bx, by), second);
  return shade(look, c.average(0, side, bx, by), c.average(1, side, bx, by), second);
}

std::string show(Rgb c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(%d,%d,%d)", c.r, c.g, c.b);
  return buf;
}

std::string hex(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string sliderLine(float t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "slider %f", static_cast<double>(t));
  return buf;
}

std::string zoomLine(double zoom) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "zoom %g", zoom);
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
  void SetUp() override {
    ASSERT_EQ(harness_.setUp(), "");
    fs::create_directory(path("tmp"));
  }

  void TearDown() override {
    program_.stop();
    if (!title_.empty()) {
      screen_.park();
      EXPECT_TRUE(screen_.gone(title_.c_str(), kDeadline)) << "the window outlived its process";
    }
    // Nothing of the program's is left in its TMPDIR.
    EXPECT_TRUE(fs::is_empty(path("tmp"))) << "files left in TMPDIR";
  }

  std::string path(const std::string& name) const { return harness_.path(name); }

  // Writes the two test pictures as first.png and second.png (8-bit RGB,
  // through libvips, which the test binary links already).
  void writePair(int w1, int h1, int w2, int h2) {
    canvas_.pictures[0] = pics::pattern(w1, h1, 5);
    canvas_.pictures[1] = pics::pattern(w2, h2, 140);
    canvas_.width = std::max(w1, w2);
    canvas_.height = std::max(h1, h2);
    ASSERT_EQ(pics::saveVips(path("first.png"), canvas_.pictures[0], "pngsave"), "");
    ASSERT_EQ(pics::saveVips(path("second.png"), canvas_.pictures[1], "pngsave"), "");
  }

  std::vector<std::string> args(std::vector<std::string> rest) const {
    rest.insert(rest.begin(), bin_);
    return rest;
  }

  std::vector<std::string> env() const { return {"TMPDIR=" + dir_ + "/tmp"}; }

  void run(const std::vector<std::string>& arguments) {
    ASSERT_TRUE(program_.start(arguments, dir_, env())) << "cannot start " << bin_;
  }

  // Starts the program on first.png and second.png and waits for its
  // first frame, whose zoom is its first line.
  void launch(double zoom = 1) {
    title_ = "first.png \xC2\xB7 second.png" + kDash + "Fadewell";
    ASSERT_TRUE(screen_.gone(title_.c_str(), kDeadline)) << "another such window is open";
    ASSERT_EQ(fw::launch(program_, screen_, args({"first.png", "second.png"}), dir_, env(),
                         title_.c_str()),
              "");
    ASSERT_TRUE(program_.waitOutCount(1, kStartup)) << program_.outText() << program_.errText();
    ASSERT_EQ(program_.out()[0].text, zoomLine(zoom)) << program_.outText() << program_.errText();
  }

  size_t mark() const { return program_.out().size(); }

  // Waits for `text` among the lines from `from` on.
  bool waitLine(const std::string& text, size_t from) const {
    return program_.waitOut(
        [&](const std::vector<Line>& lines) {
          for (size_t i = from; i < lines.size(); ++i) {
            if (lines[i].text == text) return true;
          }
          return false;
        },
        kDeadline);
  }

  Lines since(size_t from) const {
    Lines out;
    const auto all = program_.out();
    for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].text);
    return out;
  }

  // `lines` with the sentinel's after them. The program's mode is the one
  // the last mode line in `lines` (or before) names.
  Lines withSentinel(Lines lines) {
    for (const std::string& l : lines) {
      if (l.compare(0, 5, "mode ") == 0) modeLine_ = l;
    }
    for (const SentinelKey& k : sentinelFor(modeLine_)) lines.push_back(k.line);
    return lines;
  }

  // Sends the sentinel with the pointer where it is (over the window) and
  // returns every line from `from` on once the sentinel's have come.
  Lines throughSentinel(size_t from) {
    for (const SentinelKey& k : sentinelFor(modeLine_)) {
      const size_t n = mark();
      EXPECT_TRUE(screen_.typeKey(k.sym));
      EXPECT_TRUE(waitLine(k.line, n)) << "no sentinel line " << k.line;
    }
    return since(from);
  }

  // Waits for the last of `lines` after `from`, then expects exactly
  // `lines` up to the sentinel's.
  void expectLines(size_t from, const Lines& lines, const std::string& what) {
    if (!lines.empty()) {
      ASSERT_TRUE(waitLine(lines.back(), from)) << what << "\n" << program_.outText();
    }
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

  std::string netName() {
    Display* d = screen_.display();
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string s;
    if (XGetWindowProperty(d, screen_.window(), XInternAtom(d, "_NET_WM_NAME", False), 0, 4096,
                           False, XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &after,
                           &data) == Success &&
        data != nullptr) {
      s.assign(reinterpret_cast<char*>(data), n);
      XFree(data);
    }
    return s;
  }

  // Waits until both names of the window read `title`.
  void expectTitle(const std::string& title) {
    std::string got;
    fw::eventually(
        [&] {
          got = windowName();
          return got == title && netName() == title;
        },
        kDeadline);
    EXPECT_EQ(got, title);
    EXPECT_EQ(netName(), title);
  }

  // The title's end with the pointer over canvas pixel (cx, cy).
  std::string readoutPart(int cx, int cy) const {
    return kDash + "(" + std::to_string(cx) + ", " + std::to_string(cy) + ") " +
           hex(canvas_.at(0, cx, cy)) + " / " + hex(canvas_.at(1, cx, cy));
  }
  std::string readout(int cx, int cy) const { return title_ + readoutPart(cx, cy); }

  // "" once the picture area shows `p` and `look` exactly, else the first
  // differences.
  std::string areaDiff(const Placement& p, const Look& look) {
    xwin::Pixels px;
    if (!screen_.grab(px)) return "cannot read the window";
    long bad = 0;
    std::string first;
    for (int y = 0; y + kStrip < px.height; ++y) {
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
    fw::eventually(
        [&] {
          diff = areaDiff(p, look);
          return diff.empty();
        },
        kDeadline);
    ASSERT_EQ(diff, "") << program_.outText() << program_.errText();
  }

  void expectSize(int width, int height) {
    int w = 0, h = 0;
    EXPECT_TRUE(
        fw::eventually([&] { return screen_.size(w, h) && w == width && h == height; }, kDeadline));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
  }

  fw::Harness harness_;
  fw::Screen& screen_ = harness_.screen;
  const std::string& bin_ = harness_.bin;
  const std::string& dir_ = harness_.dir;
  std::string title_;
  fw::Program program_;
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
TEST_F(Compare, TheSentinelTracesTwoLinesAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  // Nothing is traced before the first input but the first frame's zoom.
  screen_.move(50, kStrip + 40);
  EXPECT_EQ(throughSentinel(0), (Lines{zoomLine(1), "mode swipe", "mode fade"}));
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
      ASSERT_TRUE(waitLine(p.line, from)) << program_.outText();
    }
    const std::string shown = title_ + p.titleTail + readoutPart(50, 40);
    ASSERT_NO_FATAL_FAILURE(expectArea(atTwo, p.look));
    expectTitle(shown);
    // Over the picture, then over the slider.
    Lines want = p.line.empty() ? Lines{} : Lines{p.line};
    want = withSentinel(want);
    EXPECT_EQ(throughSentinel(from), want);
    screen_.move(kBesideKnob, kSliderY);
    expectTitle(title_ + p.titleTail);
    from = mark();
    want = withSentinel({});
    EXPECT_EQ(throughSentinel(from), want);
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

TEST_F(Compare, FadeIsTheViewersBlendAtBothEndsAndInBetween) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  expectSize(kCanvasW, kCanvasH + kStrip);
  // The strip is laid out at the window's first reshape, which may come
  // after its first frame.
  const std::vector<fw::Rect> strip{{10, 0, kCanvasW - 20, kStrip}};
  std::vector<fw::Rect> kids;
  fw::eventually([&] { return fw::children(screen_, kids) && kids == strip; }, kDeadline, Ms(20));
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

TEST_F(Compare, SwipeSplitsAtTheSlidersShareOfTheCanvasWidth) {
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

TEST_F(Compare, DifferenceIsScaledAndSaturatedAndTabReturnsToFade) {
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

TEST_F(Compare, WheelZoomsInAroundThePointerInExactSquares) {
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
// is under the pointer there: in a 120 × 100 window fitted at 80/122 the
// canvas's corner lands where that pixel stays under the pointer.
struct Pointed {
  const char* name;
  int x, y;       // the area point
  int cx, cy;     // the canvas pixel it shows fitted
  Placement one;  // the view at 100 % with (cx, cy) still there
};

void PrintTo(const Pointed& c, std::ostream* os) { *os << c.name; }

class KeyOne : public Compare, public testing::WithParamInterface<Pointed> {};

TEST_P(KeyOne, KeepsThePointedCanvasPixelFromAFittedZoom) {
  const Pointed& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(screen_.resize(120, 100));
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

// Zoomed out, each pixel is the rounded average of the block it covers,
// also where the canvas's edge cuts a block, and each mode works on the
// averages; 0 fits the canvas again.
TEST_F(Compare, WheelOutShowsAreaAveragesAndZeroFits) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(wheel(85, kStrip + 60, false, 0.5));
  // 85.5 × 61 centred in 171 × 122: at (42.75, 30.5), rounded.
  ASSERT_NO_FATAL_FAILURE(expectArea({-1, 43, 31}, Look{}));
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 85, kStrip + 60, {differenceLine(1)}));
  ASSERT_NO_FATAL_FAILURE(key(XK_plus, 85, kStrip + 60, {differenceLine(2)}));
  ASSERT_NO_FATAL_FAILURE(wheel(85, kStrip + 60, false, 0.25));
  ASSERT_NO_FATAL_FAILURE(expectArea({-2, 64, 46}, Look{Mode::kDifference, 0, 2}));
  // Outside the canvas there is no readout.
  screen_.move(5, kStrip + 5);
  expectTitle(title_ + kDash + "difference \xC3\x97" + "2");
  ASSERT_NO_FATAL_FAILURE(key(XK_0, 5, kStrip + 5, {zoomLine(1)}));
  ASSERT_NO_FATAL_FAILURE(expectArea({}, Look{Mode::kDifference, 0, 2}));
}

TEST_F(Compare, DragAndArrowsPanTheViewButNeverOffTheCanvas) {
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

TEST_F(Compare, TitleReadsBothPicturesUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  expectTitle(title_);
  // An area point and the canvas pixel it reads, or none (cx −1). Each
  // title differs from the one before, so each shows that its motion came.
  struct Point {
    int x, y, cx, cy;
  };
  auto readAll = [&](const std::vector<Point>& points) {
    for (const Point p : points) {
      screen_.move(p.x, kStrip + p.y);
      expectTitle(p.cx < 0 ? title_ : readout(p.cx, p.cy));
    }
  };
  // As opened the canvas fills the area. Both covered; the second's white
  // left border; the first's white top border; the last pixel.
  readAll({{100, 60, 100, 60}, {5, 60, 5, 60}, {100, 3, 100, 3}, {170, 121, 170, 121}});
  EXPECT_EQ(readout(5, 60).substr(readout(5, 60).size() - 7), "#ffffff");
  screen_.move(kBesideKnob, kSliderY);
  expectTitle(title_);
  screen_.move(100, kStrip + 60);
  expectTitle(readout(100, 60));
  screen_.park();
  expectTitle(title_);
  // In a larger window the canvas lies at (65, 29) on grey: its last
  // column, last row, first column and first row read, the grey just
  // beyond each does not.
  ASSERT_TRUE(screen_.resize(300, 200));
  ASSERT_NO_FATAL_FAILURE(expectArea({0, 65, 29}, Look{}));
  readAll({{235, 89, 170, 60},
           {236, 89, -1, -1},
           {164, 150, 99, 121},
           {164, 151, -1, -1},
           {65, 89, 0, 60},
           {64, 89, -1, -1},
           {100, 29, 35, 0},
           {100, 28, -1, -1}});
}

// ---------------------------------------------------------------- resizing

TEST_F(Compare, ResizingCentresTheCanvasAndKeepsZoomOrFit) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  // Grey around, the canvas's white borders inside: (300 − 171) / 2,
  // rounded, and (180 − 122) / 2.
  ASSERT_TRUE(screen_.resize(300, 200));
  ASSERT_NO_FATAL_FAILURE(expectArea({0, 65, 29}, Look{}));
  // Smaller than the canvas: its point at the area's centre, (85, 61),
  // stays there.
  ASSERT_TRUE(screen_.resize(120, 100));
  ASSERT_NO_FATAL_FAILURE(expectArea({0, -25, -21}, Look{}));
  // The zoom stayed, so nothing was traced since the first frame.
  screen_.move(60, 60);
  const Lines quiet = withSentinel({zoomLine(1)});
  EXPECT_EQ(throughSentinel(0), quiet);
  ASSERT_NO_FATAL_FAILURE(key(XK_0, 60, 60, {zoomLine(80.0 / 122)}));
  const size_t from = mark();
  ASSERT_TRUE(screen_.resize(342, 264));
  ASSERT_TRUE(waitLine(zoomLine(2), from)) << program_.outText();
  ASSERT_NO_FATAL_FAILURE(expectArea({1, 0, 0}, Look{}));
}

// A canvas larger than the screen, or one whose window with its strip
// would be, opens fitted into a window on the screen (1280 × 1024).
struct Oversized {
  const char* name;
  int w1, h1, w2, h2;
  int width, height;  // the window
};

void PrintTo(const Oversized& c, std::ostream* os) { *os << c.name; }

class Oversize : public Compare, public testing::WithParamInterface<Oversized> {};

TEST_P(Oversize, OpensFittedOnTheScreen) {
  const Oversized& c = GetParam();
  Display* d = screen_.display();
  const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 1024);
  ASSERT_NO_FATAL_FAILURE(writePair(c.w1, c.h1, c.w2, c.h2));
  const double zoom = std::min(static_cast<double>(c.width) / canvas_.width,
                               static_cast<double>(c.height - kStrip) / canvas_.height);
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
                    Oversized{"OnlyWider", 1280 + 37, 512, 640, 341, 1280, 512 + kStrip},
                    Oversized{"OnlyTaller", 640, 512, 426, 1024 + 11, 640, 1024},
                    Oversized{"TallerWithTheStrip", 640, 1024 - 10, 300, 200, 640, 1024}),
    [](const testing::TestParamInfo<Oversized>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- bad input

struct BadInput {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  std::string line;               // all of standard error (GLUT's with the program's name)
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class Refused : public Compare, public testing::WithParamInterface<BadInput> {};

TEST_P(Refused, SaysWhyOnOneLineWithoutAWindow) {
  const BadInput& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(writePair(9, 7, 5, 11));
  fs::create_directory(path("folder"));
  ASSERT_EQ(pics::writeBytes(path("empty.png"), ""), "");
  ASSERT_EQ(pics::writeBytes(path("notes.txt"), "just some words\n"), "");
  ASSERT_EQ(pics::writeBytes(path("old.bmp"), std::string("BM", 2) + std::string(60, '\0')), "");
  ASSERT_NO_FATAL_FAILURE(run(args(c.args)));
  int status = 0;
  ASSERT_TRUE(program_.waitExit(status, kStartup)) << "the program kept running";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_NE(WEXITSTATUS(status), 0);
  // GLUT names the program as it was started.
  const std::string glut = "freeglut (";
  if (c.line.compare(0, glut.size(), glut) == 0) {
    const std::string err = program_.errText(), tail = c.line.substr(glut.size());
    EXPECT_EQ(err.compare(0, glut.size(), glut), 0) << err;
    ASSERT_GE(err.size(), tail.size() + 1) << err;
    EXPECT_EQ(err.substr(err.size() - tail.size() - 1), tail + "\n");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  } else {
    EXPECT_EQ(program_.errText(), c.line + "\n");
  }
  EXPECT_EQ(program_.outText(), "");
}

const std::string kUsage = "fadewell-compare: usage: fadewell-compare FIRST SECOND [GLUT-ARG ...]";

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
        BadInput{"LeftoverArgument", {"first.png", "second.png", "--bigger"}, kUsage},
        BadInput{"NoDisplay",
                 {"first.png", "second.png", "-display", ":4093"},
                 "freeglut (): failed to open display ':4093'"}),
    [](const testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (VIPS_INIT(argv[0]) != 0) return 1;
  return RUN_ALL_TESTS();
}
