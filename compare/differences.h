// Where and how much the two pictures on a canvas differ, for every
// threshold at once, from one pass over their full-size pixels.
//
// For a canvas pixel and a channel, d = |a − b| of the two pictures' values
// there (white where a picture does not cover the canvas). A pixel differs
// at threshold T when the largest of its three d exceeds T.
//
//   compare::Differences d = compare::differencesOf(canvas);
//   std::puts(compare::differencesLine(d, threshold).c_str());
//   for (int tile : compare::spotTiles(d, threshold)) ...

#ifndef FADEWELL_COMPARE_DIFFERENCES_H
#define FADEWELL_COMPARE_DIFFERENCES_H

#include <cstdint>
#include <string>
#include <vector>

#include "compare/view.h"

namespace compare {

constexpr int kTileSide = 64;  // spots are tiles of this side from the top-left corner

struct Differences {
  int width = 0, height = 0;  // the canvas
  // The two pictures' sizes, first then second ({0, 0} for no picture).
  int sizes[2][2] = {};
  int largest = 0;                 // D, the largest d over all pixels and channels
  int largestX = 0, largestY = 0;  // the first canvas pixel where D occurs (top row first)
  uint64_t sum = 0;                // of d over all 3 · width · height channel values
  uint64_t squares = 0;            // of d²
  uint64_t byLargest[256] = {};    // pixels whose largest d is exactly v
  // The largest d of each canvas row, column and tile (tiles row by row).
  std::vector<unsigned char> rowLargest, columnLargest, tileLargest;
  int tilesAcross = 0, tilesDown = 0;
};

// An empty record for a placed canvas, ready for rows. Thresholds below
// take 0 … 255 (others are clamped into it).
void startDifferences(Differences& d, const Canvas& canvas);

// Adds canvas rows from … to − 1 of the two full-size grids (canvas.layer[n].level[0]),
// rows in order, each row once; the record is complete once every row is in.
// Reads only those rows of the grids, so a picture may still be arriving
// below them.
void addDifferenceRows(Differences& d, const Grid& first, const Grid& second, int from, int to);

// The whole canvas at once, its rows shared among the view's threads: the
// same record as addDifferenceRows over all rows in order.
Differences differencesOf(const Canvas& canvas);

// The pixels that differ at `threshold`, and the smallest rectangle holding
// them (corners inclusive; false when none does).
uint64_t differingPixels(const Differences& d, int threshold);
bool differingBounds(const Differences& d, int threshold, int& x0, int& y0, int& x1, int& y1);

// "differences N of M pixels, largest D at (X, Y), within (X0, Y0)-(X1, Y1),
// mean E, PSNR P dB (S %)" (without ", within …" when no pixel differs at
// the threshold), or "differences 0 of M pixels, identical" when D is 0.
// S is the share of the canvas that differs, as shareText gives it.
std::string differencesLine(const Differences& d, int threshold);

// E, the mean d over the channel values, and P, the PSNR in dB of their
// mean square (infinite when no value differs).
double meanDifference(const Differences& d);
double psnrOf(const Differences& d);

// 100 · n / m to three significant figures in plain decimals, trailing
// zeros kept, rounded half up: "6.25 %", "1.00 %", "12.3 %", "0.00559 %",
// "100 %"; "0.00 %" when n is 0.
std::string shareText(uint64_t n, uint64_t m);

// How many differing pixels a verdict lets pass: a count, or a share of
// the canvas, numerator / 10^decimals percent (0 … 100).
struct Tolerance {
  bool share = false;
  uint64_t count = 0;
  uint64_t numerator = 0;
  int decimals = 0;
};

// Whether the pixels differing at `threshold` are within `tolerance`
// (none differs, by the default one). The sizes are not its business.
bool withinTolerance(const Differences& d, int threshold, const Tolerance& tolerance);

// True when both sides are pictures and their sizes differ (no picture,
// /dev/null, takes the other's size).
bool sizesDiffer(const Differences& d);

// "sizes differ: W1 × H1 and W2 × H2" when they do, else "".
std::string sizesLine(const Differences& d);

// The spots at `threshold`: the tiles holding a differing pixel, as tile
// indices row by row.
std::vector<int> spotTiles(const Differences& d, int threshold);

// The first pixel of tile `tile` (top row first) that differs at
// `threshold`; false when none does.
bool firstDifferingIn(const Canvas& canvas, const Differences& d, int tile, int threshold, int& x,
                      int& y);

}  // namespace compare

#endif  // FADEWELL_COMPARE_DIFFERENCES_H
