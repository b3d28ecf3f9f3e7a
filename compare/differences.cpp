/*
 * Reduces the two pictures of a canvas to one record of counts, sums and per-row, per-column and
 * per-tile maxima, then answers questions about any threshold from that record. startDifferences
 * must size the record before addDifferenceRows fills it; differencesOf does both, splitting large
 * canvases into bands that it merges. The queries after that read only the record, so changing the
 * threshold costs no new pass over the pixels. The exception is firstDifferingIn, which uses the
 * record to rule a tile out and then reads that tile's pixels.
 */
#include "compare/differences.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compare/view/kernels.h"
#include "compare/view/pool.h"

namespace compare {

namespace {

// Row `row` of `g` over canvas columns 0 … width − 1, white outside it:
// straight from the grid when it covers them, else through `scratch`.
const unsigned char* canvasRow(const Grid& g, int row, int width, unsigned char* scratch) {
  const bool rowIn = row >= g.y && row < g.y + g.height && g.width > 0;
  // A grid as wide as the canvas needs no copy, so the result then points into the grid itself and
  // scratch stays untouched.
  if (rowIn && g.x == 0 && g.width == width) {
    return g.rgb + static_cast<size_t>(row - g.y) * g.width * 3;
  }
  // White goes down first because the grid may cover only part of the row, or none of it.
  std::memset(scratch, kWhite, static_cast<size_t>(width) * 3);
  if (rowIn) {
    // Only the row is checked against the grid. The columns are not clipped, so the grid must lie
    // within the canvas: g.x at least 0 and g.x + g.width at most width.
    std::memcpy(scratch + static_cast<size_t>(g.x) * 3,
                g.rgb + static_cast<size_t>(row - g.y) * g.width * 3,
                static_cast<size_t>(g.width) * 3);
  }
  return scratch;
}

// A threshold of 255 or more lets everything pass, since no d exceeds 255; a negative one acts as
// 0, where any nonzero d counts.
int clampThreshold(int threshold) { return std::clamp(threshold, 0, 255); }

// Adds `part`, made from rows after all of `into`'s, into `into`.
void merge(Differences& into, const Differences& part) {
  // Strictly greater, so on a tie the position already held stays. With parts merged from top to
  // bottom, that is the topmost one.
  if (part.largest > into.largest) {
    into.largest = part.largest;
    into.largestX = part.largestX;
    into.largestY = part.largestY;
  }
  into.sum += part.sum;
  into.squares += part.squares;
  for (int v = 0; v < 256; ++v) into.byLargest[v] += part.byLargest[v];
  // Rows a part did not visit are still 0 in it, so taking the maximum leaves the other parts'
  // values alone. Both records must come from the same canvas, as the loops take their lengths
  // from into.
  for (size_t i = 0; i < into.rowLargest.size(); ++i) {
    into.rowLargest[i] = std::max(into.rowLargest[i], part.rowLargest[i]);
  }
  for (size_t i = 0; i < into.columnLargest.size(); ++i) {
    into.columnLargest[i] = std::max(into.columnLargest[i], part.columnLargest[i]);
  }
  for (size_t i = 0; i < into.tileLargest.size(); ++i) {
    into.tileLargest[i] = std::max(into.tileLargest[i], part.tileLargest[i]);
  }
}

}  // namespace

void startDifferences(Differences& d, const Canvas& canvas) {
  d = Differences{};
  d.width = std::max(canvas.width, 0);
  d.height = std::max(canvas.height, 0);
  for (int which = 0; which < 2; ++which) {
    d.sizes[which][0] = canvas.layer[which].level[0].width;
    d.sizes[which][1] = canvas.layer[which].level[0].height;
  }
  // Rounded up, so a partial tile at the right or bottom edge counts: a width of 300 gives (300 +
  // 63) / 64 = 5 tiles, the last 44 pixels wide.
  d.tilesAcross = (d.width + kTileSide - 1) / kTileSide;
  d.tilesDown = (d.height + kTileSide - 1) / kTileSide;
  d.rowLargest.assign(d.height, 0);
  d.columnLargest.assign(d.width, 0);
  d.tileLargest.assign(static_cast<size_t>(d.tilesAcross) * d.tilesDown, 0);
}

void addDifferenceRows(Differences& d, const Grid& first, const Grid& second, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, d.height);
  if (from >= to || d.width == 0) return;
  const int width = d.width;
  // Ten bytes a pixel: three for each picture's row, three for the channel differences and one for
  // each pixel's largest.
  std::vector<unsigned char> scratch(static_cast<size_t>(width) * 10);
  unsigned char* dRow = scratch.data() + static_cast<size_t>(width) * 6;
  unsigned char* mRow = dRow + static_cast<size_t>(width) * 3;  // each pixel's largest d
  const ByteKernels& kernels = byteKernels();
  // Four histograms taken in turn, so that runs of equal values do not
  // wait on one counter; pixels in runs of 16 with no d at all counted apart.
  std::vector<uint64_t> counts(4 * 256, 0);
  uint64_t unchanged = 0;
  for (int y = from; y < to; ++y) {
    const unsigned char* a = canvasRow(first, y, width, scratch.data());
    const unsigned char* b = canvasRow(second, y, width, scratch.data() + width * 3);
    kernels.differenceRow(a, b, dRow, width * 3, d.sum, d.squares);
    int rowMost = 0, at = 0;
    // The tiles of this row's band: y = 130 is in tile row 130 / 64 = 2, which begins at index 2 ·
    // tilesAcross.
    unsigned char* tiles = &d.tileLargest[static_cast<size_t>(y / kTileSide) * d.tilesAcross];
    unsigned char* columns = d.columnLargest.data();
    // Runs of 16 pixels, each within one tile.
    static_assert(kTileSide % 16 == 0, "a run of 16 pixels lies in one tile");
    kernels.largestOfRuns(dRow, mRow, width / 16);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
      const unsigned char* m = mRow + x;
      uint64_t half[2];
      std::memcpy(half, m, 16);
      // Sixteen zero bytes can raise no maximum, so the run needs only counting. Those pixels join
      // byLargest[0] after the last row.
      if ((half[0] | half[1]) == 0) {
        unchanged += 16;
        continue;
      }
      unsigned char most = 0;
      for (int i = 0; i < 16; ++i) {
        ++counts[(i & 3) * 256 + m[i]];  // x is a multiple of 4
        most = std::max(most, m[i]);
        columns[x + i] = std::max(columns[x + i], m[i]);
      }
      unsigned char& tile = tiles[x / kTileSide];
      tile = std::max(tile, most);
      // Strictly greater, and find returns the first match in the run, so at is the leftmost pixel
      // holding the row's maximum.
      if (most > rowMost) {
        rowMost = most;
        at = x + static_cast<int>(std::find(m, m + 16, most) - m);
      }
    }
    // largestOfRuns was asked only for whole runs, so mRow holds nothing for these pixels and
    // their maximum is taken from dRow.
    for (; x < width; ++x) {  // the last few
      const unsigned char* v = dRow + static_cast<size_t>(x) * 3;
      const unsigned char m = std::max(v[0], std::max(v[1], v[2]));
      ++counts[(x & 3) * 256 + m];
      if (m > rowMost) {
        rowMost = m;
        at = x;
      }
      if (m > columns[x]) columns[x] = m;
      unsigned char& tile = tiles[x / kTileSide];
      if (m > tile) tile = m;
    }
    // Assigned, not compared with an earlier value, which relies on each row being added once. A
    // repeated row would also be counted twice in the histogram.
    d.rowLargest[y] = static_cast<unsigned char>(rowMost);
    if (rowMost > d.largest) {
      d.largest = rowMost;
      d.largestX = at;
      d.largestY = y;
    }
  }
  d.byLargest[0] += unchanged;
  for (int v = 0; v < 256; ++v) {
    d.byLargest[v] += counts[v] + counts[256 + v] + counts[512 + v] + counts[768 + v];
  }
}

Differences differencesOf(const Canvas& canvas) {
  Differences d;
  startDifferences(d, canvas);
  const Grid& a = canvas.layer[0].level[0];
  const Grid& b = canvas.layer[1].level[0];
  // Bands of whole tile rows, a few a thread, each into its own record,
  // merged in order: the same record as the rows added one after another.
  const long pixels = static_cast<long>(d.width) * d.height;
  const int threads = parallelThreads();
  // At least 2^18 pixels a band, so small canvases stay on one thread. For 1920 × 1080, 2073600 >>
  // 18 is 7 and there are 17 tile rows, so two or more threads give 7 bands.
  const int bands =
      std::min(d.tilesDown, static_cast<int>(std::min<long>(4L * threads, pixels >> 18)));
  if (bands <= 1) {
    addDifferenceRows(d, a, b, 0, d.height);
    return d;
  }
  std::vector<Differences> parts(bands);
  inParallel(bands, [&](int i) {
    Differences& part = parts[i];
    startDifferences(part, canvas);
    // Dividing after multiplying spreads the tile rows with no gap or overlap, as each band ends
    // where the next begins. With 17 tile rows in 7 bands, band 0 takes rows 0 to 127 and band 6
    // starts at 14 · 64 = 896, its end cut from 1088 to 1080.
    const int from = d.tilesDown * i / bands * kTileSide;
    const int to = std::min(d.height, d.tilesDown * (i + 1) / bands * kTileSide);
    addDifferenceRows(part, a, b, from, to);
  });
  // Must run in band order, or the position of the largest difference could come from a lower row
  // on a tie.
  for (const Differences& part : parts) merge(d, part);
  return d;
}

uint64_t differingPixels(const Differences& d, int threshold) {
  uint64_t n = 0;
  // Starts one above the threshold because a pixel differs only when its largest d exceeds it; at
  // 255 the loop does not run and the result is 0.
  for (int v = clampThreshold(threshold) + 1; v < 256; ++v) n += d.byLargest[v];
  return n;
}

bool differingBounds(const Differences& d, int threshold, int& x0, int& y0, int& x1, int& y1) {
  const int t = clampThreshold(threshold);
  auto over = [t](unsigned char v) { return v > t; };
  const auto top = std::find_if(d.rowLargest.begin(), d.rowLargest.end(), over);
  // Without such a row no pixel exceeds t, and the four outputs are left unset. With one, some
  // column exceeds t as well, so the column searches below find a match.
  if (top == d.rowLargest.end()) return false;
  const auto bottom = std::find_if(d.rowLargest.rbegin(), d.rowLargest.rend(), over);
  const auto left = std::find_if(d.columnLargest.begin(), d.columnLargest.end(), over);
  const auto right = std::find_if(d.columnLargest.rbegin(), d.columnLargest.rend(), over);
  y0 = static_cast<int>(top - d.rowLargest.begin());
  // The distance from a reverse iterator to rend is its index plus one: if row 6 of 10 is the last
  // over t, the distance is 7 and y1 is 6.
  y1 = static_cast<int>(d.rowLargest.rend() - bottom) - 1;
  x0 = static_cast<int>(left - d.columnLargest.begin());
  x1 = static_cast<int>(d.columnLargest.rend() - right) - 1;
  return true;
}

std::string differencesLine(const Differences& d, int threshold) {
  const uint64_t m = static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height);
  char text[256];
  // Tests the largest d, not the threshold, so pictures that differ only below the threshold are
  // not called identical. It also keeps an infinite PSNR out of the text.
  if (d.largest == 0) {
    std::snprintf(text, sizeof text, "differences 0 of %llu pixels, identical",
                  static_cast<unsigned long long>(m));
    return text;
  }
  std::string line;
  std::snprintf(text, sizeof text, "differences %llu of %llu pixels, largest %d at (%d, %d)",
                static_cast<unsigned long long>(differingPixels(d, threshold)),
                static_cast<unsigned long long>(m), d.largest, d.largestX, d.largestY);
  line = text;
  int x0, y0, x1, y1;
  if (differingBounds(d, threshold, x0, y0, x1, y1)) {
    std::snprintf(text, sizeof text, ", within (%d, %d)-(%d, %d)", x0, y0, x1, y1);
    line += text;
  }
  std::snprintf(text, sizeof text, ", mean %.6f, PSNR %.2f dB", meanDifference(d), psnrOf(d));
  return line + text + " (" + shareText(differingPixels(d, threshold), m) + ")";
}

// Expects n ≤ m. For n = 1 and m = 16, scaled grows from 100 to 10000 with k = 2, digits becomes
// 20016 / 32 = 625, and the point goes two places from the end: 6.25 %.
std::string shareText(uint64_t n, uint64_t m) {
  if (n == 0 || m == 0) return "0.00 %";
  // Exactly: 100 · n · 10^k / m to three digits, k the decimals.
  using Wide = unsigned __int128;
  Wide scaled = static_cast<Wide>(n) * 100;
  int k = 0;
  while (scaled < static_cast<Wide>(m) * 100) {
    scaled *= 10;
    ++k;
  }
  // Adding half the divisor before dividing rounds half up without floating point.
  uint64_t digits = static_cast<uint64_t>((2 * scaled + m) / (2 * static_cast<Wide>(m)));
  // Rounding can carry into a fourth digit: 9996 of 10000 gives 1000 with k = 1, which becomes 100
  // with k = 0. Otherwise it would read 100.0 %.
  if (digits == 1000) {  // 99.96 … as 100
    digits = 100;
    --k;
  }
  std::string text = std::to_string(digits);
  if (k > 2) {
    // With three or more decimals all digits fall after the point, so k − 3 zeros pad them: 559
    // with k = 5 reads 0.00559.
    text = "0." + std::string(static_cast<size_t>(k - 3), '0') + text;
  } else if (k > 0) {
    text.insert(text.size() - static_cast<size_t>(k), ".");
  }
  return text + " %";
}

bool withinTolerance(const Differences& d, int threshold, const Tolerance& tolerance) {
  const uint64_t n = differingPixels(d, threshold);
  if (!tolerance.share) return n <= tolerance.count;
  // n ≤ P / 100 · m, P = numerator / 10^decimals, in whole numbers.
  using Wide = unsigned __int128;
  // Both sides are scaled up instead of dividing, so the limit itself passes exactly. For 1.25 %
  // (125, two decimals) of 1000 pixels, 12 give 120000 ≤ 125000 and pass, while 13 give 130000 and
  // do not.
  Wide left = static_cast<Wide>(n) * 100;
  for (int i = 0; i < tolerance.decimals; ++i) left *= 10;
  const uint64_t m = static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height);
  return left <= static_cast<Wide>(tolerance.numerator) * m;
}

double meanDifference(const Differences& d) {
  // Converted to double before multiplying, so a large canvas cannot overflow int. An empty canvas
  // has a mean of 0.
  const double values = 3.0 * static_cast<double>(d.width) * static_cast<double>(d.height);
  return values > 0 ? static_cast<double>(d.sum) / values : 0;
}

double psnrOf(const Differences& d) {
  const double values = 3.0 * static_cast<double>(d.width) * static_cast<double>(d.height);
  const double mse = values > 0 ? static_cast<double>(d.squares) / values : 0;
  // A mean square of 1 gives about 48.13 dB; 0 would divide by zero, so it returns HUGE_VAL
  // instead.
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : HUGE_VAL;
}

bool sizesDiffer(const Differences& d) {
  const bool pictures = d.sizes[0][0] > 0 && d.sizes[1][0] > 0;
  return pictures && (d.sizes[0][0] != d.sizes[1][0] || d.sizes[0][1] != d.sizes[1][1]);
}

std::string sizesLine(const Differences& d) {
  if (!sizesDiffer(d)) return "";
  char text[96];
  std::snprintf(text, sizeof text, "sizes differ: %d \xC3\x97 %d and %d \xC3\x97 %d", d.sizes[0][0],
                d.sizes[0][1], d.sizes[1][0], d.sizes[1][1]);
  return text;
}

std::vector<int> spotTiles(const Differences& d, int threshold) {
  const int t = clampThreshold(threshold);
  std::vector<int> spots;
  for (size_t i = 0; i < d.tileLargest.size(); ++i) {
    if (d.tileLargest[i] > t) spots.push_back(static_cast<int>(i));
  }
  return spots;
}

bool firstDifferingIn(const Canvas& canvas, const Differences& d, int tile, int threshold, int& x,
                      int& y) {
  const int t = clampThreshold(threshold);
  // The range is checked before the tile's maximum is read, and a tile with nothing over t is
  // turned away without touching pixels. The record must belong to this canvas.
  if (tile < 0 || static_cast<size_t>(tile) >= d.tileLargest.size() || d.tileLargest[tile] <= t) {
    return false;
  }
  // Undoes the row-by-row numbering of spotTiles: with 5 tiles across, tile 7 is column 2, row 1,
  // so its corner is (128, 64).
  const int tx = tile % d.tilesAcross * kTileSide, ty = tile / d.tilesAcross * kTileSide;
  // Tiles at the right and bottom edges are cut to the canvas.
  const int tw = std::min(kTileSide, d.width - tx), th = std::min(kTileSide, d.height - ty);
  for (int j = ty; j < ty + th; ++j) {
    for (int i = tx; i < tx + tw; ++i) {
      const unsigned char* a = pixelAt(canvas, 0, i, j);
      const unsigned char* b = pixelAt(canvas, 1, i, j);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > t) {
          x = i;
          y = j;
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace compare
