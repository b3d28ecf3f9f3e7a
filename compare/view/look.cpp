#include "compare/view/look.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "blend/blend.h"
#include "compare/view/kernels.h"
#include "compare/view/pool.h"
#include "compare/view/reductions.h"
#include "compare/view/resample.h"

namespace compare {

namespace {

// ⌊a / b⌋ for b > 0, also for negative a.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// n pixels of the look from the first picture's `a`, the second's `b` and
// the largest d under each (`most`; null where a pixel covers one canvas
// pixel, so that d comes from `a` and `b`). Only those the look uses need
// be there. In a swipe the first `split` show the second picture.
void lookRow(const Look& look, const BlendTable& fade, const unsigned char* a,
             const unsigned char* b, const unsigned char* most, unsigned char* out, int n,
             int split) {
  const int bytes = n * 3;
  // The fade at either end of the slider shows one picture, and is given
  // only that one.
  if (look.mode == Mode::kFade && (a == nullptr || b == nullptr)) {
    std::memcpy(out, a != nullptr ? a : b, static_cast<size_t>(bytes));
    return;
  }
  switch (look.mode) {
    case Mode::kFade:
      blendBytes(fade, a, b, out, static_cast<size_t>(bytes));
      break;
    case Mode::kSwipe: {
      const int s = std::clamp(split, 0, n) * 3;
      std::memcpy(out, b, static_cast<size_t>(s));
      std::memcpy(out + s, a + s, static_cast<size_t>(bytes - s));
      break;
    }
    case Mode::kDifference:
      if (most != nullptr) {
        byteKernels().scale(most, out, bytes, look.factor);
      } else {
        byteKernels().difference(a, b, out, bytes, look.factor);
      }
      break;
    case Mode::kMarks:
      byteKernels().marks(a, b, most, out, n, look.threshold);
      break;
    case Mode::kFirst:
      std::memcpy(out, a, static_cast<size_t>(bytes));
      break;
    case Mode::kSecond:
      std::memcpy(out, b, static_cast<size_t>(bytes));
      break;
  }
}

// The sources a look needs where a screen pixel shows one canvas pixel or
// `several`.
unsigned sourcesFor(const Look& look, bool several) {
  switch (look.mode) {
    case Mode::kFade:
      if (look.t <= 0) return kFirstPicture;
      return look.t >= 1 ? kSecondPicture : kBoth;
    case Mode::kSwipe:
      return kBoth;
    case Mode::kDifference:
      return several ? kLargest : kBoth;
    case Mode::kMarks:
      return several ? kFirstPicture | kLargest : kBoth;
    case Mode::kFirst:
      return kFirstPicture;
    case Mode::kSecond:
      return kSecondPicture;
  }
  return kBoth;
}

// The swipe's split: ⌊t · canvas width⌋, as a canvas column.
int splitColumn(const Look& look, int canvasWidth) {
  const double t = std::clamp(static_cast<double>(look.t), 0.0, 1.0);
  return static_cast<int>(std::floor(t * canvasWidth));
}

unsigned char* areaRow(Frame& frame, int y) {
  return &frame.rgb[static_cast<size_t>(frame.height - 1 - y) * frame.width * 3];
}

void fillGrey(unsigned char* row, int from, int to) {
  if (to > from) std::memset(row + static_cast<size_t>(from) * 3, kGrey, (to - from) * 3u);
}

// A zoom of 2^n: each screen pixel is a square of one reduction's pixels
// (zoomed out) or part of a square showing one canvas pixel (zoomed in).
void renderExact(const Canvas& canvas, const View& view, const Look& look, const BlendTable& fade,
                 Frame& frame) {
  const int n = static_cast<int>(std::lround(std::log2(view.zoom)));
  const int k = levelFor(view.zoom);  // reduction level
  const int m = 1 << std::max(0, n);  // screen pixels per level pixel
  const int sw = blocksOf(canvas.width, k), sh = blocksOf(canvas.height, k);
  const int left = static_cast<int>(view.left), top = static_cast<int>(view.top);
  const int aw = frame.width;
  const int sx0 = std::clamp(left, 0, aw);
  const int sx1 = std::clamp(left + sw * m, sx0, aw);
  const int c0 = floorDiv(sx0 - left, m);
  const int cols = sx1 > sx0 ? floorDiv(sx1 - 1 - left, m) + 1 - c0 : 0;
  // Level columns whose centres lie left of the split.
  const double split = splitColumn(look, canvas.width);
  const int splitCols = static_cast<int>(std::ceil(split / (1 << k) - 0.5)) - c0;
  const size_t rowBytes = static_cast<size_t>(cols) * 3;
  const unsigned sources = sourcesFor(look, k > 0);
  auto band = [&](int from, int to) {
    const size_t each = levelScratch(cols);
    std::vector<unsigned char> scratch(each * 3 + rowBytes);
    unsigned char* scratchA = scratch.data();
    unsigned char* scratchB = scratchA + each;
    unsigned char* scratchD = scratchB + each;
    unsigned char* shown = scratchD + each;
    int lastRow = -1;
    const unsigned char* lastOut = nullptr;
    for (int y = from; y < to; ++y) {
      unsigned char* out = areaRow(frame, y);
      const int row = floorDiv(y - top, m);
      if (row < 0 || row >= sh || cols == 0) {
        fillGrey(out, 0, aw);
        continue;
      }
      if (row == lastRow) {
        std::memcpy(out, lastOut, static_cast<size_t>(aw) * 3);
        continue;
      }
      fillGrey(out, 0, sx0);
      fillGrey(out, sx1, aw);
      auto rowOf = [&](unsigned bit, int source, unsigned char* scratch) {
        return (sources & bit) != 0 ? levelRow(canvas, source, k, row, c0, cols, scratch) : nullptr;
      };
      const unsigned char* a = rowOf(kFirstPicture, 0, scratchA);
      const unsigned char* b = rowOf(kSecondPicture, 1, scratchB);
      const unsigned char* most = rowOf(kLargest, kLargestSource, scratchD);
      if (m == 1) {
        lookRow(look, fade, a, b, most, out + static_cast<size_t>(sx0) * 3, cols, splitCols);
        continue;
      }
      lookRow(look, fade, a, b, most, shown, cols, splitCols);
      for (int x = sx0; x < sx1; ++x) {
        std::memcpy(out + static_cast<size_t>(x) * 3,
                    shown + static_cast<size_t>(floorDiv(x - left, m) - c0) * 3, 3);
      }
      lastRow = row;
      lastOut = out;
    }
  };
  inBands(frame.height, static_cast<long>(frame.width) * frame.height, band);
}

void renderResampled(const Canvas& canvas, const View& view, const Look& look,
                     const BlendTable& fade, Frame& frame) {
  const unsigned sources = sourcesFor(look, view.zoom < 1);
  resample(canvas, view, sources, frame);
  int x0, x1, y0, y1;
  coveredSpan(view.left, canvas.width, view.zoom, frame.width, x0, x1);
  coveredSpan(view.top, canvas.height, view.zoom, frame.height, y0, y1);
  // Screen columns whose centres lie left of the split.
  const double split = splitColumn(look, canvas.width);
  const int splitCols = static_cast<int>(std::ceil(split * view.zoom + view.left - 0.5)) - x0;
  auto source = [&](unsigned bit, const std::vector<unsigned char>& v, size_t at) {
    return (sources & bit) != 0 ? &v[at] : nullptr;
  };
  inBands(frame.height, static_cast<long>(frame.width) * frame.height, [&](int from, int to) {
    for (int y = from; y < to; ++y) {
      unsigned char* out = areaRow(frame, y);
      if (y < y0 || y >= y1) {
        fillGrey(out, 0, frame.width);
        continue;
      }
      fillGrey(out, 0, x0);
      fillGrey(out, x1, frame.width);
      const size_t at = (static_cast<size_t>(y) * frame.width + x0) * 3;
      lookRow(look, fade, source(kFirstPicture, frame.resampled[0], at),
              source(kSecondPicture, frame.resampled[1], at),
              source(kLargest, frame.resampledLargest, at), out + static_cast<size_t>(x0) * 3,
              x1 - x0, splitCols);
    }
  });
}

}  // namespace

void marksImageRow(const Canvas& canvas, int threshold, int row, unsigned char* out) {
  const int n = canvas.width;
  std::vector<unsigned char> scratch(static_cast<size_t>(n) * 6);
  byteKernels().marks(gridRow(canvas.layer[0].level[0], row, 0, n, scratch.data()),
                      gridRow(canvas.layer[1].level[0], row, 0, n, scratch.data() + n * 3), nullptr,
                      out, n, threshold);
}

void render(const Canvas& canvas, const View& view, const Look& look, int width, int height,
            Frame& frame) {
  frame.width = std::max(width, 0);
  frame.height = std::max(height, 0);
  frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  if (frame.rgb.empty()) return;
  BlendTable fade;
  blendTablePrepare(fade, look.t);
  if (exactZoom(view.zoom) && view.left == std::floor(view.left) &&
      view.top == std::floor(view.top)) {
    renderExact(canvas, view, look, fade, frame);
  } else {
    renderResampled(canvas, view, look, fade, frame);
  }
}

}  // namespace compare
