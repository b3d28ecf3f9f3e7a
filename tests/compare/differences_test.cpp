// The differences' numbers on small canvases where each is known: the line
// at thresholds around the pixels' largest d, white where a picture does not
// reach, the record made in threads against the rows added in pieces, and
// the spots and their first differing pixels.

#include "compare/differences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/rgb_picture.h"

namespace {

using compare::Canvas;
using compare::Differences;

constexpr auto pattern = &support::rgbPattern;
using Picture = support::RgbPicture;

// Builds one solid colour as tightly packed r, g, b bytes, row after row with no padding, which is
// the layout the index in changed() relies on.
Picture flat(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  Picture p{width, height, {}};
  for (int i = 0; i < width * height; ++i) p.rgb.insert(p.rgb.end(), {r, g, b});
  return p;
}

// One pixel to overwrite. The three values replace the pixel's colour rather than being added to
// it, and must lie in 0 to 255 because they are narrowed to bytes.
struct Change {
  int x, y;
  int rgb[3];
};

// Takes the picture by value, so the shared constants it starts from stay as they are. Coordinates
// must lie inside the picture: nothing checks them. For (2, 1) in a picture 4 wide the red byte is
// at (1 · 4 + 2) · 3 = 18.
Picture changed(Picture p, const std::vector<Change>& changes) {
  for (const Change& c : changes) {
    for (int ch = 0; ch < 3; ++ch) {
      p.rgb[(static_cast<size_t>(c.y) * p.width + c.x) * 3 + ch] =
          static_cast<unsigned char>(c.rgb[ch]);
    }
  }
  return p;
}

// The first picture becomes layer 0 and the second layer 1. The canvas takes the larger width and
// the larger height of the two, so 3 × 1 with 1 × 3 gives 3 × 3.
Canvas placed(const Picture& a, const Picture& b) {
  Canvas canvas;
  compare::placePictures(canvas, a.rgb.data(), a.width, a.height, b.rgb.data(), b.width, b.height);
  return canvas;
}

struct LineCase {
  const char* name;
  Picture first, second;
  int threshold;
  const char* line;
};

// GoogleTest finds this by argument-dependent lookup and names the case by it, instead of dumping
// the struct's bytes when a case fails.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Initialisation runs from top to bottom here, so the plain pictures must stay above those made
// from them. These 12 pixels give 36 channel values, the divisor of the mean and of the mean
// square.
const Picture kGrey = flat(4, 3, 10, 20, 30);
// The sum is 8, so the mean is 8 / 36 = 0.222222. The squares are 25 + 9 = 34, and 10 · log10(255²
// · 36 / 34) gives 48.38 dB.
const Picture kOnePixel = changed(kGrey, {{2, 1, {10, 25, 27}}});  // d (0, 5, 3)
// Against kEdges the channel differences add up to 7 + 8 + 2 + 8 + 3 = 28 over 30 values, a mean
// of 0.933333. Two pixels share the largest d of 8, and (3, 0) must be named before (1, 1) because
// rows come before columns.
const Picture kFifty = flat(5, 2, 50, 50, 50);
// Largest d 7, 8 (green), 8 (blue) and 3, at (0, 0), (3, 0), (1, 1), (4, 1).
const Picture kEdges = changed(
    kFifty,
    {{0, 0, {57, 50, 50}}, {3, 0, {50, 42, 52}}, {1, 1, {50, 50, 58}}, {4, 1, {47, 50, 50}}});

class Line : public testing::TestWithParam<LineCase> {};

// The record is made without a threshold; only the line takes one. A pixel counts when its d is
// above T, so a d of 5 counts at 4 and not at 5, while largest, mean and PSNR stay the same.
TEST_P(Line, SaysHowManyWhereAndHowMuch) {
  const LineCase& c = GetParam();
  const Canvas canvas = placed(c.first, c.second);
  EXPECT_EQ(compare::differencesLine(compare::differencesOf(canvas), c.threshold), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Line,
    testing::Values(
        LineCase{"OnePixel", kGrey, kOnePixel, 0,
                 "differences 1 of 12 pixels, largest 5 at (2, 1), within (2, 1)-(2, 1), "
                 "mean 0.222222, PSNR 48.38 dB (8.33 %)"},
        LineCase{"OnePixelBelowItsThreshold", kGrey, kOnePixel, 4,
                 "differences 1 of 12 pixels, largest 5 at (2, 1), within (2, 1)-(2, 1), "
                 "mean 0.222222, PSNR 48.38 dB (8.33 %)"},
        LineCase{"OnePixelAtItsThreshold", kGrey, kOnePixel, 5,
                 "differences 0 of 12 pixels, largest 5 at (2, 1), mean 0.222222, PSNR 48.38 dB "
                 "(0.00 %)"},
        LineCase{"ThresholdBelowTheLowest", kFifty, kEdges, 2,
                 "differences 4 of 10 pixels, largest 8 at (3, 0), within (0, 0)-(4, 1), "
                 "mean 0.933333, PSNR 40.11 dB (40.0 %)"},
        LineCase{"ThresholdAtTheLowest", kFifty, kEdges, 3,
                 "differences 3 of 10 pixels, largest 8 at (3, 0), within (0, 0)-(3, 1), "
                 "mean 0.933333, PSNR 40.11 dB (30.0 %)"},
        LineCase{"ThresholdOneBelowTheLargest", kFifty, kEdges, 7,
                 "differences 2 of 10 pixels, largest 8 at (3, 0), within (1, 0)-(3, 1), "
                 "mean 0.933333, PSNR 40.11 dB (20.0 %)"},
        LineCase{"ThresholdAtTheLargest", kFifty, kEdges, 8,
                 "differences 0 of 10 pixels, largest 8 at (3, 0), mean 0.933333, PSNR 40.11 dB "
                 "(0.00 %)"},
        LineCase{"Identical", kGrey, kGrey, 0, "differences 0 of 12 pixels, identical"},
        LineCase{"IdenticalAtTheHighestThreshold", kGrey, kGrey, 255,
                 "differences 0 of 12 pixels, identical"},
        // A black bar across and one down: black meets white in four
        // pixels, the bars' crossing and the corners are the same.
        LineCase{"DifferentSizesOnWhite", flat(3, 1, 0, 0, 0), flat(1, 3, 0, 0, 0), 0,
                 "differences 4 of 9 pixels, largest 255 at (1, 0), within (0, 0)-(2, 2), "
                 "mean 113.333333, PSNR 3.52 dB (44.4 %)"},
        // One column narrower: only that column, white against the grey,
        // differs.
        LineCase{"OneColumnNarrowerOnWhite", flat(3, 2, 10, 10, 10), flat(2, 2, 10, 10, 10), 0,
                 "differences 2 of 6 pixels, largest 245 at (2, 0), within (2, 0)-(2, 1), "
                 "mean 81.666667, PSNR 5.12 dB (33.3 %)"},
        LineCase{"BlackAgainstWhite", flat(2, 2, 0, 0, 0), flat(2, 2, 255, 255, 255), 254,
                 "differences 4 of 4 pixels, largest 255 at (0, 0), within (0, 0)-(1, 1), "
                 "mean 255.000000, PSNR 0.00 dB (100 %)"},
        // 30000 · 3 · 255² overflows 32 bits.
        LineCase{
            "WideBlackAgainstWhite", flat(30000, 1, 0, 0, 0), flat(30000, 1, 255, 255, 255), 0,
            "differences 30000 of 30000 pixels, largest 255 at (0, 0), within (0, 0)-(29999, 0), "
            "mean 255.000000, PSNR 0.00 dB (100 %)"},
        LineCase{"NoFirstPicture", Picture{}, flat(3, 2, 255, 255, 250), 0,
                 "differences 6 of 6 pixels, largest 5 at (0, 0), within (0, 0)-(2, 1), "
                 "mean 1.666667, PSNR 38.92 dB (100 %)"},
        LineCase{"NoSecondPictureAgainstWhite", flat(3, 2, 255, 255, 255), Picture{}, 0,
                 "differences 0 of 6 pixels, identical"},
        LineCase{"NoPictures", Picture{}, Picture{}, 0, "differences 0 of 0 pixels, identical"}),
    [](const testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

// Compares field by field with EXPECT, so one run reports every field that disagrees.
void expectSame(const Differences& a, const Differences& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.largest, b.largest);
  EXPECT_EQ(a.largestX, b.largestX);
  EXPECT_EQ(a.largestY, b.largestY);
  EXPECT_EQ(a.sum, b.sum);
  EXPECT_EQ(a.squares, b.squares);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(a.byLargest[v], b.byLargest[v]) << "largest d " << v;
  EXPECT_EQ(a.rowLargest, b.rowLargest);
  EXPECT_EQ(a.columnLargest, b.columnLargest);
  EXPECT_EQ(a.tileLargest, b.tileLargest);
  EXPECT_EQ(a.tilesAcross, b.tilesAcross);
  EXPECT_EQ(a.tilesDown, b.tilesDown);
}

// Large enough to be split among threads, the pictures of different sizes
// and the largest d occurring many times, so that the first must win.
// Pixels that are the same count among those whose largest d is 0, also
// where whole runs of them are taken at once.
TEST(DifferencesOf, CountsTheUnchangedPixels) {
  const Picture p = flat(40, 2, 7, 7, 7);
  const Differences d = compare::differencesOf(placed(p, p));
  EXPECT_EQ(d.byLargest[0], 80u);
}

TEST(DifferencesOf, EqualsTheRowsAddedInPiecesInOrder) {
  const Picture first = pattern(1500, 1100, 3), second = pattern(1430, 1170, 101);
  const Canvas canvas = placed(first, second);
  const Differences whole = compare::differencesOf(canvas);
  Differences pieces;
  compare::startDifferences(pieces, canvas);
  int row = 0;
  for (const int rows : {1, 63, 64, 100, 1, 700}) {
    compare::addDifferenceRows(pieces, canvas.layer[0].level[0], canvas.layer[1].level[0], row,
                               row + rows);
    row += rows;
  }
  compare::addDifferenceRows(pieces, canvas.layer[0].level[0], canvas.layer[1].level[0], row,
                             canvas.height);
  expectSame(whole, pieces);
  EXPECT_EQ(whole.largest, 255);
  // The first pixel where some d is 255, by a scan of the canvas.
  int x = -1, y = -1;
  for (int j = 0; j < canvas.height && x < 0; ++j) {
    for (int i = 0; i < canvas.width && x < 0; ++i) {
      const unsigned char* a = compare::pixelAt(canvas, 0, i, j);
      const unsigned char* b = compare::pixelAt(canvas, 1, i, j);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) == 255) {
          x = i;
          y = j;
        }
      }
    }
  }
  EXPECT_EQ(whole.largestX, x);
  EXPECT_EQ(whole.largestY, y);
}

// Every count of the record against a plain scan of the canvas, on a
// pair whose rows are not a multiple of 16 pixels wide and whose pixels
// differ by anything from nothing to 255 in any channel.
TEST(DifferencesOf, EqualsAScanOfEveryPixel) {
  const Picture first = pattern(1003, 517, 7), second = pattern(997, 530, 200);
  const Canvas canvas = placed(first, second);
  const Differences got = compare::differencesOf(canvas);
  Differences want;
  compare::startDifferences(want, canvas);
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const unsigned char* a = compare::pixelAt(canvas, 0, x, y);
      const unsigned char* b = compare::pixelAt(canvas, 1, x, y);
      int m = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(a[c] - b[c]);
        want.sum += static_cast<uint64_t>(d);
        want.squares += static_cast<uint64_t>(d * d);
        m = std::max(m, d);
      }
      ++want.byLargest[m];
      if (m > want.largest) {
        want.largest = m;
        want.largestX = x;
        want.largestY = y;
      }
      const auto most = [m](unsigned char& v) { v = std::max(v, static_cast<unsigned char>(m)); };
      most(want.rowLargest[y]);
      most(want.columnLargest[x]);
      most(want.tileLargest[static_cast<size_t>(y / compare::kTileSide) * want.tilesAcross +
                            x / compare::kTileSide]);
    }
  }
  expectSame(got, want);
}

// Tiles 4 × 3 on a 200 × 130 canvas, the last column 8 wide and the last
// row 2 high.
TEST(Spots, AreTheTilesOverTheThresholdWithTheirFirstDifferingPixel) {
  const Picture first = flat(200, 130, 100, 100, 100);
  const Picture second = changed(first, {{63, 63, {109, 100, 100}},      // tile 0, d 9
                                         {70, 10, {100, 88, 100}},       // tile 1, d 12
                                         {64, 0, {100, 100, 91}},        // tile 1, d 9
                                         {5, 64, {120, 100, 100}},       // tile 4, d 20
                                         {199, 129, {100, 109, 100}}});  // tile 11, d 9
  const Canvas canvas = placed(first, second);
  const Differences d = compare::differencesOf(canvas);
  EXPECT_EQ(d.tilesAcross, 4);
  EXPECT_EQ(d.tilesDown, 3);
  struct SpotCase {
    int threshold;
    std::vector<int> tiles;
  };
  for (const SpotCase& c : {SpotCase{0, {0, 1, 4, 11}}, SpotCase{8, {0, 1, 4, 11}},
                            SpotCase{9, {1, 4}}, SpotCase{12, {4}}, SpotCase{20, {}}}) {
    EXPECT_EQ(compare::spotTiles(d, c.threshold), c.tiles) << "threshold " << c.threshold;
  }
  struct FirstCase {
    int tile, threshold;
    bool found;
    int x, y;
  };
  for (const FirstCase& c : {FirstCase{0, 0, true, 63, 63}, FirstCase{1, 0, true, 64, 0},
                             FirstCase{1, 9, true, 70, 10}, FirstCase{4, 12, true, 5, 64},
                             FirstCase{11, 8, true, 199, 129}, FirstCase{11, 9, false, 0, 0},
                             FirstCase{2, 0, false, 0, 0}, FirstCase{12, 0, false, 0, 0}}) {
    int x = -1, y = -1;
    EXPECT_EQ(compare::firstDifferingIn(canvas, d, c.tile, c.threshold, x, y), c.found)
        << "tile " << c.tile << " threshold " << c.threshold;
    if (c.found) {
      EXPECT_EQ(x, c.x) << "tile " << c.tile << " threshold " << c.threshold;
      EXPECT_EQ(y, c.y) << "tile " << c.tile << " threshold " << c.threshold;
    }
  }
  EXPECT_EQ(compare::differencesLine(d, 8),
            "differences 5 of 26000 pixels, largest 20 at (5, 64), within (5, 0)-(199, 129), "
            "mean 0.000756, PSNR 68.09 dB (0.0192 %)");
}

// The share of the canvas that differs, to three significant figures,
// trailing zeros kept and halves rounded up.
TEST(Share, HasThreeSignificantFiguresInPlainDecimals) {
  const struct {
    uint64_t n, m;
    const char* text;
  } cases[] = {
      {1, 16, "6.25 %"},         {1, 100, "1.00 %"},
      {123, 1000, "12.3 %"},     {559, 10000000, "0.00559 %"},
      {7, 7, "100 %"},           {0, 12, "0.00 %"},
      {9999, 10000, "100 %"},    {9994, 10000, "99.9 %"},
      {1, 3, "33.3 %"},          {2, 3, "66.7 %"},
      {1, 320, "0.313 %"},       {999, 100000, "0.999 %"},
      {9995, 1000000, "1.00 %"}, {1, 4294836225ULL, "0.0000000233 %"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare::shareText(c.n, c.m), c.text) << c.n << " of " << c.m;
  }
}

// A tolerance lets at most its count, or its share of the canvas, pass:
// on either side of the boundary, by N and by P %, at 0 and at 100.
TEST(Tolerance, PassesAtMostItsCountOrShare) {
  // 16 pixels, 4 of them (25 %) over 2, one of them over 8.
  Picture second = kFifty;
  second.width = 4;
  second.height = 4;
  second.rgb.assign(16 * 3, 50);
  Picture first = second;
  for (int i = 0; i < 4; ++i) first.rgb[static_cast<size_t>(i) * 3] = i == 0 ? 60 : 55;
  const compare::Differences d = compare::differencesOf(placed(first, second));
  auto count = [](uint64_t n) {
    compare::Tolerance t;
    t.count = n;
    return t;
  };
  auto share = [](uint64_t numerator, int decimals) {
    compare::Tolerance t;
    t.share = true;
    t.numerator = numerator;
    t.decimals = decimals;
    return t;
  };
  const struct {
    const char* name;
    int threshold;
    compare::Tolerance tolerance;
    bool within;
  } cases[] = {
      {"none by default", 0, compare::Tolerance{}, false},
      {"none at a threshold over all", 10, compare::Tolerance{}, true},
      {"one fewer than differ", 2, count(3), false},
      {"as many as differ", 2, count(4), true},
      {"one at a higher threshold", 8, count(1), true},
      {"0 % with one differing", 8, share(0, 0), false},
      {"0 % with none differing", 10, share(0, 0), true},
      {"just under the share", 2, share(2499, 2), false},
      {"the share exactly", 2, share(25, 0), true},
      {"the share with decimals", 2, share(250000, 4), true},
      {"100 %", 0, share(100, 0), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare::withinTolerance(d, c.threshold, c.tolerance), c.within) << c.name;
  }
}

}  // namespace
