// The compare program's view maths without a window: reductions against a
// brute-force area average, every exact frame against the pixels the modes
// define, zoom steps, pointer-anchored zoom, placement and resizing, and the
// filtered fit.

#include "compare/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "blend/blend.h"

namespace {

using compare::Canvas;
using compare::Frame;
using compare::Look;
using compare::Mode;
using compare::View;

struct Picture {
  int width, height;
  std::vector<unsigned char> rgb;
};

// Every channel depends on x, y and the channel, so shifted or mirrored
// blocks differ, and neighbours differ by odd amounts so averages round.
Picture pattern(int width, int height, int seed) {
  Picture p{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v[3] = {x * 37 + y * 11 + seed, (x ^ (y * 3)) * 29 + seed, x * y + 7 * seed};
      for (int c = 0; c < 3; ++c) p.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = v[c] & 255;
    }
  }
  return p;
}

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
  Rgb out;
  for (int c = 0; c < 3; ++c) out.c[c] = static_cast<int>((2 * sum[c] + n) / (2 * n));
  return out;
}

Rgb reducedValue(const Canvas& canvas, int which, int k, int bx, int by) {
  const compare::Grid& g = canvas.layer[which].level[k];
  if (bx < g.x || by < g.y || bx >= g.x + g.width || by >= g.y + g.height) {
    return {{255, 255, 255}};
  }
  const unsigned char* v = g.rgb + (static_cast<size_t>(by - g.y) * g.width + (bx - g.x)) * 3;
  return {{v[0], v[1], v[2]}};
}

struct Sizes {
  int w1, h1, w2, h2;
};

std::string sizesName(const testing::TestParamInfo<Sizes>& i) {
  const Sizes& s = i.param;
  return std::to_string(s.w1) + "x" + std::to_string(s.h1) + "_" + std::to_string(s.w2) + "x" +
         std::to_string(s.h2);
}

// Wider and lower against narrower and taller, odd and even differences, a
// single pixel, and sizes off every power of two.
const Sizes kSizes[] = {
    {171, 97, 130, 122}, {67, 5, 3, 67}, {1, 1, 129, 65}, {200, 120, 200, 120}, {255, 1, 2, 255}};

class Reductions : public testing::TestWithParam<Sizes> {};

TEST_P(Reductions, EveryBlockIsTheRoundedAverageOfTheCanvasPixelsItCovers) {
  const Sizes& s = GetParam();
  Pair pair;
  makePair(pair, s.w1, s.h1, s.w2, s.h2);
  for (int which = 0; which < 2; ++which) {
    for (int k = 1; k <= compare::kLevels; ++k) {
      const int side = 1 << k;
      const int bw = (pair.canvas.width + side - 1) / side;
      const int bh = (pair.canvas.height + side - 1) / side;
      int bad = 0;
      for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
          const Rgb want = blockAverage(pair, which, k, bx, by);
          const Rgb got = reducedValue(pair.canvas, which, k, bx, by);
          for (int c = 0; c < 3; ++c) {
            if (got.c[c] != want.c[c] && bad++ < 3) {
              ADD_FAILURE() << "layer " << which << " level " << k << " block (" << bx << ", " << by
                            << ") channel " << c << ": " << got.c[c] << ", expected " << want.c[c];
            }
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, Reductions, testing::ValuesIn(kSizes), sizesName);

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
  const int split = static_cast<int>(std::floor(static_cast<double>(look.t) * pair.canvas.width));
  const bool secondSide = (bx + 0.5) * side < split;
  Rgb out;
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
        out.c[c] = std::min(255, std::abs(a.c[c] - b.c[c]) * look.factor);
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
                    Shot{"DifferenceQuarter", 0.25, 0, 0, kDifferenceBy(4)}),
    [](const testing::TestParamInfo<Shot>& i) { return std::string(i.param.name); });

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
