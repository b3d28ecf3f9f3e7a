/*
 * Fills one pair's record and derives the printed lines, the share and the differs answer from it.
 * The formatters read only the record, so they need neither the pictures nor the canvas.
 */
#include "compare/verdict.h"

namespace compare {

PairVerdict verdictOf(const std::string paths[2], const Picture pictures[2], const Canvas& canvas,
                      const Differences& d, int threshold, const Tolerance& tolerance) {
  PairVerdict v;
  v.first = paths[0];
  v.second = paths[1];
  for (int n = 0; n < 2; ++n) {
    v.sizes[n][0] = pictures[n].width;
    v.sizes[n][1] = pictures[n].height;
  }
  v.d = d;
  v.threshold = threshold;
  // Widened before multiplying: 70000 × 70000 is 4.9 billion, beyond 32 bits.
  v.pixels = static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height);
  v.differing = differingPixels(d, threshold);
  for (int tile : spotTiles(d, threshold)) {
    int x = 0, y = 0;
    // A tile in which no differing pixel is found adds no spot.
    if (firstDifferingIn(canvas, d, tile, threshold, x, y)) v.spots.push_back({x, y});
  }
  // Pictures of other sizes differ, however their pixels compare.
  v.status =
      sizesDiffer(d) || !withinTolerance(d, threshold, tolerance) ? kCheckDiffers : kCheckSame;
  return v;
}

PairVerdict failedVerdict(const std::string paths[2], const std::string& error) {
  PairVerdict v;
  v.first = paths[0];
  v.second = paths[1];
  v.status = kCheckRefused;
  v.error = error;
  return v;
}

// A refused pair is ruled out first, as its `d` was never filled.
bool differs(const PairVerdict& v) {
  return v.status != kCheckRefused && (v.differing > 0 || sizesDiffer(v.d));
}

std::string verdictLines(const PairVerdict& v) {
  if (v.status == kCheckRefused) return v.error + "\n";
  const std::string sizes = sizesDiffer(v.d) ? sizesLine(v.d) + "\n" : "";
  return sizes + differencesLine(v.d, v.threshold) + "\n";
}

// A percentage: 3 of 200 pixels give 1.5. With no pixels it is 0, avoiding 0 / 0.
double shareOf(const PairVerdict& v) {
  return v.pixels == 0 ? 0
                       : 100.0 * static_cast<double>(v.differing) / static_cast<double>(v.pixels);
}

}  // namespace compare
