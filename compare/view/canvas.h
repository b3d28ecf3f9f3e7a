// Two pictures placed on one canvas, and the grids a view reads them in.
//
// Coordinates: canvas pixels count from the canvas's top-left corner. Each
// picture is centred (rounded down) on a canvas of the larger width by the
// larger height; where it does not cover the canvas, the canvas is white.

#ifndef FADEWELL_COMPARE_VIEW_CANVAS_H
#define FADEWELL_COMPARE_VIEW_CANVAS_H

#include <cstddef>
#include <vector>

namespace compare {

constexpr int kLevels = 6;             // reductions by 2, 4, … 64
constexpr unsigned char kWhite = 255;  // the canvas where a picture does not cover it

// A rectangle of RGB pixels at (x, y) in some grid: the canvas at full
// size, or the grid of 2^k × 2^k blocks of reduction k. Outside it a
// picture's grid is white (the largest differences' grid is 0).
struct Grid {
  int x = 0, y = 0, width = 0, height = 0;
  const unsigned char* rgb = nullptr;  // width × height × 3, top row first
};

// Level 1 is not kept: it would take a quarter of each picture's bytes
// again, and is made from the pictures' rows where a frame needs it.
constexpr int kFirstKept = 2;

// One picture on the canvas: its pixels at full size (level 0, not owned)
// and its reductions (levels kFirstKept … kLevels, owned; level 1's grid
// is placed, with no pixels).
struct Layer {
  Grid level[kLevels + 1];
  std::vector<unsigned char> reduced[kLevels + 1];
};

struct Canvas {
  int width = 0, height = 0;
  Layer layer[2];  // the first picture, then the second
  // Per channel, the largest d = |first − second| over each block of
  // reductions 1 … kLevels (levels 0 and 1 hold no pixels: d there comes
  // from the pictures). Outside a grid both pictures are white, so d is 0
  // there, not white.
  Layer largest;
};

// Places two pictures of these sizes, each centred (rounded down) on a
// canvas of the larger width by the larger height, pointing at their pixels.
// The reductions are left empty: buildReductions makes them.
void placePictures(Canvas& canvas, const unsigned char* first, int firstWidth, int firstHeight,
                   const unsigned char* second, int secondWidth, int secondHeight);

// The value of layer `which` at canvas pixel (x, y) at full size.
const unsigned char* pixelAt(const Canvas& canvas, int which, int x, int y);

// Row `row` of `g` over columns c0 … c0 + n − 1: straight from the grid when
// it covers them, else copied into `scratch` (n × 3 bytes) with `outside`
// around (white for a picture, 0 for the largest differences).
const unsigned char* gridRow(const Grid& g, int row, int c0, int n, unsigned char* scratch,
                             unsigned char outside = kWhite);

}  // namespace compare

#endif  // FADEWELL_COMPARE_VIEW_CANVAS_H
