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

#include <vips/vips.h>

#include <fstream>

#include "blend/blend.h"
#include "tests/program.h"

namespace {

namespace fs = std::filesystem;
using fw::Line;
using fw::Ms;
constexpr int kStrip = 20;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kGrey{0x40, 0x40, 0x40};
constexpr Rgb kWhite{255, 255, 255};

// 8-bit RGB, top row first.
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Rgb at(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Every channel depends on x, y and the channel, so a shifted, mirrored or
// channel-swapped picture differs.
Image pattern(int width, int height, int seed) {
  Image p{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v[3] = {x + 2 * y + seed, 3 * x ^ y ^ seed, y * 5 + x / 3 + 85};
      for (int c = 0; c < 3; ++c) p.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = v[c] & 255;
    }
  }
  return p;
}

// "" once `p` is saved as `path` (its suffix names the format), else why not.
std::string save(const Image& p, const std::string& path) {
  VipsImage* image = vips_image_new_from_memory(p.rgb.data(), p.rgb.size(), p.width, p.height, 3,
                                                VIPS_FORMAT_UCHAR);
  const bool ok = image != nullptr && vips_image_write_to_file(image, path.c_str(), nullptr) == 0;
  if (image != nullptr) g_object_unref(image);
  const std::string error = ok ? "" : vips_error_buffer();
  vips_error_clear();
  return ok ? "" : "cannot save " + path + ": " + error;
}

std::string writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  return f.good() ? "" : "cannot write " + path;
}
const std::string kFormats = "JPEG, PNG, GIF, WebP, TIFF, HEIF/AVIF and PNM";
const std::string kDash = " \xE2\x80\x94 ";  // the title's separator

using fw::kDeadline;
using fw::kStartup;
const Ms kQuiet(300 * fw::timeScale());

// One picture wider and lower, the other narrower and taller, with odd
// differences: the first sits 12 rows down, the second 20 columns in.
constexpr int kW1 = 171, kH1 = 97, kW2 = 130, kH2 = 122;
constexpr int kCanvasW = kW1, kCanvasH = kH2;
// The slider of a 171-wide window: 151 long, a travel of 102, pages of 6.
constexpr int kSpan = kCanvasW - 20 - 49;

// The two pictures on their canvas, as the program must place them.
struct Canvas {
  int width = 0, height = 0;
  Image pictures[2];
  Rgb at(int which, int x, int y) const {
    const Image& p = pictures[which];
    const int x0 = (width - p.width) / 2, y0 = (height - p.height) / 2;
    if (x < x0 || y < y0 || x >= x0 + p.width || y >= y0 + p.height) return kWhite;
    return p.at(x - x0, y - y0);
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

// The knob offset's fraction on a travel of `span`, as the slider reports it.
float fraction(int offset, int span) {
  return static_cast<float>(static_cast<double>(offset) / span);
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

  // Writes the two test pictures as first.png and second.png.
  void writePair(int w1, int h1, int w2, int h2) {
    canvas_.pictures[0] = pattern(w1, h1, 5);
    canvas_.pictures[1] = pattern(w2, h2, 140);
    canvas_.width = std::max(w1, w2);
    canvas_.height = std::max(h1, h2);
    ASSERT_EQ(save(canvas_.pictures[0], path("first.png")), "");
    ASSERT_EQ(save(canvas_.pictures[1], path("second.png")), "");
  }

  std::vector<std::string> args(std::vector<std::string> rest) const {
    rest.insert(rest.begin(), bin_);
    return rest;
  }

  void run(const std::vector<std::string>& arguments) {
    ASSERT_TRUE(program_.start(arguments, dir_, {"TMPDIR=" + dir_ + "/tmp"}))
        << "cannot start " << bin_;
  }

  // Starts the program on first.png and second.png and waits for its
  // first frame.
  void launch(double zoom = 1) {
    title_ = "first.png \xC2\xB7 second.png" + kDash + "Fadewell";
    ASSERT_TRUE(screen_.gone(title_.c_str(), kDeadline)) << "another such window is open";
    ASSERT_NO_FATAL_FAILURE(run(args({"first.png", "second.png"})));
    ASSERT_TRUE(screen_.find(title_.c_str(), kStartup)) << "no window; output so far:\n"
                                                        << program_.outText() << program_.errText();
    ASSERT_TRUE(waitLine(zoomLine(zoom), 0)) << program_.outText() << program_.errText();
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

  // The lines that arrive after `from` once none has come for a while.
  std::vector<std::string> linesSince(size_t from) const {
    program_.settle(kQuiet, kDeadline);
    std::vector<std::string> out;
    const auto all = program_.out();
    for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].text);
    return out;
  }

  // Taps `sym` with the pointer at window (x, y) and expects exactly `lines`.
  void key(KeySym sym, int x, int y, const std::vector<std::string>& lines) {
    screen_.move(x, y);
    const size_t from = mark();
    ASSERT_TRUE(screen_.tapKey(sym)) << XKeysymToString(sym);
    if (!lines.empty()) {
      ASSERT_TRUE(waitLine(lines.back(), from)) << program_.outText();
    }
    EXPECT_EQ(linesSince(from), lines) << XKeysymToString(sym);
  }

  // One wheel step at window (x, y): in (up) or out.
  void wheel(int x, int y, bool in, double zoom) {
    screen_.move(x, y);
    const size_t from = mark();
    const unsigned button = in ? 4 : 5;
    XTestFakeButtonEvent(screen_.display(), button, True, 0);
    XTestFakeButtonEvent(screen_.display(), button, False, 0);
    XSync(screen_.display(), False);
    ASSERT_TRUE(waitLine(zoomLine(zoom), from)) << program_.outText();
  }

  // A drag with button 1 from (x, y) by (dx, dy), in steps.
  void drag(int x, int y, int dx, int dy) {
    screen_.move(x, y);
    screen_.button(true);
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) screen_.move(x + dx * i / kSteps, y + dy * i / kSteps);
    screen_.button(false);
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

  std::string readout(int cx, int cy) const {
    return title_ + kDash + "(" + std::to_string(cx) + ", " + std::to_string(cy) + ") " +
           hex(canvas_.at(0, cx, cy)) + " / " + hex(canvas_.at(1, cx, cy));
  }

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
};

// A pointer row inside the slider, and a column right of its knob at
// fraction 0 (a press there pages).
constexpr int kSliderY = 10;
constexpr int kBesideKnob = 120;

// ---------------------------------------------------------------- modes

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
  const size_t from = mark();
  screen_.button(true);
  screen_.button(false);
  look.t = fraction(6, kSpan);
  ASSERT_TRUE(waitLine(sliderLine(look.t), from)) << program_.outText();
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
  screen_.move(kBesideKnob, kSliderY);
  screen_.button(true);
  screen_.button(false);
  look.t = fraction(6, kSpan);
  ASSERT_TRUE(waitLine(sliderLine(look.t), 0));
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
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 60, 60, {"mode difference 1"}));
  Look look{Mode::kDifference, 0, 1};
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  screen_.park();
  expectTitle(title_ + kDash + "difference \xC3\x97" + "1");
  for (int factor : {2, 4, 8, 16}) {
    ASSERT_NO_FATAL_FAILURE(
        key(XK_plus, kBesideKnob, kSliderY, {"mode difference " + std::to_string(factor)}));
  }
  ASSERT_NO_FATAL_FAILURE(key(XK_equal, 60, 60, {}));  // 16 is the most
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 60, 60, {}));
  look.factor = 16;
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  ASSERT_NO_FATAL_FAILURE(key(XK_minus, 60, 60, {"mode difference 8"}));
  ASSERT_NO_FATAL_FAILURE(key(XK_equal, 60, 60, {"mode difference 16"}));
  screen_.park();
  expectTitle(title_ + kDash + "difference \xC3\x97" + "16");
  ASSERT_NO_FATAL_FAILURE(key(XK_Tab, 60, 60, {"mode fade", "flip second"}));
  look = Look{Mode::kFade, 1, 1};
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  ASSERT_NO_FATAL_FAILURE(key(XK_Tab, kBesideKnob, kSliderY, {"flip first"}));
  look.t = 0;
  ASSERT_NO_FATAL_FAILURE(expectArea({}, look));
  ASSERT_NO_FATAL_FAILURE(key(XK_f, 60, 60, {}));
  // Back in difference the factor is kept.
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 60, 60, {"mode difference 16"}));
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

// Zoomed out, each pixel is the rounded average of the block it covers,
// also where the canvas's edge cuts a block, and each mode works on the
// averages; 0 fits the canvas again.
TEST_F(Compare, WheelOutShowsAreaAveragesAndZeroFits) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(wheel(85, kStrip + 60, false, 0.5));
  // 85.5 × 61 centred in 171 × 122: at (42.75, 30.5), rounded.
  ASSERT_NO_FATAL_FAILURE(expectArea({-1, 43, 31}, Look{}));
  ASSERT_NO_FATAL_FAILURE(key(XK_d, 85, kStrip + 60, {"mode difference 1"}));
  ASSERT_NO_FATAL_FAILURE(key(XK_plus, 85, kStrip + 60, {"mode difference 2"}));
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
  drag(100, kStrip + 60, -30, -15);
  ASSERT_NO_FATAL_FAILURE(expectArea({}, Look{}));
  ASSERT_NO_FATAL_FAILURE(wheel(50, kStrip + 40, true, 2));
  drag(100, kStrip + 60, -30, -15);
  ASSERT_NO_FATAL_FAILURE(expectArea({1, -80, -55}, Look{}));
  screen_.move(100, kStrip + 60);
  ASSERT_TRUE(screen_.tapKey(XK_Left));
  ASSERT_TRUE(screen_.tapKey(XK_Up));
  ASSERT_TRUE(screen_.tapKey(XK_Up));
  ASSERT_NO_FATAL_FAILURE(expectArea({1, -48, 9}, Look{}));
  // Over the slider the arrows are the slider's.
  ASSERT_NO_FATAL_FAILURE(key(XK_Right, kBesideKnob, kSliderY, {sliderLine(fraction(1, kSpan))}));
  ASSERT_NO_FATAL_FAILURE(expectArea({1, -48, 9}, Look{Mode::kFade, fraction(1, kSpan), 1}));
  // Far past the corner: the area's centre (85.5, 61) stays on the canvas.
  drag(20, kStrip + 20, 140, 95);
  ASSERT_NO_FATAL_FAILURE(expectArea({1, 86, 61}, Look{Mode::kFade, fraction(1, kSpan), 1}));
}

// ---------------------------------------------------------------- title

TEST_F(Compare, TitleReadsBothPicturesUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(writePair(kW1, kH1, kW2, kH2));
  ASSERT_NO_FATAL_FAILURE(launch());
  expectTitle(title_);
  struct Point {
    int x, y;
  };
  // Both covered; the second's white left border; the first's white top
  // border; the last pixel.
  for (const Point p : {Point{100, 60}, Point{5, 60}, Point{100, 3}, Point{170, 121}}) {
    screen_.move(p.x, kStrip + p.y);
    expectTitle(readout(p.x, p.y));
  }
  EXPECT_EQ(readout(5, 60).substr(readout(5, 60).size() - 7), "#ffffff");
  screen_.move(kBesideKnob, kSliderY);
  expectTitle(title_);
  screen_.move(100, kStrip + 60);
  expectTitle(readout(100, 60));
  screen_.park();
  expectTitle(title_);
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
  program_.settle(kQuiet, kDeadline);
  size_t from = mark();
  ASSERT_NO_FATAL_FAILURE(key(XK_0, 60, 60, {zoomLine(80.0 / 122)}));
  from = mark();
  ASSERT_TRUE(screen_.resize(342, 264));
  ASSERT_TRUE(waitLine(zoomLine(2), from)) << program_.outText();
  ASSERT_NO_FATAL_FAILURE(expectArea({1, 0, 0}, Look{}));
}

// A canvas larger than the screen opens fitted inside it.
TEST_F(Compare, APairLargerThanTheScreenOpensFitted) {
  Display* d = screen_.display();
  const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  ASSERT_NO_FATAL_FAILURE(writePair(width + 37, height / 2, width / 2, height + 11));
  const double zoom = std::min(static_cast<double>(width) / canvas_.width,
                               static_cast<double>(height - kStrip) / canvas_.height);
  ASSERT_NO_FATAL_FAILURE(launch(zoom));
  expectSize(width, height);
  Window child = 0;
  int x = -1, y = -1;
  XTranslateCoordinates(d, screen_.window(), screen_.root(), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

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
  ASSERT_EQ(writeBytes(path("empty.png"), ""), "");
  ASSERT_EQ(writeBytes(path("notes.txt"), "just some words\n"), "");
  ASSERT_EQ(writeBytes(path("old.bmp"), std::string("BM", 2) + std::string(60, '\0')), "");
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
