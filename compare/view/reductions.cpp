#include "compare/view/reductions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compare/view/kernels.h"

namespace compare {

namespace {

// Canvas pixels in block (bx, by) of reduction k; 0 outside the canvas.
uint32_t countIn(int width, int height, int k, int bx, int by) {
  const int side = 1 << k;
  if (bx < 0 || by < 0) return 0;
  const int w = std::min(side, width - bx * side), h = std::min(side, height - by * side);
  return w > 0 && h > 0 ? static_cast<uint32_t>(w) * static_cast<uint32_t>(h) : 0;
}

// The block row of a reduction being summed: every block's three channel
// sums over the canvas pixels it covers, white ones included.
struct Pending {
  int row = -1;
  int children = 0;  // bit 0: the upper child row is in, bit 1: the lower
  std::vector<uint32_t> sum;
};

struct Reducer {
  int width, height;  // the canvas
  Layer* layer;
  Pending pending[kLevels + 1];
};

void finish(Reducer& r, int k);

// Adds row `row` of level k (the level's own block row, its values the
// complete sums of the blocks in the level's grid; pixels at level 0) into
// level k + 1. Children outside level k's grid are white.
template <typename T>
void fold(Reducer& r, int k, int row, const T* values) {
  if (k == kLevels) return;
  const Grid& child = r.layer->level[k];
  const Grid& parent = r.layer->level[k + 1];
  Pending& p = r.pending[k + 1];
  if (p.row != row >> 1) {
    p.row = row >> 1;
    p.children = 0;
    std::fill(p.sum.begin(), p.sum.end(), 0u);
  }
  uint32_t* acc = p.sum.data();
  const int first = parent.x, last = parent.x + parent.width;  // parent columns
  // Parent columns whose two children are both in the child grid.
  const int inFirst = std::max(first, (child.x + 1) >> 1);
  const int inLast = std::max(inFirst, std::min(last, (child.x + child.width) >> 1));
  for (int c = first; c < last; ++c) {
    if (c == inFirst && c < inLast) {
      const T* v = values + static_cast<size_t>(2 * c - child.x) * 3;
      uint32_t* a = acc + static_cast<size_t>(c - first) * 3;
      for (int n = (inLast - inFirst) * 3, i = 0, j = 0; i < n; i += 3, j += 6) {
        a[i] += static_cast<uint32_t>(v[j]) + v[j + 3];
        a[i + 1] += static_cast<uint32_t>(v[j + 1]) + v[j + 4];
        a[i + 2] += static_cast<uint32_t>(v[j + 2]) + v[j + 5];
      }
      c = inLast - 1;
      continue;
    }
    for (int cc = 2 * c; cc <= 2 * c + 1; ++cc) {
      uint32_t* a = acc + static_cast<size_t>(c - first) * 3;
      if (cc >= child.x && cc < child.x + child.width) {
        const T* v = values + static_cast<size_t>(cc - child.x) * 3;
        for (int ch = 0; ch < 3; ++ch) a[ch] += v[ch];
      } else {
        const uint32_t white = kWhite * countIn(r.width, r.height, k, cc, row);
        for (int ch = 0; ch < 3; ++ch) a[ch] += white;
      }
    }
  }
  p.children |= 1 << (row & 1);
  if ((row & 1) != 0 || row == child.y + child.height - 1) finish(r, k + 1);
}

// Level k's pending row has all its children: rounds it into the level's
// pixels and passes its sums on.
void finish(Reducer& r, int k) {
  Pending& p = r.pending[k];
  const Grid& g = r.layer->level[k];
  uint32_t* acc = p.sum.data();
  for (int half = 0; half < 2; ++half) {
    if ((p.children & (1 << half)) != 0) continue;
    const int childRow = 2 * p.row + half;  // wholly outside the picture
    for (int c = 0; c < g.width; ++c) {
      const int cc = 2 * (g.x + c);
      const uint32_t white = kWhite * (countIn(r.width, r.height, k - 1, cc, childRow) +
                                       countIn(r.width, r.height, k - 1, cc + 1, childRow));
      for (int ch = 0; ch < 3; ++ch) acc[c * 3 + ch] += white;
    }
  }
  if (k < kFirstKept) {
    fold(r, k, p.row, acc);
    return;
  }
  unsigned char* out = r.layer->reduced[k].data() + static_cast<size_t>(p.row - g.y) * g.width * 3;
  // A whole block's 4^k pixels round by a shift: (2s + n) / 2n = (s + n/2) >> 2k.
  const uint32_t whole = 1u << (2 * k), half = whole >> 1;
  for (int c = 0; c < g.width; ++c) {
    const uint32_t n = countIn(r.width, r.height, k, g.x + c, p.row);
    const uint32_t* s = acc + static_cast<size_t>(c) * 3;
    if (n == whole) {
      for (int ch = 0; ch < 3; ++ch)
        out[c * 3 + ch] = static_cast<unsigned char>((s[ch] + half) >> (2 * k));
      continue;
    }
    for (int ch = 0; ch < 3; ++ch) {
      out[c * 3 + ch] = static_cast<unsigned char>((2 * s[ch] + n) / (2 * n));
    }
  }
  fold(r, k, p.row, acc);
}

// Out's columns outX … outX + outWidth − 1 (RGB) as the larger per channel
// of the two columns below each, 2c and 2c + 1, of a row holding columns
// x … x + width − 1 (0 beyond them).
void halve(const unsigned char* row, int x, int width, unsigned char* out, int outX, int outWidth) {
  for (int c = 0; c < outWidth; ++c, out += 3) {
    const int left = 2 * (outX + c) - x, right = left + 1;
    const unsigned char* l =
        left >= 0 && left < width ? row + static_cast<size_t>(left) * 3 : nullptr;
    const unsigned char* r =
        right >= 0 && right < width ? row + static_cast<size_t>(right) * 3 : nullptr;
    if (l == nullptr) l = r;
    if (r == nullptr) r = l;
    for (int ch = 0; ch < 3; ++ch) out[ch] = l != nullptr ? std::max(l[ch], r[ch]) : 0;
  }
}

// Level-1 row `row` of one picture over block columns c0 … c0 + n − 1,
// each block the rounded average (halves up) of its canvas pixels, 4, or
// 2 or 1 at the canvas's edge: (2s + n) / 2n, which a missing row or
// column, counted as a copy of the one beside it, leaves the same.
const unsigned char* averagedRow(const Canvas& canvas, const Grid& full, int row, int c0, int n,
                                 unsigned char* scratch) {
  const int x = 2 * c0, w = std::min(canvas.width, 2 * (c0 + n)) - x, y = 2 * row;
  const size_t bytes = static_cast<size_t>(w) * 3;
  // The two rows added, channel by channel (a loop the compiler widens),
  // then each block's two columns.
  uint16_t* both = reinterpret_cast<uint16_t*>(scratch);
  unsigned char* out = scratch + static_cast<size_t>(n) * 12;
  unsigned char* rows = out + static_cast<size_t>(n) * 3;
  const unsigned char* t = gridRow(full, y, x, w, rows);
  const unsigned char* b = y + 1 < canvas.height ? gridRow(full, y + 1, x, w, rows + bytes) : t;
  for (size_t i = 0; i < bytes; ++i) both[i] = static_cast<uint16_t>(t[i] + b[i]);
  const int pairs = w / 2;
  for (int c = 0; c < pairs; ++c) {
    const uint16_t* s = both + c * 6;
    out[c * 3] = static_cast<unsigned char>((s[0] + s[3] + 2) >> 2);
    out[c * 3 + 1] = static_cast<unsigned char>((s[1] + s[4] + 2) >> 2);
    out[c * 3 + 2] = static_cast<unsigned char>((s[2] + s[5] + 2) >> 2);
  }
  if (pairs < n) {  // the canvas's last column alone
    const uint16_t* s = both + pairs * 6;
    for (int ch = 0; ch < 3; ++ch)
      out[pairs * 3 + ch] = static_cast<unsigned char>((s[ch] + 1) >> 1);
  }
  return out;
}

// Level-1 row `row` of the largest differences over block columns
// c0 … c0 + n − 1.
const unsigned char* largestPairRow(const Canvas& canvas, int row, int c0, int n,
                                    unsigned char* scratch) {
  const int x = 2 * c0, w = std::min(canvas.width, 2 * (c0 + n)) - x, y = 2 * row;
  const Grid& first = canvas.layer[0].level[0];
  const Grid& second = canvas.layer[1].level[0];
  const size_t bytes = static_cast<size_t>(w) * 3;
  const ByteKernels& kernels = byteKernels();
  unsigned char* upper = scratch + static_cast<size_t>(n) * 3;
  unsigned char* lower = upper + bytes;
  unsigned char* a = lower + bytes;
  unsigned char* b = a + bytes;
  kernels.difference(gridRow(first, y, x, w, a), gridRow(second, y, x, w, b), upper,
                     static_cast<int>(bytes), 1);
  if (y + 1 < canvas.height) {
    kernels.difference(gridRow(first, y + 1, x, w, a), gridRow(second, y + 1, x, w, b), lower,
                       static_cast<int>(bytes), 1);
    kernels.maxInto(upper, lower, bytes);
  }
  halve(upper, x, w, scratch, c0, n);
  return scratch;
}

}  // namespace

const unsigned char* levelRow(const Canvas& canvas, int source, int k, int row, int c0, int n,
                              unsigned char* scratch) {
  if (source == kLargestSource) {
    if (k == 1) return largestPairRow(canvas, row, c0, n, scratch);
    if (k > 1) return gridRow(canvas.largest.level[k], row, c0, n, scratch, 0);
    unsigned char* a = scratch + static_cast<size_t>(n) * 3;
    unsigned char* b = a + static_cast<size_t>(n) * 3;
    byteKernels().difference(gridRow(canvas.layer[0].level[0], row, c0, n, a),
                             gridRow(canvas.layer[1].level[0], row, c0, n, b), scratch, n * 3, 1);
    return scratch;
  }
  const Layer& layer = canvas.layer[source];
  if (k == 1) return averagedRow(canvas, layer.level[0], row, c0, n, scratch);
  return gridRow(layer.level[k], row, c0, n, scratch);
}

void buildReductions(Canvas& canvas, int which) {
  Layer& layer = canvas.layer[which];
  const Grid& full = layer.level[0];
  if (full.width <= 0 || full.height <= 0) {  // no picture: white everywhere
    for (int k = 1; k <= kLevels; ++k) {
      layer.reduced[k].clear();
      layer.level[k] = Grid{};
    }
    return;
  }
  Reducer r{canvas.width, canvas.height, &layer, {}};
  for (int k = 1; k <= kLevels; ++k) {
    Grid& g = layer.level[k];
    g.x = full.x >> k;
    g.y = full.y >> k;
    g.width = ((full.x + full.width - 1) >> k) - g.x + 1;
    g.height = ((full.y + full.height - 1) >> k) - g.y + 1;
    if (k >= kFirstKept) {
      layer.reduced[k].resize(static_cast<size_t>(g.width) * g.height * 3);
      g.rgb = layer.reduced[k].data();
    }
    r.pending[k].sum.assign(static_cast<size_t>(g.width) * 3, 0u);
  }
  for (int y = 0; y < full.height; ++y) {
    fold(r, 0, full.y + y, full.rgb + static_cast<size_t>(y) * full.width * 3);
  }
  for (int k = 1; k <= kLevels; ++k) {
    std::vector<uint32_t>().swap(r.pending[k].sum);
  }
}

void buildLargestDifferences(Canvas& canvas) {
  Layer& most = canvas.largest;
  for (int k = 0; k <= kLevels; ++k) {
    most.reduced[k].clear();
    most.level[k] = Grid{};
  }
  // The canvas pixels either picture covers; both are white elsewhere.
  int x0 = canvas.width, y0 = canvas.height, x1 = 0, y1 = 0;
  for (const Layer& layer : canvas.layer) {
    const Grid& g = layer.level[0];
    if (g.width <= 0 || g.height <= 0) continue;
    x0 = std::min(x0, g.x);
    y0 = std::min(y0, g.y);
    x1 = std::max(x1, g.x + g.width);
    y1 = std::max(y1, g.y + g.height);
  }
  if (x1 <= x0 || y1 <= y0) return;
  for (int k = 1; k <= kLevels; ++k) {
    Grid& g = most.level[k];
    g.x = x0 >> k;
    g.y = y0 >> k;
    g.width = ((x1 - 1) >> k) - g.x + 1;
    g.height = ((y1 - 1) >> k) - g.y + 1;
    if (k >= kFirstKept) {
      most.reduced[k].resize(static_cast<size_t>(g.width) * g.height * 3);
      g.rgb = most.reduced[k].data();
    }
  }
  // The first level kept from level-1 rows made from the pictures. In the
  // caller's thread alone: the view's threads stay free for the frames
  // drawn meanwhile.
  static_assert(kFirstKept == 2, "level 1 is made from the pictures, level 2 kept");
  const ByteKernels& kernels = byteKernels();
  const Grid& one = most.level[1];
  const Grid& two = most.level[2];
  const size_t bytes = static_cast<size_t>(one.width) * 3;
  std::vector<unsigned char> scratch(levelScratch(one.width)), both(bytes);
  for (int r = 0; r < two.height; ++r) {
    std::fill(both.begin(), both.end(), 0);
    for (int cr = 2 * (two.y + r); cr < 2 * (two.y + r) + 2; ++cr) {
      if (cr < one.y || cr >= one.y + one.height) continue;
      kernels.maxInto(both.data(), largestPairRow(canvas, cr, one.x, one.width, scratch.data()),
                      bytes);
    }
    halve(both.data(), one.x, one.width,
          most.reduced[2].data() + static_cast<size_t>(r) * two.width * 3, two.x, two.width);
  }
  // Each further level from the one below; blocks outside a grid are 0.
  for (int k = kFirstKept + 1; k <= kLevels; ++k) {
    const Grid& child = most.level[k - 1];
    const Grid& g = most.level[k];
    const size_t bytes = static_cast<size_t>(child.width) * 3;
    std::vector<unsigned char> both(bytes);
    for (int r = 0; r < g.height; ++r) {
      std::fill(both.begin(), both.end(), 0);
      for (int cr = 2 * (g.y + r); cr < 2 * (g.y + r) + 2; ++cr) {
        if (cr < child.y || cr >= child.y + child.height) continue;
        kernels.maxInto(both.data(), child.rgb + static_cast<size_t>(cr - child.y) * bytes, bytes);
      }
      halve(both.data(), child.x, child.width,
            most.reduced[k].data() + static_cast<size_t>(r) * g.width * 3, g.x, g.width);
    }
  }
}

}  // namespace compare
