// The compare program's view maths without a window: reductions against a
// brute-force area average and a brute-force largest difference, every exact
// frame against the pixels the modes define, one differing pixel at every
// kind of zoom, the one-picture looks against the fade's ends, a missing
// picture against white, zoom steps, pointer-anchored zoom, placement and
// resizing, and the filtered fit.

#include "compare/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "blend/blend.h"
#include "tests/support/rgb_picture.h"

namespace {

using compare::Canvas;
using compare::Frame;
using compare::Look;
using compare::Mode;
using compare::View;

constexpr auto pattern = &support::rgbPattern;
using Picture = support::RgbPicture;

struct Pair {
  Picture first, second;
  Canvas canvas;
};

// Two pictures on their canvas, reduced.
void makePair(Pair& pair, int w1, int h1, int w2, int h2) {
  pair.first = pattern(w1, h1, 3);
  pair.second = pattern(w2, h2, 101);
  compare::placePictures(pair.canvas, pair.first.rgb.data(), w1, h1, pair.second.rgb.data(), w2,
                         h2);
  compare::buildReductions(pair.canvas, 0);
  compare::buildReductions(pair.canvas, 1);
  compare::buildLargestDifferences(pair.canvas);
}

struct Rgb {
  int c[3];
};

// Canvas pixel (x, y) of layer `which` by the definition: the picture
// centred, rounded down, on white.
Rgb canvasValue(const Pair& pair, int which, int x, int y) {
  const Picture& p = which == 0 ? pair.first : pair.second;
  const int x0 = (pair.canvas.width - p.width) / 2, y0 = (pair.canvas.height - p.height) / 2;
  if (x < x0 || y < y0 || x >= x0 + p.width || y >= y0 + p.height) return {{255, 255, 255}};
  const unsigned char* v = &p.rgb[(static_cast<size_t>(y - y0) * p.width + (x - x0)) * 3];
  return {{v[0], v[1], v[2]}};
}

// The rounded average (halves up) of the canvas pixels of block (bx, by) of
// side 2^k, cut by the canvas's edge.
Rgb blockAverage(const Pair& pair, int which, int k, int bx, int by) {
  const int side = 1 << k;
  long sum[3] = {0, 0, 0}, n = 0;
  for (int y = by * side; y < std::min((by + 1) * side, pair.canvas.height); ++y) {
    for (int x = bx * side; x < std::min((bx + 1) * side, pair.canvas.width); ++x) {
      const Rgb v = canvasValue(pair, which, x, y);
      for (int c = 0; c < 3; ++c) sum[c] += v.c[c];
      ++n;
    }
  }
  Rgb out{};
  for (int c = 0; c < 3; ++c) out.c[c] = static_cast<int>((2 * sum[c] + n) / (2 * n));
  return out;
}

// Per channel, the largest |first − second| over the canvas pixels of
// block (bx, by) of side 2^k, cut by the canvas's edge.
Rgb blockLargest(const Pair& pair, int k, int bx, int by) {
  const int side = 1 << k;
  Rgb out{{0, 0, 0}};
  for (int y = by * side; y < std::min((by + 1) * side, pair.canvas.height); ++y) {
    for (int x = bx * side; x < std::min((bx + 1) * side, pair.canvas.width); ++x) {
      const Rgb a = canvasValue(pair, 0, x, y), b = canvasValue(pair, 1, x, y);
      for (int c = 0; c < 3; ++c) out.c[c] = std::max(out.c[c], std::abs(a.c[c] - b.c[c]));
    }
  }
  return out;
}

// Level k of a source (a picture, or kLargestSource) at block (bx, by), as
// the program reads it: the whole row, then the block.
Rgb levelValue(const Canvas& canvas, int source, int k, int bx, int by) {
  const int n = (canvas.width + (1 << k) - 1) >> k;
  std::vector<unsigned char> scratch(compare::levelScratch(n));
  const unsigned char* v = compare::levelRow(canvas, source, k, by, 0, n, scratch.data()) + bx * 3;
  return {{v[0], v[1], v[2]}};
}

struct Sizes {
  int w1, h1, w2, h2;
};

void PrintTo(const Sizes& s, std::ostream* os) {
  *os << s.w1 << " x " << s.h1 << " and " << s.w2 << " x " << s.h2;
}

std::string sizesName(const testing::TestParamInfo<Sizes>& i) {
  const Sizes& s = i.param;
  return std::to_string(s.w1) + "x" + std::to_string(s.h1) + "_" + std::to_string(s.w2) + "x" +
         std::to_string(s.h2);
}

// Wider and lower against narrower and taller, odd and even differences, a
// single pixel, and sizes off every power of two.
const Sizes kSizes[] = {
    {171, 97, 130, 122}, {67, 5, 3, 67}, {1, 1, 129, 65}, {200, 120, 200, 120}, {255, 1, 2, 255}};

// Every block of level k on `canvas`, `got` against `want`: the first
// three channels that differ, each a failure after `what`.
void expectBlocks(const Canvas& canvas, int k, const std::string& what,
                  const std::function<Rgb(int bx, int by)>& want,
                  const std::function<Rgb(int bx, int by)>& got) {
  const int side = 1 << k;
  const int bw = (canvas.width + side - 1) / side;
  const int bh = (canvas.height + side - 1) / side;
  int bad = 0;
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      const Rgb w = want(bx, by), g = got(bx, by);
      for (int c = 0; c < 3; ++c) {
        if (g.c[c] != w.c[c] && bad++ < 3) {
          ADD_FAILURE() << what << " block (" << bx << ", " << by << ") channel " << c << ": "
                        << g.c[c] << ", expected " << w.c[c];
        }
      }
    }
  }
}

class Reductions : public testing::TestWithParam<Sizes> {};

TEST_P(Reductions, EveryBlockIsTheRoundedAverageOfTheCanvasPixelsItCovers) {
  const Sizes& s = GetParam();
  Pair pair;
  makePair(pair, s.w1, s.h1, s.w2, s.h2);
  for (int which = 0; which < 2; ++which) {
    for (int k = 1; k <= compare::kLevels; ++k) {
      expectBlocks(
          pair.canvas, k, "layer " + std::to_string(which) + " level " + std::to_string(k),
          [&](int bx, int by) { return blockAverage(pair, which, k, bx, by); },
          [&](int bx, int by) { return levelValue(pair.canvas, which, k, bx, by); });
    }
  }
}

// A side with no picture, white at the other's size, and no picture at all.
const Sizes kMissing[] = {{0, 0, 40, 30}, {37, 21, 0, 0}, {0, 0, 0, 0}};

INSTANTIATE_TEST_SUITE_P(Pairs, Reductions, testing::ValuesIn(kSizes), sizesName);
INSTANTIATE_TEST_SUITE_P(Missing, Reductions, testing::ValuesIn(kMissing), sizesName);

class LargestDifferences : public testing::TestWithParam<Sizes> {};

// Blocks cut by the canvas's edge, pictures of different sizes (where one
// alone covers a block, against white), and blocks beyond both pictures,
// which are not stored and read as 0.
TEST_P(LargestDifferences, EveryBlockHoldsTheLargestDifferenceOfItsCanvasPixelsPerChannel) {
  const Sizes& s = GetParam();
  Pair pair;
  makePair(pair, s.w1, s.h1, s.w2, s.h2);
  for (int k = 1; k <= compare::kLevels; ++k) {
    expectBlocks(
        pair.canvas, k, "level " + std::to_string(k),
        [&](int bx, int by) { return blockLargest(pair, k, bx, by); },
        [&](int bx, int by) {
          return levelValue(pair.canvas, compare::kLargestSource, k, bx, by);
        });
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, LargestDifferences, testing::ValuesIn(kSizes), sizesName);
INSTANTIATE_TEST_SUITE_P(Missing, LargestDifferences, testing::ValuesIn(kMissing), sizesName);

// What area pixel (x, y) must show at an exact zoom, from the definitions:
// the canvas pixel (or block average) under the pixel's centre, then the
// mode on the two values.
Rgb expectedPixel(const Pair& pair, const View& v, const Look& look, int x, int y) {
  const int n = static_cast<int>(std::lround(std::log2(v.zoom)));
  const int k = n < 0 ? -n : 0;
  const int side = 1 << k;
  const int bw = (pair.canvas.width + side - 1) / side;
  const int bh = (pair.canvas.height + side - 1) / side;
  // In level pixels: zoomed in, one covers 2^n screen pixels.
  const double scale = n > 0 ? (1 << n) : 1;
  const int bx = static_cast<int>(std::floor((x - v.left) / scale));
  const int by = static_cast<int>(std::floor((y - v.top) / scale));
  if (bx < 0 || by < 0 || bx >= bw || by >= bh) return {{0x40, 0x40, 0x40}};
  const Rgb a = blockAverage(pair, 0, k, bx, by);
  const Rgb b = blockAverage(pair, 1, k, bx, by);
  const Rgb most = blockLargest(pair, k, bx, by);
  const int split = static_cast<int>(std::floor(static_cast<double>(look.t) * pair.canvas.width));
  const bool secondSide = (bx + 0.5) * side < split;
  const bool differs = std::max({most.c[0], most.c[1], most.c[2]}) > look.threshold;
  Rgb out{};
  for (int c = 0; c < 3; ++c) {
    switch (look.mode) {
      case Mode::kFade:
        out.c[c] = blendByteInDouble(look.t, static_cast<unsigned char>(a.c[c]),
                                     static_cast<unsigned char>(b.c[c]));
        break;
      case Mode::kSwipe:
        out.c[c] = secondSide ? b.c[c] : a.c[c];
        break;
      case Mode::kDifference:
        out.c[c] = std::min(255, most.c[c] * look.factor);
        break;
      case Mode::kMarks:
        out.c[c] = differs ? (c == 1 ? 0 : 255) : 191 + a.c[c] / 4;
        break;
      case Mode::kFirst:
        out.c[c] = a.c[c];
        break;
      case Mode::kSecond:
        out.c[c] = b.c[c];
        break;
    }
  }
  return out;
}

// "" when the frame shows what the definitions say, else where it does not.
std::string frameDiff(const Pair& pair, const View& v, const Look& look, const Frame& frame) {
  int bad = 0;
  std::string first;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Rgb want = expectedPixel(pair, v, look, x, y);
      const unsigned char* got = compare::framePixel(frame, x, y);
      if (got[0] != want.c[0] || got[1] != want.c[1] || got[2] != want.c[2]) {
        if (bad++ == 0) {
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                  std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                  std::to_string(got[2]) + ", expected " + std::to_string(want.c[0]) + "," +
                  std::to_string(want.c[1]) + "," + std::to_string(want.c[2]);
        }
      }
    }
  }
  return bad == 0 ? "" : std::to_string(bad) + " pixels differ; first " + first;
}

struct Shot {
  const char* name;
  double zoom;
  double left, top;  // before settling in a 150 × 110 area
  Look look;
};

void PrintTo(const Shot& s, std::ostream* os) { *os << s.name; }

class ExactFrame : public testing::TestWithParam<Shot> {};

// Every zoom of the wheel's range in every mode, the canvas both smaller
// than the area and panned across it, in a frame reused between shots.
TEST_P(ExactFrame, ShowsTheModeOfTheBlocksUnderEachPixel) {
  const Shot& shot = GetParam();
  Pair pair;
  makePair(pair, 171, 97, 130, 122);
  constexpr int kWidth = 150, kHeight = 110;
  Frame frame;
  for (const Sizes& area : {Sizes{kWidth, kHeight, 0, 0}, Sizes{kWidth + 7, kHeight - 13, 0, 0}}) {
    View v;
    v.zoom = shot.zoom;
    v.left = shot.left;
    v.top = shot.top;
    compare::settle(v, pair.canvas.width, pair.canvas.height, area.w1, area.h1);
    compare::render(pair.canvas, v, shot.look, area.w1, area.h1, frame);
    EXPECT_EQ(frameDiff(pair, v, shot.look, frame), "")
        << "area " << area.w1 << " x " << area.h1 << ", canvas at (" << v.left << ", " << v.top
        << ")";
  }
}

constexpr Look kFadeAt(float t) { return {Mode::kFade, t, 1}; }
constexpr Look kSwipeAt(float t) { return {Mode::kSwipe, t, 1}; }
constexpr Look kDifferenceBy(int factor) { return {Mode::kDifference, 0.3f, factor}; }
constexpr Look kMarksOver(int threshold) { return {Mode::kMarks, 0.3f, 1, threshold}; }
constexpr Look kAlone(Mode mode) { return {mode, 0.6f, 1}; }

INSTANTIATE_TEST_SUITE_P(
    Zooms, ExactFrame,
    testing::Values(Shot{"FadeAtZeroFull", 1, 0, 0, kFadeAt(0)},
                    Shot{"FadeAtOneFull", 1, -21, -5, kFadeAt(1)},
                    Shot{"FadePagedFull", 1, -21, -5, kFadeAt(6.0f / 102)},
                    Shot{"FadeZoomedIn", 4, -300, -170, kFadeAt(0.37f)},
                    Shot{"FadeMostZoomedIn", 32, -2000, -1700, kFadeAt(0.5f)},
                    Shot{"FadeHalf", 0.5, 0, 0, kFadeAt(0.7f)},
                    Shot{"FadeSmallest", 1.0 / 64, 0, 0, kFadeAt(0.2f)},
                    Shot{"SwipeFull", 1, -10, 0, kSwipeAt(0.31f)},
                    Shot{"SwipeZoomedIn", 8, -700, -300, kSwipeAt(0.52f)},
                    Shot{"SwipeQuarter", 0.25, 0, 0, kSwipeAt(0.43f)},
                    Shot{"SwipeEighth", 0.125, 0, 0, kSwipeAt(0.61f)},
                    Shot{"SwipeAtOne", 0.5, 0, 0, kSwipeAt(1)},
                    Shot{"DifferenceFull", 1, -3, -9, kDifferenceBy(1)},
                    Shot{"DifferenceSaturated", 2, -40, -40, kDifferenceBy(16)},
                    Shot{"DifferenceQuarter", 0.25, 0, 0, kDifferenceBy(4)},
                    Shot{"DifferenceSmallest", 1.0 / 64, 0, 0, kDifferenceBy(1)},
                    Shot{"MarksFull", 1, -3, -9, kMarksOver(100)},
                    Shot{"MarksZoomedIn", 4, -300, -170, kMarksOver(60)},
                    Shot{"MarksHalf", 0.5, 0, 0, kMarksOver(230)},
                    Shot{"MarksQuarter", 0.25, 0, 0, kMarksOver(250)},
                    Shot{"FirstFull", 1, -21, -5, kAlone(Mode::kFirst)},
                    Shot{"FirstEighth", 0.125, 0, 0, kAlone(Mode::kFirst)},
                    Shot{"SecondZoomedIn", 2, -40, -40, kAlone(Mode::kSecond)},
                    Shot{"SecondQuarter", 0.25, 0, 0, kAlone(Mode::kSecond)}),
    [](const testing::TestParamInfo<Shot>& i) { return std::string(i.param.name); });

// The blocks of level k that screen pixel s's footprint, canvas interval
// [(s − at) / zoom, (s + 1 − at) / zoom), touches: first … last.
void touched(int s, double at, double zoom, int k, int& first, int& last) {
  const double side = 1 << k;
  const double lo = (s - at) / zoom, hi = (s + 1 - at) / zoom;
  first = static_cast<int>(std::floor(lo / side));
  last = static_cast<int>(std::ceil(hi / side)) - 1;
}

// The level whose blocks a screen pixel covering several canvas pixels
// takes: at an exact zoom on whole pixels the one of that zoom, else the
// finer of the two around it.
int levelFor(const View& v) { return static_cast<int>(std::floor(std::log2(1 / v.zoom) + 1e-9)); }

// Whether area pixel (x, y) shows the canvas: at an exact zoom on whole
// pixels where it shows a block (the last ones cut by the canvas's edge
// show whole), else where its centre is on the canvas.
bool onCanvas(const View& v, int cw, int ch, int x, int y) {
  if (v.zoom < 1 && compare::exactZoom(v.zoom) && v.left == std::floor(v.left) &&
      v.top == std::floor(v.top)) {
    const int k = levelFor(v), side = 1 << k;
    const int bx = static_cast<int>(std::floor(x - v.left)),
              by = static_cast<int>(std::floor(y - v.top));
    return bx >= 0 && by >= 0 && bx < (cw + side - 1) / side && by < (ch + side - 1) / side;
  }
  int cx, cy;
  return compare::canvasPixel(v, cw, ch, x, y, cx, cy);
}

struct Framing {
  const char* name;
  double zoom;  // 0: fitted
  int width, height;
};

void PrintTo(const Framing& f, std::ostream* os) { *os << f.name; }

View framed(const Framing& f, int canvasWidth, int canvasHeight) {
  if (f.zoom == 0) return compare::fittedView(canvasWidth, canvasHeight, f.width, f.height);
  View v;  // the canvas's centre at the area's
  v.zoom = f.zoom;
  v.left = (f.width - canvasWidth * f.zoom) / 2;
  v.top = (f.height - canvasHeight * f.zoom) / 2;
  compare::settle(v, canvasWidth, canvasHeight, f.width, f.height);
  return v;
}

const Framing kFramings[] = {
    {"Full", 1, 320, 210},       {"Quarter", 0.25, 90, 60},  {"FittedAboveHalf", 0, 160, 120},
    {"FittedThird", 0, 100, 70}, {"FittedSmall", 0, 37, 23}, {"ZoomedIn", 1.5, 90, 60},
    {"Resampled", 0.3, 90, 60}};

class OneDifferingPixel : public testing::TestWithParam<Framing> {};

// A flat picture and its copy with one pixel's green 40 higher: in the
// difference look, every screen pixel covering it shows 40 × 4 in green and
// every other black; in the marks look it is magenta while the threshold
// is below 40, and everything else the flat colour ghosted.
TEST_P(OneDifferingPixel, ShowsAtItsFullDifferenceAtEveryZoom) {
  constexpr int kW = 300, kH = 200, kX = 137, kY = 91;
  Pair pair;
  pair.first = Picture{kW, kH, {}};
  for (int i = 0; i < kW * kH; ++i) pair.first.rgb.insert(pair.first.rgb.end(), {100, 150, 200});
  pair.second = pair.first;
  pair.second.rgb[(static_cast<size_t>(kY) * kW + kX) * 3 + 1] = 190;
  compare::placePictures(pair.canvas, pair.first.rgb.data(), kW, kH, pair.second.rgb.data(), kW,
                         kH);
  compare::buildReductions(pair.canvas, 0);
  compare::buildReductions(pair.canvas, 1);
  compare::buildLargestDifferences(pair.canvas);
  const Framing& f = GetParam();
  const View v = framed(f, kW, kH);
  const bool onBlocks =
      compare::exactZoom(v.zoom) && v.left == std::floor(v.left) && v.top == std::floor(v.top);
  // Whether screen pixel (x, y) shows the differing pixel.
  auto covers = [&](int x, int y) {
    int cx, cy;
    if (v.zoom >= 1 || onBlocks) {
      if (!compare::canvasPixel(v, kW, kH, x, y, cx, cy)) return false;
      const int k = v.zoom >= 1 ? 0 : levelFor(v);
      return cx >> k == kX >> k && cy >> k == kY >> k;
    }
    const int k = levelFor(v);
    int x0, x1, y0, y1;
    touched(x, v.left, v.zoom, k, x0, x1);
    touched(y, v.top, v.zoom, k, y0, y1);
    return (kX >> k) >= x0 && (kX >> k) <= x1 && (kY >> k) >= y0 && (kY >> k) <= y1;
  };
  struct Case {
    Look look;
    Rgb shown, elsewhere;
  };
  const Rgb ghost{{191 + 25, 191 + 37, 191 + 50}}, magenta{{255, 0, 255}};
  for (const Case& c : {Case{{Mode::kDifference, 0, 4}, {{0, 160, 0}}, {{0, 0, 0}}},
                        Case{{Mode::kDifference, 0, 8}, {{0, 255, 0}}, {{0, 0, 0}}},
                        Case{kMarksOver(0), magenta, ghost}, Case{kMarksOver(39), magenta, ghost},
                        Case{kMarksOver(40), ghost, ghost}}) {
    Frame frame;
    compare::render(pair.canvas, v, c.look, f.width, f.height, frame);
    int bad = 0, shown = 0;
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        int cx, cy;
        Rgb want{{0x40, 0x40, 0x40}};
        if (compare::canvasPixel(v, kW, kH, x, y, cx, cy)) {
          want = covers(x, y) ? c.shown : c.elsewhere;
          shown += covers(x, y);
        }
        const unsigned char* got = compare::framePixel(frame, x, y);
        if ((got[0] != want.c[0] || got[1] != want.c[1] || got[2] != want.c[2]) && bad++ < 3) {
          ADD_FAILURE() << "mode " << static_cast<int>(c.look.mode) << " threshold "
                        << c.look.threshold << ", zoom " << v.zoom << ": (" << x << ", " << y
                        << ") is " << +got[0] << "," << +got[1] << "," << +got[2] << ", expected "
                        << want.c[0] << "," << want.c[1] << "," << want.c[2];
        }
      }
    }
    EXPECT_GT(shown, 0) << "zoom " << v.zoom;
  }
}

INSTANTIATE_TEST_SUITE_P(Zooms, OneDifferingPixel, testing::ValuesIn(kFramings),
                         [](const testing::TestParamInfo<Framing>& i) {
                           return std::string(i.param.name);
                         });

// Zoomed out between two reductions, of two patterns of different sizes:
// each screen pixel shows per channel the largest difference over the
// blocks of the finer reduction its footprint touches.
TEST(ResampledDifference, IsTheLargestOverTheBlocksEachFootprintTouches) {
  Pair pair;
  makePair(pair, 171, 97, 130, 122);
  const int cw = pair.canvas.width, ch = pair.canvas.height;
  for (const double zoom : {0.7, 0.3, 0.2, 0.09}) {
    for (const double left : {0.0, 3.25}) {
      View v;
      v.zoom = zoom;
      v.left = left;
      v.top = 1.6;
      const int k = levelFor(v);
      Frame frame;
      compare::render(pair.canvas, v, kDifferenceBy(2), 150, 110, frame);
      int bad = 0;
      for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
          int cx, cy;
          Rgb want{{0x40, 0x40, 0x40}};
          if (compare::canvasPixel(v, cw, ch, x, y, cx, cy)) {
            int x0, x1, y0, y1;
            touched(x, v.left, zoom, k, x0, x1);
            touched(y, v.top, zoom, k, y0, y1);
            const int bw = (cw + (1 << k) - 1) >> k, bh = (ch + (1 << k) - 1) >> k;
            want = {{0, 0, 0}};
            for (int by = std::max(y0, 0); by <= std::min(y1, bh - 1); ++by) {
              for (int bx = std::max(x0, 0); bx <= std::min(x1, bw - 1); ++bx) {
                const Rgb m = blockLargest(pair, k, bx, by);
                for (int c = 0; c < 3; ++c)
                  want.c[c] = std::max(want.c[c], std::min(255, 2 * m.c[c]));
              }
            }
          }
          const unsigned char* got = compare::framePixel(frame, x, y);
          if ((got[0] != want.c[0] || got[1] != want.c[1] || got[2] != want.c[2]) && bad++ < 3) {
            ADD_FAILURE() << "zoom " << zoom << " left " << left << ": (" << x << ", " << y
                          << ") is " << +got[0] << "," << +got[1] << "," << +got[2] << ", expected "
                          << want.c[0] << "," << want.c[1] << "," << want.c[2];
          }
        }
      }
    }
  }
}

// kFirst and kSecond show what the fade shows at t = 0 and t = 1, and the
// marks with nothing over the threshold the fade at t = 0 ghosted, at every
// kind of zoom; in a frame reused across the looks too, which makes each
// resampled picture only once a look needs it.
TEST(OnePictureLooks, AreTheFadesEndsAndTheMarksItsGhost) {
  Pair pair;
  makePair(pair, 171, 97, 130, 122);
  const int cw = pair.canvas.width, ch = pair.canvas.height;
  for (const Framing& f : kFramings) {
    const View v = framed(f, cw, ch);
    auto fresh = [&](const Look& look) {
      Frame frame;
      compare::render(pair.canvas, v, look, f.width, f.height, frame);
      return frame.rgb;
    };
    const std::vector<unsigned char> start = fresh(kFadeAt(0)), end = fresh(kFadeAt(1));
    Frame reused;
    for (int round = 0; round < 2; ++round) {
      compare::render(pair.canvas, v, kAlone(Mode::kFirst), f.width, f.height, reused);
      EXPECT_EQ(reused.rgb, start) << f.name << " first, round " << round;
      compare::render(pair.canvas, v, kAlone(Mode::kSecond), f.width, f.height, reused);
      EXPECT_EQ(reused.rgb, end) << f.name << " second, round " << round;
      compare::render(pair.canvas, v, kFadeAt(0), f.width, f.height, reused);
      EXPECT_EQ(reused.rgb, start) << f.name << " fade, round " << round;
    }
    EXPECT_EQ(fresh(kAlone(Mode::kFirst)), start) << f.name;
    EXPECT_EQ(fresh(kAlone(Mode::kSecond)), end) << f.name;
    compare::render(pair.canvas, v, kMarksOver(255), f.width, f.height, reused);
    int bad = 0;
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        const unsigned char* fade =
            &start[(static_cast<size_t>(f.height - 1 - y) * f.width + x) * 3];
        const unsigned char* got = compare::framePixel(reused, x, y);
        const bool on = onCanvas(v, cw, ch, x, y);
        for (int c = 0; c < 3; ++c) {
          const int want = on ? 191 + fade[c] / 4 : 0x40;
          if (got[c] != want && bad++ < 3) {
            ADD_FAILURE() << f.name << ": (" << x << ", " << y << ") channel " << c << " is "
                          << +got[c] << ", expected " << want;
          }
        }
      }
    }
  }
}

// A side with no picture (0 × 0, as for "/dev/null") shows exactly as a
// white picture of the other's size, in every look at every kind of zoom,
// whichever side it is; with no picture on either side the area is grey.
TEST(MissingPicture, LooksLikeWhiteOfTheOthersSize) {
  const Picture other = pattern(40, 30, 7);
  const Picture white{40, 30, std::vector<unsigned char>(40 * 30 * 3, 255)};
  const Look looks[] = {kFadeAt(0.4f),  kSwipeAt(0.5f),       kDifferenceBy(2),
                        kMarksOver(30), kAlone(Mode::kFirst), kAlone(Mode::kSecond)};
  const Framing framings[] = {{"Full", 1, 50, 40},
                              {"Quarter", 0.25, 20, 15},
                              {"Fitted", 0, 23, 17},
                              {"ZoomedIn", 2.5, 50, 40},
                              {"Resampled", 0.3, 20, 15}};
  for (const int missing : {0, 1}) {
    Canvas without, with;
    const Picture none{0, 0, {}};
    const Picture* sides[2][2] = {{&none, &other}, {&white, &other}};
    if (missing == 1) {
      std::swap(sides[0][0], sides[0][1]);
      std::swap(sides[1][0], sides[1][1]);
    }
    Canvas* canvases[2] = {&without, &with};
    for (int n = 0; n < 2; ++n) {
      compare::placePictures(*canvases[n], sides[n][0]->rgb.data(), sides[n][0]->width,
                             sides[n][0]->height, sides[n][1]->rgb.data(), sides[n][1]->width,
                             sides[n][1]->height);
      compare::buildReductions(*canvases[n], 0);
      compare::buildReductions(*canvases[n], 1);
      compare::buildLargestDifferences(*canvases[n]);
    }
    for (const Framing& f : framings) {
      const View v = framed(f, 40, 30);
      for (const Look& look : looks) {
        Frame a, b;
        compare::render(without, v, look, f.width, f.height, a);
        compare::render(with, v, look, f.width, f.height, b);
        EXPECT_EQ(a.rgb, b.rgb) << "missing " << missing << ", " << f.name << ", mode "
                                << static_cast<int>(look.mode);
      }
    }
  }
  Canvas empty;
  compare::placePictures(empty, nullptr, 0, 0, nullptr, 0, 0);
  compare::buildReductions(empty, 0);
  compare::buildReductions(empty, 1);
  compare::buildLargestDifferences(empty);
  for (const Framing& f : framings) {
    const View v = framed(f, 0, 0);
    for (const Look& look : looks) {
      Frame frame;
      compare::render(empty, v, look, f.width, f.height, frame);
      EXPECT_EQ(frame.rgb, std::vector<unsigned char>(frame.rgb.size(), 0x40))
          << f.name << ", mode " << static_cast<int>(look.mode);
    }
  }
}

// The full-size marks image, row by row, is the marks look at 100 %.
TEST(MarksImage, IsTheMarksLookAtFullSize) {
  Pair pair;
  makePair(pair, 171, 97, 130, 122);
  const int cw = pair.canvas.width, ch = pair.canvas.height;
  View v;
  compare::settle(v, cw, ch, cw, ch);
  Frame frame;
  compare::render(pair.canvas, v, kMarksOver(120), cw, ch, frame);
  std::vector<unsigned char> row(static_cast<size_t>(cw) * 3);
  for (int y = 0; y < ch; ++y) {
    compare::marksImageRow(pair.canvas, 120, y, row.data());
    EXPECT_EQ(0, std::memcmp(row.data(), compare::framePixel(frame, 0, y), row.size()))
        << "row " << y;
  }
}

TEST(ZoomStep, GoesToTheNextPowerOfTwoWithinTheWheelsRange) {
  struct Step {
    double from;
    int direction;
    double to;
  };
  const Step steps[] = {
      {1, 1, 2},     {1, -1, 0.5},    {32, 1, 32},          {1.0 / 64, -1, 1.0 / 64},
      {0.3, 1, 0.5}, {0.3, -1, 0.25}, {0.25, 1, 0.5},       {5, -1, 4},
      {100, -1, 32}, {100, 1, 100},   {0.001, 1, 1.0 / 64}, {0.001, -1, 0.001}};
  for (const Step& s : steps) {
    EXPECT_EQ(compare::zoomStep(s.from, s.direction), s.to) << s.from << " " << s.direction;
  }
}

// From 100 % to 32 and back out, the canvas pixel under the pointer stays
// under it, at points all over the area and near its edges.
TEST(ZoomAt, KeepsTheCanvasPixelUnderThePointer) {
  constexpr int kW = 171, kH = 97;
  for (const int px : {0, 1, 57, 85, 170}) {
    for (const int py : {0, 40, 96}) {
      View v;
      compare::settle(v, kW, kH, kW, kH);
      int cx = -1, cy = -1;
      ASSERT_TRUE(compare::canvasPixel(v, kW, kH, px, py, cx, cy));
      for (double zoom = 2; zoom <= 32; zoom *= 2) {
        v = compare::zoomedAt(v, zoom, px + 0.5, py + 0.5, kW, kH, kW, kH);
        int x = -1, y = -1;
        ASSERT_TRUE(compare::canvasPixel(v, kW, kH, px, py, x, y));
        EXPECT_EQ(x, cx) << "zoom " << zoom << " at " << px << ", " << py;
        EXPECT_EQ(y, cy) << "zoom " << zoom << " at " << px << ", " << py;
        EXPECT_EQ(v.left, std::floor(v.left));
      }
    }
  }
}

// A canvas smaller than the area is centred; a larger one can be dragged
// only until the area's centre reaches its edge.
TEST(Settle, CentresASmallCanvasAndKeepsALargeOneOnTheAreasCentre) {
  View v;
  v.left = 500;
  v.top = -500;
  compare::settle(v, 101, 50, 160, 80);
  EXPECT_EQ(v.left, 30);  // (160 − 101) / 2 = 29.5, rounded up
  EXPECT_EQ(v.top, 15);
  v.zoom = 4;  // 404 × 200 on the 160 × 80 area
  v.left = 1000;
  v.top = -1000;
  compare::settle(v, 101, 50, 160, 80);
  EXPECT_EQ(v.left, 80);
  EXPECT_EQ(v.top, 40 - 200);
}

TEST(Resized, AFittedViewFitsAgainAndAZoomedOneKeepsItsCentre) {
  View fitted = compare::fittedView(6000, 4000, 1000, 500);
  EXPECT_EQ(fitted.zoom, 0.125);
  fitted = compare::resized(fitted, 6000, 4000, 1000, 500, 600, 700);
  EXPECT_TRUE(fitted.fitted);
  EXPECT_EQ(fitted.zoom, 0.1);
  EXPECT_EQ(fitted.left, 0);
  EXPECT_EQ(fitted.top, 150);

  View zoomed;
  zoomed.left = -2000;
  zoomed.top = -1000;
  compare::settle(zoomed, 6000, 4000, 1000, 500);
  const View after = compare::resized(zoomed, 6000, 4000, 1000, 500, 1400, 301);
  EXPECT_FALSE(after.fitted);
  EXPECT_EQ(after.zoom, 1);
  // Canvas point (2500, 1250) stays at the centre: 700 − 2500, 150.5 − 1250 rounded.
  EXPECT_EQ(after.left, -1800);
  EXPECT_EQ(after.top, -1099);
}

// A one-pixel checkerboard fitted between two reductions shows its average
// grey (127.5, rounded up), not a pattern of its own: a ripple of a few
// levels at most, the largest just below 100 %.
TEST(Fit, BetweenTwoReductionsIsFiltered) {
  constexpr int kW = 1203, kH = 805;
  std::vector<unsigned char> board(static_cast<size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      for (int c = 0; c < 3; ++c)
        board[(static_cast<size_t>(y) * kW + x) * 3 + c] = ((x + y) & 1) * 255;
    }
  }
  Canvas canvas;
  compare::placePictures(canvas, board.data(), kW, kH, board.data(), kW, kH);
  compare::buildReductions(canvas, 0);
  compare::buildReductions(canvas, 1);
  for (const int areaWidth : {300, 420, 640, 911, 1150}) {
    const View v = compare::fittedView(kW, kH, areaWidth, areaWidth);
    ASSERT_FALSE(compare::exactZoom(v.zoom)) << v.zoom;
    Frame frame;
    compare::render(canvas, v, kFadeAt(0.5f), areaWidth, areaWidth, frame);
    int worst = 0;
    // Inside the canvas, away from its edges.
    for (int y = static_cast<int>(v.top) + 2; y < v.top + kH * v.zoom - 2; ++y) {
      for (int x = 2; x < areaWidth - 2; ++x) {
        const int g = compare::framePixel(frame, x, y)[0];
        worst = std::max(worst, std::abs(g - 128));
      }
    }
    EXPECT_LE(worst, 5) << "zoom " << v.zoom;
  }
}

}  // namespace
