// fadewell-compare finding the differences, as a user runs it: the numbers
// it prints, the marks look and its threshold keys, and the two pictures
// side by side, n among them; real files, the real program, its window
// read back pixel by pixel, keys and the pointer through XTest. The steps
// of the threshold, the spots' order and the bar's counts are the model
// test's (model_test.cpp).

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bar.h"
#include "tests/support/pictures.h"
#include "tests/support/pixel_cases.h"
#include "tests/support/program.h"
#include "tests/support/trace.h"

namespace {

namespace fs = std::filesystem;
using support::kDeadline;
using support::kStartup;
using support::Line;
using support::place;
using support::Rgb;
using support::zoomLine;
using Lines = std::vector<std::string>;

constexpr int kStrip = 20;
using support::kBar;
constexpr Rgb kGrey{0x40, 0x40, 0x40};
constexpr Rgb kWhite = support::kWhite;
constexpr Rgb kMagenta{255, 0, 255};
const std::string kDash = " \xE2\x80\x94 ";

std::string show(const unsigned char* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(%d,%d,%d)", p[0], p[1], p[2]);
  return buf;
}

bool sameAs(const unsigned char* p, Rgb c) { return p[0] == c.r && p[1] == c.g && p[2] == c.b; }

// Two pictures of one size, the second the first with some pixels changed.
struct Pair {
  support::Image first, second;
  Rgb at(int which, int x, int y) const {
    return support::shownColour(which == 0 ? first : second, x, y);
  }
  // The largest channel difference at (x, y).
  int d(int x, int y) const {
    const Rgb a = at(0, x, y), b = at(1, x, y);
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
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

// The differences line for the pair at threshold `t`, from its own sums.
std::string differencesLine(const Pair& p, int t) {
  return support::differencesLine(p.first.width, p.first.height, t, [&](int x, int y) {
    const Rgb a = p.at(0, x, y), b = p.at(1, x, y);
    return Rgb{std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)};
  });
}

// 40 × 30, one pixel changed: (17, 11), by 20.
Pair onePixel() {
  Pair p = same(40, 30);
  change(p, 17, 11, 20);
  return p;
}

// The bar's text: the mode, the count and the zoom, each in a column of 12
// characters or followed by two spaces.
std::string barText(const std::string& mode, const std::string& count, const std::string& zoom) {
  return support::column(mode) + support::column(count) + support::column(zoom);
}

// What the picture area shows at area pixel (x, y), or nothing known
// (false): each test says it for its own look.
using Want = std::function<bool(int x, int y, Rgb& want)>;

class Find : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(harness_.setUp(), "");
    fs::create_directory(harness_.path("tmp"));
  }

  void TearDown() override {
    support::expectCleanEnd(program_, harness_.screen, "", harness_.path("tmp"));
  }

  void write(const Pair& p) {
    pair_ = p;
    ASSERT_EQ(support::saveVips(harness_.path("first.png"), p.first, "pngsave"), "");
    ASSERT_EQ(support::saveVips(harness_.path("second.png"), p.second, "pngsave"), "");
  }

  // Starts the program on the pair with `options` after it and waits for
  // the first frame's lines: the zoom, then the numbers.
  void open(const Lines& options = {}) {
    title_ = "first.png \xC2\xB7 second.png" + kDash + "Fadewell";
    Lines args = {harness_.bin, "first.png", "second.png"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(support::launch(program_, screen_, args, harness_.dir,
                              {"TMPDIR=" + harness_.dir + "/tmp"}, title_.c_str()),
              "");
    ASSERT_TRUE(program_.waitOutCount(2, kStartup)) << program_.outText() << program_.errText();
  }

  size_t mark() const { return program_.out().size(); }

  Lines since(size_t from) const { return support::since(program_, from); }

  // Waits until the lines from `from` on begin with `lines`: "", else why
  // not, at once when another line comes in the place of one of them.
  std::string waitLines(const Lines& lines, size_t from) const {
    return support::awaitLines(program_, from, lines);
  }

  // Types `sym` with the pointer at window (x, y) and expects exactly
  // `lines`, then the sentinel's: a round trip through another look and
  // back, whose two lines are known, so that any stray line shows.
  void key(KeySym sym, int x, int y, const Lines& lines) {
    screen_.move(x, y);
    const size_t from = mark();
    ASSERT_TRUE(screen_.typeKey(sym)) << XKeysymToString(sym);
    ASSERT_NO_FATAL_FAILURE(expectLines(from, lines, XKeysymToString(sym)));
  }

  void expectLines(size_t from, const Lines& lines, const std::string& what) {
    ASSERT_EQ(waitLines(lines, from), "") << what;
    Lines want = lines;
    for (const std::string& l : lines) {
      if (l.compare(0, 5, "mode ") == 0) look_ = l;
    }
    for (const auto& [sym, traced] : sentinel()) {
      const size_t n = mark();
      ASSERT_TRUE(screen_.typeKey(sym));
      ASSERT_EQ(waitLines(traced, n), "") << "the sentinel";
      want.insert(want.end(), traced.begin(), traced.end());
    }
    EXPECT_EQ(since(from), want) << what;
  }

  // Two keys and their lines, which leave all as it was: a round trip
  // through another look. Leaving side by side may move the view (a
  // canvas narrower than the area is centred in it), so there T goes up
  // and back down instead, from 0.
  std::vector<std::pair<KeySym, Lines>> sentinel() const {
    if (look_ == "mode side by side") {
      return {{XK_bracketright, {"threshold 1", differencesLine(pair_, 1)}},
              {XK_bracketleft, {"threshold 0", differencesLine(pair_, 0)}}};
    }
    if (look_ == "mode fade") return {{XK_s, {"mode swipe"}}, {XK_f, {look_}}};
    return {{XK_f, {"mode fade"}}, {lookKey(look_), {look_}}};
  }

  static KeySym lookKey(const std::string& line) {
    if (line == "mode fade") return XK_f;
    if (line == "mode swipe") return XK_s;
    if (line == "mode marks") return XK_m;
    return XK_d;
  }

  // "" once the area (the window below the strip, above the bar) shows
  // `want` wherever it says; else how many pixels differ and the first.
  std::string areaDiff(const Want& want) {
    xwin::Pixels px;
    if (!screen_.grab(px)) return "cannot read the window";
    long bad = 0;
    std::string first;
    for (int y = 0; y + kStrip + kBar < px.height; ++y) {
      for (int x = 0; x < px.width; ++x) {
        Rgb w{};
        if (!want(x, y, w)) continue;
        const unsigned char* got = px.at(x, y + kStrip);
        if (!sameAs(got, w) && bad++ == 0) {
          first = place(x, y) + " shows " + show(got) + ", expected " + hex(w);
        }
      }
    }
    return bad == 0 ? "" : std::to_string(bad) + " pixels differ; first " + first;
  }

  void expectArea(const Want& want) {
    std::string diff;
    support::eventually(
        [&] {
          diff = areaDiff(want);
          return diff.empty();
        },
        kDeadline);
    ASSERT_EQ(diff, "") << program_.outText() << program_.errText();
  }

  void expectBar(const std::string& text) { support::expectBar(screen_, book_, text); }

  // Waits until the window's UTF-8 name is `title`.
  void expectTitle(const std::string& title) { support::expectTitle(screen_, title); }

  // The title with the pointer over canvas pixel (x, y).
  std::string readout(int x, int y, const std::string& look = "") const {
    return title_ + look + kDash + place(x, y) + " " + hex(pair_.at(0, x, y)) + " / " +
           hex(pair_.at(1, x, y));
  }

  support::Harness harness_;
  support::Screen& screen_ = harness_.screen;
  support::Program program_;
  std::string title_;
  Pair pair_;
  std::string look_ = "mode fade";
  support::GlyphBook book_;
};

// ---------------------------------------------------------------- the numbers

struct Start {
  const char* name;
  bool changed;  // one pixel, by 20; else two copies of one
  Lines options;
  int threshold;
  std::string line;  // worked out by hand: mean 25 / 3600, MSE 425 / 3600
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

class Numbers : public Find, public testing::WithParamInterface<Start> {};

// The first frame's zoom, then the numbers at the threshold the command
// line sets, before any input. (The same numbers as this test's own sums
// give, which the other cases expect.)
TEST_P(Numbers, FollowTheFirstFrame) {
  const Start& s = GetParam();
  Pair p = onePixel();
  if (!s.changed) p.second = p.first;
  EXPECT_EQ(differencesLine(p, s.threshold), s.line);
  ASSERT_NO_FATAL_FAILURE(write(p));
  ASSERT_NO_FATAL_FAILURE(open(s.options));
  EXPECT_EQ(since(0), (Lines{zoomLine(1), s.line}));
  screen_.move(2, kStrip + 5);
  ASSERT_NO_FATAL_FAILURE(expectLines(2, {}, "nothing more"));
  EXPECT_EQ(program_.errText(), "");
}

// The one pixel's numbers: it differs below 20, not at 20.
const std::string kOneDiffers =
    "differences 1 of 1200 pixels, largest 20 at (17, 11), within (17, 11)-(17, 11), mean "
    "0.006944, PSNR 57.41 dB (0.0833 %)";
const std::string kNoneDiffers =
    "differences 0 of 1200 pixels, largest 20 at (17, 11), mean 0.006944, PSNR 57.41 dB (0.00 %)";

INSTANTIATE_TEST_SUITE_P(
    Thresholds, Numbers,
    // (Without the option, identical or not: the model test's.)
    testing::Values(Start{"BelowItsDifference", true, {"--threshold", "19"}, 19, kOneDiffers},
                    Start{"AtItsDifference", true, {"--threshold", "20"}, 20, kNoneDiffers}),
    [](const testing::TestParamInfo<Start>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- marks

// Marks: the first picture ghosted, each pixel that differs at T magenta;
// the bar and the title say "marks > T", the bar how many pixels differ.
PIXEL_TEST_F(Find, MarksShowTheDifferingPixelAndTheBarCountsThem) {
  const Pair p = onePixel();
  ASSERT_NO_FATAL_FAILURE(write(p));
  ASSERT_NO_FATAL_FAILURE(open({"-geometry", "480x70"}));
  // The canvas centred in the 480 × 30 area.
  constexpr int kLeft = 220;
  auto marks = [&](int t) -> Want {
    return [&, t](int x, int y, Rgb& w) {
      const int cx = x - kLeft;
      if (cx < 0 || cx >= 40) {
        w = kGrey;
      } else if (p.d(cx, y) > t) {
        w = kMagenta;
      } else {
        const Rgb a = p.at(0, cx, y);
        w = {191 + a.r / 4, 191 + a.g / 4, 191 + a.b / 4};
      }
      return true;
    };
  };
  expectBar(barText("fade 0 %", "1 differ (0.0833 %)", "zoom 100 %"));
  ASSERT_NO_FATAL_FAILURE(key(XK_m, 2, kStrip + 10, {"mode marks"}));
  ASSERT_NO_FATAL_FAILURE(expectArea(marks(0)));
  expectBar(barText("marks > 0", "1 differ (0.0833 %)", "zoom 100 %"));
  expectTitle(title_ + kDash + "marks > 0");
  for (int t : {1, 2, 4, 8, 16, 32}) {
    ASSERT_NO_FATAL_FAILURE(key(XK_bracketright, 2, kStrip + 10,
                                {"threshold " + std::to_string(t), differencesLine(p, t)}));
  }
  ASSERT_NO_FATAL_FAILURE(expectArea(marks(32)));
  expectBar(barText("marks > 32", "0 differ (0.00 %)", "zoom 100 %"));
  screen_.move(kLeft + 17, kStrip + 11);
  expectTitle(readout(17, 11, kDash + "marks > 32"));
  EXPECT_EQ(program_.errText(), "");
}

// Zoomed out to the fit, one differing pixel of a large canvas still shows
// magenta, where the canvas pixel is, and nothing else does.
PIXEL_TEST_F(Find, MarksShowAPixelAtTheFit) {
  Pair p = same(1800, 1500);
  change(p, 1234, 777, 100);
  ASSERT_NO_FATAL_FAILURE(write(p));
  ASSERT_NO_FATAL_FAILURE(open({"-geometry", "500x440"}));
  // A fit of 400 / 1500 in the 500 × 400 area, the canvas centred.
  const double zoom = 400.0 / 1500;
  EXPECT_EQ(program_.out()[0].text, zoomLine(zoom));
  const int left = static_cast<int>(std::floor((500 - 1800 * zoom) / 2));
  ASSERT_NO_FATAL_FAILURE(key(XK_m, 2, kStrip + 10, {"mode marks"}));
  const int sx = left + static_cast<int>(1234 * zoom), sy = static_cast<int>(777 * zoom);
  std::string where;
  support::eventually(
      [&] {
        xwin::Pixels px;
        where = "cannot read the window";
        if (!screen_.grab(px)) return false;
        where = "";
        int n = 0;
        for (int y = 0; y + kStrip + kBar < px.height; ++y) {
          for (int x = 0; x < px.width; ++x) {
            if (!sameAs(px.at(x, y + kStrip), kMagenta)) continue;
            ++n;
            if (std::abs(x - sx) > 1 || std::abs(y - sy) > 1) where += " " + place(x, y);
          }
        }
        if (n == 0) where = "no magenta";
        return where.empty();
      },
      kDeadline);
  EXPECT_EQ(where, "") << "magenta near " << place(sx, sy);
}

// ---------------------------------------------------------------- side by side

class Side : public Find {
 protected:
  // The left part's columns; the divider's two follow, then the right
  // part's, as many or one more.
  int part_ = 100;

  // Both parts at 2^n with the canvas's corner at (left, top) of each; a
  // magenta cross in the other part around the pointer's pixel, when the
  // pointer is over one at window (px, py).
  Want sides(int n, int left, int top, int px = -1, int py = -1) {
    const int kPart = part_, kRight = part_ + 2;
    return [=](int x, int y, Rgb& w) {
      const double zoom = std::ldexp(1.0, n);
      const bool right = x >= kRight;
      if (x >= kPart && !right) {
        w = kGrey;
        return true;
      }
      auto pixelOf = [&](int ax, int ay, int& u, int& v) {
        u = static_cast<int>(std::floor((ax - left) / zoom));
        v = static_cast<int>(std::floor((ay - top) / zoom));
        return u >= 0 && v >= 0 && u < 40 && v < 30;
      };
      const int ax = right ? x - kRight : x;
      int u = 0, v = 0;
      if (px >= 0 && (px >= kRight) != right && (px < kPart || px >= kRight)) {
        int pu = 0, pv = 0;
        if (pixelOf(px >= kRight ? px - kRight : px, py - kStrip, pu, pv)) {
          const int mx = static_cast<int>(std::floor(left + (pu + 0.5) * zoom));
          const int my = static_cast<int>(std::floor(top + (pv + 0.5) * zoom));
          if ((ax == mx && std::abs(y - my) <= 4) || (y == my && std::abs(ax - mx) <= 4)) {
            w = kMagenta;
            return true;
          }
        }
      }
      w = pixelOf(ax, y, u, v) ? pair_.at(right ? 1 : 0, u, v) : kGrey;
      return true;
    };
  }
};

// b shows the first picture left, the second right, in one view: the
// wheel and drags act on both from either; the readout names the pixel
// under the pointer and the other part crosses it; the slider changes
// nothing; a resize keeps it; n acts on both; f leaves.
PIXEL_TEST_F(Side, ShowsBothPicturesInOneView) {
  // A 202 × 60 area: parts of 100 columns (0 … 99 and 102 … 201).
  const int kRight = 102;
  Pair p{support::pattern(40, 30, 5), support::pattern(40, 30, 140)};
  ASSERT_NO_FATAL_FAILURE(write(p));
  ASSERT_NO_FATAL_FAILURE(open({"-geometry", "202x100"}));
  // Keys with the pointer over the bar, which crosses nothing.
  const int barX = 150, barY = 90;
  ASSERT_NO_FATAL_FAILURE(key(XK_b, barX, barY, {"mode side by side"}));
  ASSERT_NO_FATAL_FAILURE(expectArea(sides(0, 30, 15)));
  expectBar(barText("side by side", "1,200 differ (100 %)", "zoom 100 %"));
  // Over the left part, the right one crosses the pixel; over the right,
  // the left.
  screen_.move(30 + 10, kStrip + 15 + 12);
  expectTitle(readout(10, 12));
  ASSERT_NO_FATAL_FAILURE(expectArea(sides(0, 30, 15, 40, kStrip + 27)));
  screen_.move(kRight + 30 + 39, kStrip + 15 + 29);
  expectTitle(readout(39, 29));
  ASSERT_NO_FATAL_FAILURE(expectArea(sides(0, 30, 15, kRight + 69, kStrip + 44)));
  // The wheel twice over the right part at its (50, 30): 200 %, then
  // 400 % with the canvas wider than a part, both parts alike.
  const int wx = kRight + 50, wy = kStrip + 30;
  for (int n : {1, 2}) {
    screen_.move(wx, wy);
    const size_t from = mark();
    XTestFakeButtonEvent(screen_.display(), 4, True, 0);
    XTestFakeButtonEvent(screen_.display(), 4, False, 0);
    XSync(screen_.display(), False);
    ASSERT_NO_FATAL_FAILURE(expectLines(from, {zoomLine(1 << n)}, "wheel"));
  }
  ASSERT_NO_FATAL_FAILURE(expectArea(sides(2, -30, -30, wx, wy)));
  // A drag in the left part by (−16, −8) moves both.
  screen_.move(60, kStrip + 40);
  const size_t from = mark();
  screen_.button(true);
  for (int i = 1; i <= 4; ++i) screen_.move(60 - 4 * i, kStrip + 40 - 2 * i);
  screen_.button(false);
  ASSERT_NO_FATAL_FAILURE(expectLines(from, {}, "drag"));
  ASSERT_NO_FATAL_FAILURE(expectArea(sides(2, -46, -38, 44, kStrip + 32)));
  // The slider's End, over it: traced, nothing else.
  ASSERT_NO_FATAL_FAILURE(key(XK_End, 120, 10, {"slider 1.000000"}));
  ASSERT_NO_FATAL_FAILURE(expectArea(sides(2, -46, -38)));
  // 303 wide: parts of 150 and 151, the canvas point at the centre kept.
  ASSERT_TRUE(screen_.resize(303, 100));
  part_ = 150;
  ASSERT_NO_FATAL_FAILURE(expectArea(sides(2, -21, -38)));
  // Every pixel differs: one spot, whose first pixel n puts under the
  // parts' centre (75, 30), both.
  ASSERT_NO_FATAL_FAILURE(key(XK_n, barX, barY, {"spot 1 of 1 at (0, 0)"}));
  ASSERT_NO_FATAL_FAILURE(expectArea(sides(2, 74, 29)));
  // f: fade over the whole area, the slider's t of 1, the canvas point at
  // the centre kept, the narrower canvas centred.
  ASSERT_NO_FATAL_FAILURE(key(XK_f, barX, barY, {"mode fade"}));
  ASSERT_NO_FATAL_FAILURE(expectArea([&](int x, int y, Rgb& w) {
    const int u = static_cast<int>(std::floor((x - 72) / 4.0));
    const int v = static_cast<int>(std::floor((y - 29) / 4.0));
    w = u >= 0 && v >= 0 && u < 40 && v < 30 ? pair_.at(1, u, v) : kGrey;
    return true;
  }));
  expectBar(barText("fade 100 %", "1,200 differ (100 %)", "zoom 400 %"));
  EXPECT_EQ(program_.errText(), "");
}

}  // namespace

int main(int argc, char** argv) {
  support::initTests(&argc, argv);
  return RUN_ALL_TESTS();
}
