/*
 * Centres two pictures on a shared canvas and reads them back in canvas coordinates. placePictures
 * fills each layer's level 0, and pixelAt and gridRow rely on that placement to turn canvas
 * positions into offsets in tightly packed RGB rows. The pixels are borrowed, so the callers'
 * buffers must outlive every read through the canvas.
 */
#include "compare/view/canvas.h"

#include <algorithm>
#include <cstring>

namespace compare {

namespace {

const unsigned char kWhitePixel[3] = {kWhite, kWhite, kWhite};

}  // namespace

void placePictures(Canvas& canvas, const unsigned char* first, int firstWidth, int firstHeight,
                   const unsigned char* second, int secondWidth, int secondHeight) {
  canvas.width = std::max(firstWidth, secondWidth);
  canvas.height = std::max(firstHeight, secondHeight);
  const unsigned char* rgb[2] = {first, second};
  const int widths[2] = {firstWidth, secondWidth}, heights[2] = {firstHeight, secondHeight};
  for (int which = 0; which < 2; ++which) {
    Layer& layer = canvas.layer[which];
    Grid& full = layer.level[0];
    // A canvas 5 wide and a picture 2 wide give x = 1: the odd spare column falls on the right.
    full.x = (canvas.width - widths[which]) / 2;
    full.y = (canvas.height - heights[which]) / 2;
    full.width = widths[which];
    full.height = heights[which];
    full.rgb = rgb[which];
    // Reductions of earlier pictures would no longer match the new level 0.
    for (int k = 1; k <= kLevels; ++k) {
      layer.reduced[k].clear();
      layer.level[k] = Grid{};
    }
  }
}

const unsigned char* pixelAt(const Canvas& canvas, int which, int x, int y) {
  const Grid& g = canvas.layer[which].level[0];
  if (x < g.x || y < g.y || x >= g.x + g.width || y >= g.y + g.height) return kWhitePixel;
  return g.rgb + (static_cast<size_t>(y - g.y) * g.width + (x - g.x)) * 3;
}

const unsigned char* gridRow(const Grid& g, int row, int c0, int n, unsigned char* scratch,
                             unsigned char outside) {
  const bool rowIn = row >= g.y && row < g.y + g.height;
  if (rowIn && c0 >= g.x && c0 + n <= g.x + g.width) {
    return g.rgb + (static_cast<size_t>(row - g.y) * g.width + (c0 - g.x)) * 3;
  }
  // Fill the whole run first, so that only the overlap needs copying. With a grid at x = 2, width
  // 3, and a run of 4 from column 0, from = 2 and to = 4: two white pixels, then two copied.
  std::memset(scratch, outside, static_cast<size_t>(n) * 3);
  const int from = std::max(c0, g.x), to = std::min(c0 + n, g.x + g.width);
  if (rowIn && from < to) {
    std::memcpy(scratch + static_cast<size_t>(from - c0) * 3,
                g.rgb + (static_cast<size_t>(row - g.y) * g.width + (from - g.x)) * 3,
                static_cast<size_t>(to - from) * 3);
  }
  return scratch;
}

}  // namespace compare
