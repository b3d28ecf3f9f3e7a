#include "compare/view/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "compare/view/kernels.h"
#include "compare/view/pool.h"
#include "compare/view/reductions.h"

namespace compare {

namespace {

// One screen column's (or row's) share of the level pixels around it.
struct Taps {
  std::vector<int> first;     // per screen pixel: its first level pixel
  std::vector<int> count;     // and how many
  std::vector<float> weight;  // per screen pixel, `widest` weights, summing to 1
  int widest = 1;
};

// Taps for screen pixels from … to − 1 of a canvas `size` level pixels long
// placed at `at`, each level pixel `scale` canvas pixels: the nearest one
// zoomed in; zoomed out, a tent reaching 1.5 screen pixels each way (one
// reaching a single pixel still lets a one-pixel pattern through), cut at
// the canvas's edge.
Taps tapsFor(int from, int to, double at, double zoom, double scale, int size) {
  Taps t;
  const double reach = zoom >= 1 ? 0 : std::max(1.0, 1.5 / (zoom * scale));
  t.widest = zoom >= 1 ? 1 : static_cast<int>(std::floor(2 * reach)) + 1;
  const int n = std::max(0, to - from);
  t.first.resize(n);
  t.count.resize(n);
  t.weight.assign(static_cast<size_t>(n) * t.widest, 0.0f);
  for (int s = from; s < to; ++s) {
    const int k = s - from;
    const double l = (s + 0.5 - at) / zoom / scale;  // level coordinate of the centre
    if (zoom >= 1) {
      t.first[k] = std::clamp(static_cast<int>(std::floor(l)), 0, size - 1);
      t.count[k] = 1;
      t.weight[k] = 1;
      continue;
    }
    const int lo = std::max(0, static_cast<int>(std::ceil(l - 0.5 - reach)));
    const int hi = std::min(size - 1, static_cast<int>(std::floor(l - 0.5 + reach)));
    double sum = 0;
    float* w = &t.weight[static_cast<size_t>(k) * t.widest];
    int used = 0;
    for (int i = lo; i <= hi && used < t.widest; ++i, ++used) {
      w[used] = static_cast<float>(std::max(0.0, 1 - std::abs(i + 0.5 - l) / reach));
      sum += w[used];
    }
    if (sum <= 0) {  // a centre beyond the last pixel's reach: take the nearest
      t.first[k] = std::clamp(static_cast<int>(std::floor(l)), 0, size - 1);
      t.count[k] = 1;
      w[0] = 1;
      continue;
    }
    for (int i = 0; i < used; ++i) w[i] = static_cast<float>(w[i] / sum);
    t.first[k] = lo;
    t.count[k] = used;
  }
  return t;
}

// What resampling a view takes, worked out once for all its sources.
struct Plan {
  int k = 0;                           // the finer of the two reductions around the zoom
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // the screen pixels whose centres are on the canvas
  Taps cols, rows;
  int colFirst = 0, colLast = 0;  // the level columns the taps reach
};

Plan planFor(const Canvas& canvas, const View& view, const Frame& frame) {
  Plan p;
  const double zoom = view.zoom;
  p.k = levelFor(zoom);
  const double scale = 1 << p.k;
  coveredSpan(view.left, canvas.width, zoom, frame.width, p.x0, p.x1);
  coveredSpan(view.top, canvas.height, zoom, frame.height, p.y0, p.y1);
  p.cols = tapsFor(p.x0, p.x1, view.left, zoom, scale, blocksOf(canvas.width, p.k));
  p.rows = tapsFor(p.y0, p.y1, view.top, zoom, scale, blocksOf(canvas.height, p.k));
  if (p.x1 > p.x0 && p.y1 > p.y0) {
    p.colFirst = p.cols.first.front();
    p.colLast = p.cols.first.back() + p.cols.count.back();
  }
  return p;
}

// Frame rows from … to − 1 of one picture (`source`) through the plan's
// taps; black off the canvas.
void resampleRows(const Canvas& canvas, int source, const Plan& p, int frameWidth,
                  unsigned char* out, int from, int to) {
  const Taps &cols = p.cols, &rows = p.rows;
  const int width = p.x1 - p.x0;
  const size_t rowBytes = static_cast<size_t>(frameWidth) * 3;
  // Level rows filtered along x, the last few kept: output rows need them
  // in order. Each with a float to spare, as filterAlong writes one more.
  const int ring = rows.widest + 1;
  const size_t slot = static_cast<size_t>(width) * 3 + 1;
  std::vector<float> filtered(ring * slot);
  std::vector<int> held(ring, -1);
  const int levelWidth = p.colLast - p.colFirst;
  std::vector<unsigned char> scratch(levelScratch(levelWidth));
  std::vector<float> pixels(static_cast<size_t>(levelWidth) * 3 + 1);
  std::vector<float> sum(static_cast<size_t>(width) * 3);
  const ByteKernels& kernels = byteKernels();
  auto filteredRow = [&](int j) -> const float* {
    float* f = &filtered[(j % ring) * slot];
    if (held[j % ring] == j) return f;
    held[j % ring] = j;
    kernels.toFloats(levelRow(canvas, source, p.k, j, p.colFirst, levelWidth, scratch.data()),
                     levelWidth * 3, pixels.data());
    kernels.filterAlong(cols.first.data(), cols.count.data(), cols.weight.data(), cols.widest,
                        width, p.colFirst, pixels.data(), f);
    return f;
  };
  for (int y = from; y < to; ++y) {
    unsigned char* o = out + static_cast<size_t>(y) * rowBytes;
    if (y < p.y0 || y >= p.y1) {
      std::memset(o, 0, rowBytes);
      continue;
    }
    std::memset(o, 0, static_cast<size_t>(p.x0) * 3);
    std::memset(o + static_cast<size_t>(p.x1) * 3, 0, static_cast<size_t>(frameWidth - p.x1) * 3);
    const int r = y - p.y0;
    const float* w = &rows.weight[static_cast<size_t>(r) * rows.widest];
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (int i = 0; i < rows.count[r]; ++i) {
      kernels.addScaled(sum.data(), filteredRow(rows.first[r] + i), w[i], width * 3);
    }
    kernels.roundToBytes(sum.data(), o + static_cast<size_t>(p.x0) * 3, width * 3);
  }
}

// Per screen column (or row) from … to − 1, the level-k blocks its
// footprint [(s − at) / zoom, (s + 1 − at) / zoom) touches, of `size`.
struct Spans {
  std::vector<int> first, last;
};

Spans spansFor(int from, int to, double at, double zoom, int k, int size) {
  Spans s;
  const double side = zoom * (1 << k);  // screen pixels per block
  for (int i = from; i < to; ++i) {
    const int f = std::clamp(static_cast<int>(std::floor((i - at) / side)), 0, size - 1);
    const int l = std::clamp(static_cast<int>(std::ceil((i + 1 - at) / side)) - 1, f, size - 1);
    s.first.push_back(f);
    s.last.push_back(l);
  }
  return s;
}

// Frame rows from … to − 1 of the largest d under each screen pixel's
// footprint, per channel; 0 off the canvas.
void resampleLargestRows(const Canvas& canvas, const Plan& p, const Spans& cols, const Spans& rows,
                         int frameWidth, unsigned char* out, int from, int to) {
  const int width = p.x1 - p.x0;
  const size_t rowBytes = static_cast<size_t>(frameWidth) * 3;
  const int c0 = cols.first.front(), n = cols.last.back() + 1 - c0;
  std::vector<unsigned char> scratch(levelScratch(n));
  // Level rows taken along x, the last one kept: a footprint's last row can
  // be the next one's first.
  std::vector<unsigned char> along(static_cast<size_t>(width) * 3);
  std::vector<unsigned char> held(static_cast<size_t>(width) * 3);
  int heldRow = -1;
  auto alongRow = [&](int j) -> const unsigned char* {
    if (j == heldRow) return held.data();
    const unsigned char* v = levelRow(canvas, kLargestSource, p.k, j, c0, n, scratch.data());
    for (int c = 0; c < width; ++c) {
      unsigned char m[3] = {0, 0, 0};
      for (int i = cols.first[c]; i <= cols.last[c]; ++i) {
        const unsigned char* q = v + static_cast<size_t>(i - c0) * 3;
        for (int ch = 0; ch < 3; ++ch) m[ch] = std::max(m[ch], q[ch]);
      }
      std::memcpy(&held[static_cast<size_t>(c) * 3], m, 3);
    }
    heldRow = j;
    return held.data();
  };
  for (int y = from; y < to; ++y) {
    unsigned char* o = out + static_cast<size_t>(y) * rowBytes;
    std::memset(o, 0, rowBytes);
    if (y < p.y0 || y >= p.y1) continue;
    const int r = y - p.y0;
    unsigned char* m = o + static_cast<size_t>(p.x0) * 3;
    for (int j = rows.first[r]; j <= rows.last[r]; ++j) {
      const unsigned char* v = alongRow(j);
      for (int i = 0; i < width * 3; ++i) m[i] = std::max(m[i], v[i]);
    }
  }
}

bool sameView(const View& a, const View& b) {
  return a.zoom == b.zoom && a.left == b.left && a.top == b.top;
}

}  // namespace

void resample(const Canvas& canvas, const View& view, unsigned wanted, Frame& frame) {
  if (!sameView(frame.resampledView, view) || frame.resampledWidth != frame.width ||
      frame.resampledHeight != frame.height) {
    frame.resampledMade = 0;
    frame.resampledView = view;
    frame.resampledWidth = frame.width;
    frame.resampledHeight = frame.height;
  }
  wanted &= ~frame.resampledMade;
  if (wanted == 0) return;
  frame.resampledMade |= wanted;
  // Source n is bit n of `wanted`.
  std::vector<unsigned char>* out[3] = {&frame.resampled[0], &frame.resampled[1],
                                        &frame.resampledLargest};
  const Plan p = planFor(canvas, view, frame);
  const size_t bytes = static_cast<size_t>(frame.width) * frame.height * 3;
  int sources[3], count = 0;
  for (int n = 0; n < 3; ++n) {
    if ((wanted & (1u << n)) == 0) continue;
    sources[count++] = n;
    out[n]->resize(bytes);
  }
  const int width = p.x1 - p.x0;
  if (width <= 0 || p.y1 <= p.y0) {
    for (int i = 0; i < count; ++i) out[sources[i]]->assign(bytes, 0);
    return;
  }
  Spans cols, rows;
  if ((wanted & kLargest) != 0) {
    cols = spansFor(p.x0, p.x1, view.left, view.zoom, p.k, blocksOf(canvas.width, p.k));
    rows = spansFor(p.y0, p.y1, view.top, view.zoom, p.k, blocksOf(canvas.height, p.k));
  }
  // Each source in bands of rows, on the pool's threads. Each band makes
  // the level rows it needs itself (those at a band's edge twice): a row
  // comes out the same whichever band makes it.
  const int height = frame.height;
  const int perSource =
      std::max(1, std::min(height / 8, 4 * threadsFor(static_cast<long>(width) * (p.y1 - p.y0))));
  inParallel(count * perSource, [&](int i) {
    const int n = sources[i % count], band = i / count;
    const int from = height * band / perSource, to = height * (band + 1) / perSource;
    if (n == 2) {  // kLargest
      resampleLargestRows(canvas, p, cols, rows, frame.width, out[n]->data(), from, to);
    } else {
      resampleRows(canvas, n, p, frame.width, out[n]->data(), from, to);
    }
  });
}

}  // namespace compare
