// The canvas's reductions: each picture's area averages over blocks of
// 2^k × 2^k canvas pixels, and the largest differences over the same
// blocks; and the rows of any level as a frame reads them.

#ifndef FADEWELL_COMPARE_VIEW_REDUCTIONS_H
#define FADEWELL_COMPARE_VIEW_REDUCTIONS_H

#include <cstddef>

#include "compare/view/canvas.h"

namespace compare {

// The sources of a level's rows: the two pictures, then their largest
// differences.
constexpr int kLargestSource = 2;

// How many blocks of reduction k cover a canvas side n pixels long.
inline int blocksOf(int n, int k) { return (n + (1 << k) - 1) >> k; }

// Makes layer `which`'s reductions from its full-size pixels: each block of
// reduction k holds the average, rounded to nearest with halves up, of the
// canvas pixels it covers (white outside the picture; a block cut by the
// canvas's edge averages the pixels it has). Only blocks that touch the
// picture are kept. Layers may be reduced in two threads at once.
void buildReductions(Canvas& canvas, int which);

// Makes canvas.largest from both pictures' full-size pixels (one pass over
// them, then each level from the one below), kept over the blocks that
// touch either picture, in the caller's thread. Call after placePictures;
// independent of buildReductions, so it may run beside them.
void buildLargestDifferences(Canvas& canvas);

// Bytes of scratch levelRow needs for n level pixels, a multiple of 16 so
// that scratch for several can be laid end to end.
inline size_t levelScratch(int n) { return (static_cast<size_t>(n) * 27 + 15) & ~size_t{15}; }

// Row `row` of level k (0 … kLevels) of `source` (0 or 1, a picture, white
// outside it; kLargestSource, the largest d, 0 outside both pictures) over
// level columns c0 … c0 + n − 1, all among the canvas's blocks of that
// level: from the kept grids, or made from the pictures (the largest d at
// level 0, and level 1). `scratch` holds levelScratch(n) bytes.
const unsigned char* levelRow(const Canvas& canvas, int source, int k, int row, int c0, int n,
                              unsigned char* scratch);

}  // namespace compare

#endif  // FADEWELL_COMPARE_VIEW_REDUCTIONS_H
