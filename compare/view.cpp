#include "compare/view.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "blend/blend.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace compare {

namespace {

// ⌊a / b⌋ for b > 0, also for negative a.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int blocks(int n, int k) { return (n + (1 << k) - 1) >> k; }

// Canvas pixels in block (bx, by) of reduction k; 0 outside the canvas.
uint32_t countIn(int width, int height, int k, int bx, int by) {
  const int side = 1 << k;
  if (bx < 0 || by < 0) return 0;
  const int w = std::min(side, width - bx * side), h = std::min(side, height - by * side);
  return w > 0 && h > 0 ? static_cast<uint32_t>(w) * static_cast<uint32_t>(h) : 0;
}

// ---------------------------------------------------------------- reductions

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

// ---------------------------------------------------------------- drawing

// Row `row` of `g` over columns c0 … c0 + n − 1: straight from the grid when
// it covers them, else copied into `scratch` with `outside` around (white
// for a picture, 0 for the largest differences).
const unsigned char* gridRow(const Grid& g, int row, int c0, int n, unsigned char* scratch,
                             unsigned char outside = kWhite) {
  const bool rowIn = row >= g.y && row < g.y + g.height;
  if (rowIn && c0 >= g.x && c0 + n <= g.x + g.width) {
    return g.rgb + (static_cast<size_t>(row - g.y) * g.width + (c0 - g.x)) * 3;
  }
  std::memset(scratch, outside, static_cast<size_t>(n) * 3);
  const int from = std::max(c0, g.x), to = std::min(c0 + n, g.x + g.width);
  if (rowIn && from < to) {
    std::memcpy(scratch + static_cast<size_t>(from - c0) * 3,
                g.rgb + (static_cast<size_t>(row - g.y) * g.width + (from - g.x)) * 3,
                static_cast<size_t>(to - from) * 3);
  }
  return scratch;
}

const unsigned char kWhitePixel[3] = {kWhite, kWhite, kWhite};

const unsigned char* gridAt(const Grid& g, int x, int y) {
  if (x < g.x || y < g.y || x >= g.x + g.width || y >= g.y + g.height) return kWhitePixel;
  return g.rgb + (static_cast<size_t>(y - g.y) * g.width + (x - g.x)) * 3;
}

// The fade's tables for one fraction: the blend's own, and the same
// steps by size and sign, one byte each, for the byte-permute path.
struct Fade {
  BlendTable table;
  alignas(64) unsigned char up[256];    // floor(t·u): the step where b − a = u ≥ 0
  alignas(64) unsigned char down[256];  // −floor(−t·u): its size where a − b = u
  bool permuted = false;                // the processor has the byte permutes
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FADEWELL_VIEW_X86 1

bool hasBytePermutes() {
  static const bool has =
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  return has;
}

// A 256-entry byte table in four registers, as two 128-entry halves.
struct ByteTable {
  __m512i low[2], high[2];
};

__attribute__((target("avx512bw,avx512vbmi"))) inline ByteTable loadTable(
    const unsigned char* table) {
  return {{_mm512_load_si512(table), _mm512_load_si512(table + 64)},
          {_mm512_load_si512(table + 128), _mm512_load_si512(table + 192)}};
}

// 64 look-ups: a permute in each half, picked by the index's top bit.
__attribute__((target("avx512bw,avx512vbmi"))) inline __m512i lookUp(const ByteTable& t,
                                                                     __m512i index) {
  const __m512i low = _mm512_permutex2var_epi8(t.low[0], index, t.low[1]);
  const __m512i high = _mm512_permutex2var_epi8(t.high[0], index, t.high[1]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// blendBytes by byte permutes, 64 bytes a step (the gathers take 32-bit
// lanes and one table look-up a lane): a + up[b − a] where b ≥ a, else
// a − down[a − b]. The same bytes, as both tables are read off the blend's.
__attribute__((target("avx512bw,avx512vbmi"))) void blendBytesPermuted(const Fade& fade,
                                                                       const unsigned char* first,
                                                                       const unsigned char* second,
                                                                       unsigned char* out,
                                                                       size_t count) {
  const ByteTable up = loadTable(fade.up), down = loadTable(fade.down);
  for (size_t n = 0; n < count; n += 64) {
    const __mmask64 in = count - n >= 64 ? ~0ULL : (1ULL << (count - n)) - 1;
    const __m512i a = _mm512_maskz_loadu_epi8(in, first + n);
    const __m512i b = _mm512_maskz_loadu_epi8(in, second + n);
    const __m512i size = _mm512_sub_epi8(_mm512_max_epu8(a, b), _mm512_min_epu8(a, b));
    const __m512i rise = _mm512_add_epi8(a, lookUp(up, size));
    const __m512i fall = _mm512_sub_epi8(a, lookUp(down, size));
    _mm512_mask_storeu_epi8(out + n, in,
                            _mm512_mask_blend_epi8(_mm512_cmple_epu8_mask(a, b), fall, rise));
  }
}

// min(|a − b| · factor, 255) for 16 bytes, for a factor 0 … 128 (in 16 bits).
inline __m128i differenceSixteen(__m128i a, __m128i b, __m128i factor) {
  const __m128i d = _mm_sub_epi8(_mm_max_epu8(a, b), _mm_min_epu8(a, b));
  const __m128i zero = _mm_setzero_si128();
  return _mm_packus_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), factor),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), factor));
}
#endif

void prepareFade(Fade& fade, float t) {
  blendTablePrepare(fade.table, t);
  for (int u = 0; u < 256; ++u) {
    fade.up[u] = static_cast<unsigned char>(fade.table.step[255 + u]);
    fade.down[u] = static_cast<unsigned char>(-fade.table.step[255 - u]);
  }
#ifdef FADEWELL_VIEW_X86
  fade.permuted = hasBytePermutes();
#endif
}

void differenceBytes(const unsigned char* a, const unsigned char* b, unsigned char* out, int bytes,
                     int factor) {
  int i = 0;
#ifdef FADEWELL_VIEW_X86
  if (factor >= 0 && factor <= 128) {
    const __m128i f = _mm_set1_epi16(static_cast<short>(factor));
    for (; i + 16 <= bytes; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), differenceSixteen(x, y, f));
    }
  }
#endif
  for (; i < bytes; ++i) {
    const int d = std::abs(a[i] - b[i]) * factor;
    out[i] = static_cast<unsigned char>(d < 255 ? d : 255);
  }
}

// a[i] = max(a[i], b[i]) for i < n.
void maxInto(unsigned char* a, const unsigned char* b, size_t n) {
  size_t i = 0;
#ifdef FADEWELL_VIEW_X86
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), _mm_max_epu8(x, y));
  }
#endif
  for (; i < n; ++i) a[i] = std::max(a[i], b[i]);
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
  unsigned char* upper = scratch + static_cast<size_t>(n) * 3;
  unsigned char* lower = upper + bytes;
  unsigned char* a = lower + bytes;
  unsigned char* b = a + bytes;
  differenceBytes(gridRow(first, y, x, w, a), gridRow(second, y, x, w, b), upper,
                  static_cast<int>(bytes), 1);
  if (y + 1 < canvas.height) {
    differenceBytes(gridRow(first, y + 1, x, w, a), gridRow(second, y + 1, x, w, b), lower,
                    static_cast<int>(bytes), 1);
    maxInto(upper, lower, bytes);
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
    differenceBytes(gridRow(canvas.layer[0].level[0], row, c0, n, a),
                    gridRow(canvas.layer[1].level[0], row, c0, n, b), scratch, n * 3, 1);
    return scratch;
  }
  const Layer& layer = canvas.layer[source];
  if (k == 1) return averagedRow(canvas, layer.level[0], row, c0, n, scratch);
  return gridRow(layer.level[k], row, c0, n, scratch);
}

namespace {

// min(v · factor, 255) of each byte.
void scaleBytes(const unsigned char* v, unsigned char* out, int bytes, int factor) {
  int i = 0;
#ifdef FADEWELL_VIEW_X86
  if (factor >= 0 && factor <= 128) {
    const __m128i f = _mm_set1_epi16(static_cast<short>(factor));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), differenceSixteen(x, zero, f));
    }
  }
#endif
  for (; i < bytes; ++i) {
    const int d = v[i] * factor;
    out[i] = static_cast<unsigned char>(d < 255 ? d : 255);
  }
}

// The marks of n pixels from the first picture's values `a` and, per
// channel, the second's `b` or (where not null) the largest d under each.
void marksScalar(const unsigned char* a, const unsigned char* b, const unsigned char* most,
                 unsigned char* out, int n, int threshold) {
  for (int i = 0; i < n * 3; i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
      d = std::max(d, most != nullptr ? most[i + c] : std::abs(a[i + c] - b[i + c]));
    }
    if (d > threshold) {
      std::memcpy(out + i, kMagenta, 3);
    } else {
      for (int c = 0; c < 3; ++c) out[i + c] = ghost(a[i + c]);
    }
  }
}

#ifdef FADEWELL_VIEW_X86
// Each byte's place in its pixel over 64 pixels (192 bytes, three 64-byte
// phases), and magenta's value there.
struct PixelPlaces {
  alignas(64) unsigned char magenta[192];
  // [place]: 0xff where the byte is its pixel's first, middle or last
  alignas(64) unsigned char place[3][192];
  uint64_t bits[3][3];  // [phase][place]: its bytes
};

const PixelPlaces& pixelPlaces() {
  static const PixelPlaces p = [] {
    PixelPlaces q{};
    for (int i = 0; i < 192; ++i) {
      q.magenta[i] = kMagenta[i % 3];
      q.place[i % 3][i] = 0xff;
      q.bits[i / 64][i % 3] |= 1ULL << (i % 64);
    }
    return q;
  }();
  return p;
}

// marksScalar 16 pixels (48 bytes) at a time: whether each byte's d is over
// the threshold goes into a buffer with two spare bytes either side; then
// each byte takes the OR of its pixel's three, its neighbours picked by its
// place in the pixel (first, middle or last), which repeats every 48 bytes
// as three 16-byte phases.
void marksNarrow(const unsigned char* a, const unsigned char* b, const unsigned char* most,
                 unsigned char* out, int n, int threshold) {
  constexpr int kChunk = 16 * 48;  // bytes
  alignas(16) unsigned char over[kChunk + 4] = {};
  const PixelPlaces& places = pixelPlaces();
  const __m128i t = _mm_set1_epi8(static_cast<char>(std::clamp(threshold, 0, 255)));
  const __m128i zero = _mm_setzero_si128(), low6 = _mm_set1_epi8(0x3f);
  const __m128i lift = _mm_set1_epi8(static_cast<char>(191));
  const __m128i ones = _mm_set1_epi8(-1);
  auto load = [](const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const int bytes = n * 3, whole = bytes - bytes % 48;
  unsigned char* o = over + 2;
  for (int start = 0; start < whole; start += kChunk) {
    const int len = std::min(kChunk, whole - start);
    for (int i = 0; i < len; i += 16) {
      __m128i d;
      if (most != nullptr) {
        d = load(most + start + i);
      } else {
        const __m128i x = load(a + start + i), y = load(b + start + i);
        d = _mm_sub_epi8(_mm_max_epu8(x, y), _mm_min_epu8(x, y));
      }
      const __m128i notOver = _mm_cmpeq_epi8(_mm_subs_epu8(d, t), zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_andnot_si128(notOver, ones));
    }
    o[len] = o[len + 1] = 0;
    for (int i = 0; i < len; i += 16) {
      const int phase = (i / 16) % 3;
      const __m128i before2 = load(o + i - 2), before = load(o + i - 1), self = load(o + i);
      const __m128i after = load(o + i + 1), after2 = load(o + i + 2);
      const __m128i firstOf = _mm_or_si128(self, _mm_or_si128(after, after2));
      const __m128i middleOf = _mm_or_si128(before, _mm_or_si128(self, after));
      const __m128i lastOf = _mm_or_si128(before2, _mm_or_si128(before, self));
      const __m128i differs =
          _mm_or_si128(_mm_or_si128(_mm_and_si128(firstOf, load(places.place[0] + 16 * phase)),
                                    _mm_and_si128(middleOf, load(places.place[1] + 16 * phase))),
                       _mm_and_si128(lastOf, load(places.place[2] + 16 * phase)));
      const __m128i x = load(a + start + i);
      const __m128i shade = _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(x, 2), low6), lift);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + start + i),
                       _mm_or_si128(_mm_and_si128(differs, load(places.magenta + 16 * phase)),
                                    _mm_andnot_si128(differs, shade)));
    }
  }
  marksScalar(a + whole, b != nullptr ? b + whole : nullptr,
              most != nullptr ? most + whole : nullptr, out + whole, (bytes - whole) / 3,
              threshold);
}

// Bytes i … i + 63 whose d (from `most`, else |a − b|) exceeds t.
__attribute__((target("avx512bw"))) inline uint64_t overBits(const unsigned char* a,
                                                             const unsigned char* b,
                                                             const unsigned char* most, int i,
                                                             __m512i t) {
  __m512i d;
  if (most != nullptr) {
    d = _mm512_loadu_si512(most + i);
  } else {
    const __m512i x = _mm512_loadu_si512(a + i), y = _mm512_loadu_si512(b + i);
    d = _mm512_sub_epi8(_mm512_max_epu8(x, y), _mm512_min_epu8(x, y));
  }
  return _mm512_cmpgt_epu8_mask(d, t);
}

// The same with 64-byte vectors: each byte's "over" is a bit of a 64-bit
// mask, its neighbours the bits beside it (across into the masks of the
// blocks before and after), three 64-byte phases making 64 pixels.
__attribute__((target("avx512bw"))) void marksWide(const unsigned char* a, const unsigned char* b,
                                                   const unsigned char* most, unsigned char* out,
                                                   int n, int threshold) {
  const PixelPlaces& places = pixelPlaces();
  const __m512i t = _mm512_set1_epi8(static_cast<char>(std::clamp(threshold, 0, 255)));
  const __m512i low6 = _mm512_set1_epi8(0x3f), lift = _mm512_set1_epi8(static_cast<char>(191));
  const int count = n * 3 / 64;  // whole blocks, whole pixels
  uint64_t before = 0, self = count > 0 ? overBits(a, b, most, 0, t) : 0;
  for (int k = 0; k < count; ++k) {
    const uint64_t after = k + 1 < count ? overBits(a, b, most, (k + 1) * 64, t) : 0;
    const uint64_t left1 = self << 1 | before >> 63, left2 = self << 2 | before >> 62;
    const uint64_t right1 = self >> 1 | after << 63, right2 = self >> 2 | after << 62;
    const int phase = k % 3;
    const uint64_t differs = ((self | right1 | right2) & places.bits[phase][0]) |
                             ((left1 | self | right1) & places.bits[phase][1]) |
                             ((left2 | left1 | self) & places.bits[phase][2]);
    const __m512i x = _mm512_loadu_si512(a + k * 64);
    const __m512i shade = _mm512_add_epi8(_mm512_and_si512(_mm512_srli_epi16(x, 2), low6), lift);
    _mm512_storeu_si512(
        out + k * 64,
        _mm512_mask_blend_epi8(differs, shade, _mm512_load_si512(places.magenta + 64 * phase)));
    before = self;
    self = after;
  }
}

bool hasWideBytes() {
  static const bool has = __builtin_cpu_supports("avx512bw");
  return has;
}

void marks(const unsigned char* a, const unsigned char* b, const unsigned char* most,
           unsigned char* out, int n, int threshold) {
  int wide = 0;  // pixels
  if (hasWideBytes()) {
    wide = n - n % 64;
    marksWide(a, b, most, out, wide, threshold);
  }
  const int at = wide * 3;
  marksNarrow(a + at, b != nullptr ? b + at : nullptr, most != nullptr ? most + at : nullptr,
              out + at, n - wide, threshold);
}
#else
void marks(const unsigned char* a, const unsigned char* b, const unsigned char* most,
           unsigned char* out, int n, int threshold) {
  marksScalar(a, b, most, out, n, threshold);
}
#endif

// n pixels of the look from the first picture's `a`, the second's `b` and
// the largest d under each (`most`; null where a pixel covers one canvas
// pixel, so that d comes from `a` and `b`). Only those the look uses need
// be there. In a swipe the first `split` show the second picture.
void lookRow(const Look& look, const Fade& fade, const unsigned char* a, const unsigned char* b,
             const unsigned char* most, unsigned char* out, int n, int split) {
  const int bytes = n * 3;
  // The fade at either end of the slider shows one picture, and is given
  // only that one.
  if (look.mode == Mode::kFade && (a == nullptr || b == nullptr)) {
    std::memcpy(out, a != nullptr ? a : b, static_cast<size_t>(bytes));
    return;
  }
  switch (look.mode) {
    case Mode::kFade:
#ifdef FADEWELL_VIEW_X86
      if (fade.permuted) {
        blendBytesPermuted(fade, a, b, out, static_cast<size_t>(bytes));
        break;
      }
#endif
      blendBytes(fade.table, a, b, out, static_cast<size_t>(bytes));
      break;
    case Mode::kSwipe: {
      const int s = std::clamp(split, 0, n) * 3;
      std::memcpy(out, b, static_cast<size_t>(s));
      std::memcpy(out + s, a + s, static_cast<size_t>(bytes - s));
      break;
    }
    case Mode::kDifference:
      if (most != nullptr) {
        scaleBytes(most, out, bytes, look.factor);
      } else {
        differenceBytes(a, b, out, bytes, look.factor);
      }
      break;
    case Mode::kMarks:
      marks(a, b, most, out, n, look.threshold);
      break;
    case Mode::kFirst:
      std::memcpy(out, a, static_cast<size_t>(bytes));
      break;
    case Mode::kSecond:
      std::memcpy(out, b, static_cast<size_t>(bytes));
      break;
  }
}

// A look's sources, as bits (Frame::resampledMade's).
constexpr unsigned kFirstPicture = 1, kSecondPicture = 2, kLargest = 4;
constexpr unsigned kBoth = kFirstPicture | kSecondPicture;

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

// ---------------------------------------------------------------- threads

// The CPUs this process may run on (taskset, a cpuset), which
// std::thread::hardware_concurrency does not heed.
int usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Threads shared by every frame, started by the first frame that wants
// them and kept until the process ends: one per usable CPU but the
// caller's, which works too. Starting them for each frame cost more than
// some frames' work.
struct Pool {
  static constexpr int kMostThreads = 8;  // 13 were no faster here
  std::mutex serial;                      // one job at a time
  std::mutex mutex;                       // guards what follows
  std::condition_variable wake;           // bands to take, or stopping
  std::condition_variable done;           // the job's last band is finished
  const std::function<void(int)>* job = nullptr;
  int bands = 0, taken = 0, unfinished = 0;
  bool stopping = false;
  pid_t owner = getpid();  // a forked child has none of the threads
  std::vector<std::thread> threads;

  // The threads take no signal sent to the process (they inherit the mask
  // they are started with): a program's handlers run in its own threads.
  Pool() {
    sigset_t all, before;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
      sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const int n = std::min(usableCpus(), kMostThreads) - 1;
    try {
      for (int i = 0; i < n; ++i) threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads, or none: the caller does the rest.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
  }

  // Takes bands of the job until none is left; with `mutex` held.
  void takeBands(std::unique_lock<std::mutex>& lock) {
    while (job != nullptr && taken < bands) {
      const int band = taken++;
      const std::function<void(int)>& f = *job;
      lock.unlock();
      f(band);
      lock.lock();
      if (--unfinished == 0) done.notify_all();
    }
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      takeBands(lock);
      wake.wait(lock, [this] { return stopping || (job != nullptr && taken < bands); });
    }
  }

  // Runs f(0) … f(count − 1), on the pool's threads and the caller's.
  void run(int count, const std::function<void(int)>& f) {
    std::unique_lock<std::mutex> alone(serial, std::try_to_lock);
    if (!alone || threads.empty() || owner != getpid()) {
      for (int i = 0; i < count; ++i) f(i);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    job = &f;
    bands = count;
    taken = 0;
    unfinished = count;
    wake.notify_all();
    takeBands(lock);
    done.wait(lock, [this] { return unfinished == 0; });
    job = nullptr;
  }
};

Pool& pool() {
  static Pool p;
  return p;
}

// How many threads a frame of this many pixels is worth.
int threadsFor(long pixels) {
  constexpr long kPixelsPerThread = 1L << 17;
  const long most = static_cast<long>(pool().threads.size()) + 1;
  return static_cast<int>(std::clamp(pixels / kPixelsPerThread, 1L, most));
}

// Runs band(from, to) over the frame's rows, split among the pool's
// threads when the frame is large enough to be worth it. A few bands a
// thread, taken in turn, so that a thread the system holds up delays little.
template <typename F>
void inBands(int rows, long pixels, F band) {
  constexpr int kBandsPerThread = 4;
  const int threads = threadsFor(pixels);
  if (threads <= 1 || rows < 2 * threads) {
    band(0, rows);
    return;
  }
  const int bands = std::min(rows / 2, threads * kBandsPerThread);
  pool().run(bands, [&](int i) { band(rows * i / bands, rows * (i + 1) / bands); });
}

// A zoom of 2^n: each screen pixel is a square of one reduction's pixels
// (zoomed out) or part of a square showing one canvas pixel (zoomed in).
void renderExact(const Canvas& canvas, const View& view, const Look& look, const Fade& fade,
                 Frame& frame) {
  const int n = static_cast<int>(std::lround(std::log2(view.zoom)));
  const int k = levelFor(view.zoom);  // reduction level
  const int m = 1 << std::max(0, n);  // screen pixels per level pixel
  const int sw = blocks(canvas.width, k), sh = blocks(canvas.height, k);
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

// The screen columns (or rows) first … last − 1 whose centres fall on the
// canvas, for a canvas `size` long placed at `at`.
void coveredSpan(double at, double size, double zoom, int area, int& first, int& last) {
  first = std::clamp(static_cast<int>(std::ceil(at - 0.5)), 0, area);
  last = std::clamp(static_cast<int>(std::ceil(at + size * zoom - 0.5)), first, area);
}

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

// The float of each of n bytes.
void toFloats(const unsigned char* p, int n, float* out) {
  int i = 0;
#ifdef FADEWELL_VIEW_X86
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
    _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
    _mm_storeu_ps(out + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
    _mm_storeu_ps(out + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
  }
#endif
  for (; i < n; ++i) out[i] = p[i];
}

// One level row filtered along x: for screen column c, its three channels
// f[3c …] = the sum of weight · pixel over its taps, added in the taps'
// order. `pixels` are the row's channels as floats from level column
// colFirst on, with one float after them. Vectors add the channels side by
// side, each just as the scalar sum does; their fourth lane, the next
// pixel's, lands in f one float past column c, where column c + 1 (or the
// spare float after the last) is written next.
void filterAlong(const Taps& cols, int width, int colFirst, const float* pixels, float* f) {
  for (int c = 0; c < width; ++c) {
    const float* w = &cols.weight[static_cast<size_t>(c) * cols.widest];
    const float* q = pixels + static_cast<size_t>(cols.first[c] - colFirst) * 3;
#ifdef FADEWELL_VIEW_X86
    __m128 sum = _mm_setzero_ps();
    for (int i = 0; i < cols.count[c]; ++i, q += 3) {
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[i]), _mm_loadu_ps(q)));
    }
    _mm_storeu_ps(f + static_cast<size_t>(c) * 3, sum);
#else
    float r = 0, g = 0, b = 0;
    for (int i = 0; i < cols.count[c]; ++i, q += 3) {
      r += w[i] * q[0];
      g += w[i] * q[1];
      b += w[i] * q[2];
    }
    f[c * 3] = r;
    f[c * 3 + 1] = g;
    f[c * 3 + 2] = b;
#endif
  }
}

// sum[n] += w · f[n] for n < count.
void addScaled(float* sum, const float* f, float w, int count) {
  int n = 0;
#ifdef FADEWELL_VIEW_X86
  const __m128 weight = _mm_set1_ps(w);
  for (; n + 4 <= count; n += 4) {
    _mm_storeu_ps(sum + n,
                  _mm_add_ps(_mm_loadu_ps(sum + n), _mm_mul_ps(weight, _mm_loadu_ps(f + n))));
  }
#endif
  for (; n < count; ++n) sum[n] += w * f[n];
}

// out[n] = sum[n] + 1/2 truncated, clamped into 0 … 255, for n < count.
void roundToBytes(const float* sum, unsigned char* out, int count) {
  int n = 0;
#ifdef FADEWELL_VIEW_X86
  // Truncating as the cast does; the two packs saturate as the clamp does.
  const __m128 half = _mm_set1_ps(0.5f);
  for (; n + 16 <= count; n += 16) {
    __m128i v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = _mm_cvttps_epi32(_mm_add_ps(_mm_loadu_ps(sum + n + 4 * i), half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n),
                     _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
  }
#endif
  for (; n < count; ++n) {
    out[n] = static_cast<unsigned char>(std::clamp(static_cast<int>(sum[n] + 0.5f), 0, 255));
  }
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
  p.cols = tapsFor(p.x0, p.x1, view.left, zoom, scale, blocks(canvas.width, p.k));
  p.rows = tapsFor(p.y0, p.y1, view.top, zoom, scale, blocks(canvas.height, p.k));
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
  auto filteredRow = [&](int j) -> const float* {
    float* f = &filtered[(j % ring) * slot];
    if (held[j % ring] == j) return f;
    held[j % ring] = j;
    toFloats(levelRow(canvas, source, p.k, j, p.colFirst, levelWidth, scratch.data()),
             levelWidth * 3, pixels.data());
    filterAlong(cols, width, p.colFirst, pixels.data(), f);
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
      addScaled(sum.data(), filteredRow(rows.first[r] + i), w[i], width * 3);
    }
    roundToBytes(sum.data(), o + static_cast<size_t>(p.x0) * 3, width * 3);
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

// Makes the frame's resampled sources in `wanted` (bits as sourcesFor's)
// for the view, those it does not hold for it yet.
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
    cols = spansFor(p.x0, p.x1, view.left, view.zoom, p.k, blocks(canvas.width, p.k));
    rows = spansFor(p.y0, p.y1, view.top, view.zoom, p.k, blocks(canvas.height, p.k));
  }
  // Each source in bands of rows, on the pool's threads. Each band makes
  // the level rows it needs itself (those at a band's edge twice): a row
  // comes out the same whichever band makes it.
  const int height = frame.height;
  const int perSource =
      std::max(1, std::min(height / 8, 4 * threadsFor(static_cast<long>(width) * (p.y1 - p.y0))));
  pool().run(count * perSource, [&](int i) {
    const int n = sources[i % count], band = i / count;
    const int from = height * band / perSource, to = height * (band + 1) / perSource;
    if (n == 2) {  // kLargest
      resampleLargestRows(canvas, p, cols, rows, frame.width, out[n]->data(), from, to);
    } else {
      resampleRows(canvas, n, p, frame.width, out[n]->data(), from, to);
    }
  });
}

void renderResampled(const Canvas& canvas, const View& view, const Look& look, const Fade& fade,
                     Frame& frame) {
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

void placePictures(Canvas& canvas, const unsigned char* first, int firstWidth, int firstHeight,
                   const unsigned char* second, int secondWidth, int secondHeight) {
  canvas.width = std::max(firstWidth, secondWidth);
  canvas.height = std::max(firstHeight, secondHeight);
  const unsigned char* rgb[2] = {first, second};
  const int widths[2] = {firstWidth, secondWidth}, heights[2] = {firstHeight, secondHeight};
  for (int which = 0; which < 2; ++which) {
    Layer& layer = canvas.layer[which];
    Grid& full = layer.level[0];
    full.x = (canvas.width - widths[which]) / 2;
    full.y = (canvas.height - heights[which]) / 2;
    full.width = widths[which];
    full.height = heights[which];
    full.rgb = rgb[which];
    for (int k = 1; k <= kLevels; ++k) {
      layer.reduced[k].clear();
      layer.level[k] = Grid{};
    }
  }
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
  const Grid& one = most.level[1];
  const Grid& two = most.level[2];
  const size_t bytes = static_cast<size_t>(one.width) * 3;
  std::vector<unsigned char> scratch(levelScratch(one.width)), both(bytes);
  for (int r = 0; r < two.height; ++r) {
    std::fill(both.begin(), both.end(), 0);
    for (int cr = 2 * (two.y + r); cr < 2 * (two.y + r) + 2; ++cr) {
      if (cr < one.y || cr >= one.y + one.height) continue;
      maxInto(both.data(), largestPairRow(canvas, cr, one.x, one.width, scratch.data()), bytes);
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
        maxInto(both.data(), child.rgb + static_cast<size_t>(cr - child.y) * bytes, bytes);
      }
      halve(both.data(), child.x, child.width,
            most.reduced[k].data() + static_cast<size_t>(r) * g.width * 3, g.x, g.width);
    }
  }
}

const unsigned char* pixelAt(const Canvas& canvas, int which, int x, int y) {
  return gridAt(canvas.layer[which].level[0], x, y);
}

void marksImageRow(const Canvas& canvas, int threshold, int row, unsigned char* out) {
  const int n = canvas.width;
  std::vector<unsigned char> scratch(static_cast<size_t>(n) * 6);
  marks(gridRow(canvas.layer[0].level[0], row, 0, n, scratch.data()),
        gridRow(canvas.layer[1].level[0], row, 0, n, scratch.data() + n * 3), nullptr, out, n,
        threshold);
}

void inParallel(int count, const std::function<void(int)>& job) { pool().run(count, job); }

int parallelThreads() { return static_cast<int>(pool().threads.size()) + 1; }

int levelFor(double zoom) {
  return zoom >= 1 ? 0 : std::clamp(static_cast<int>(std::floor(std::log2(1 / zoom))), 0, kLevels);
}

bool exactZoom(double zoom) {
  if (!(zoom >= kMinZoom && zoom <= kMaxZoom)) return false;
  int exponent = 0;
  return std::frexp(zoom, &exponent) == 0.5;
}

double fitZoom(int canvasWidth, int canvasHeight, int areaWidth, int areaHeight) {
  if (canvasWidth <= 0 || canvasHeight <= 0) return 1;  // nothing to fit
  const double across = static_cast<double>(std::max(areaWidth, 1)) / canvasWidth;
  const double down = static_cast<double>(std::max(areaHeight, 1)) / canvasHeight;
  return std::min(across, down);
}

double zoomStep(double zoom, int direction) {
  int exponent = 0;
  const double mantissa = std::frexp(zoom, &exponent);  // zoom = mantissa · 2^exponent
  // The power of two at or below zoom is 2^(exponent − 1).
  double next = std::ldexp(1.0, exponent - 1);
  if (direction > 0) {
    next *= 2;
  } else if (mantissa == 0.5) {
    next /= 2;
  }
  if (next > kMaxZoom) next = kMaxZoom;
  if (next < kMinZoom) next = kMinZoom;
  // Nothing further that way.
  if ((direction > 0 && next <= zoom) || (direction < 0 && next >= zoom)) return zoom;
  return next;
}

namespace {
double settleAxis(double at, double size, double zoom, int area) {
  const double extent = size * zoom;
  if (extent <= area) return (area - extent) / 2;
  return std::clamp(at, area / 2.0 - extent, area / 2.0);
}
}  // namespace

void settle(View& view, int canvasWidth, int canvasHeight, int areaWidth, int areaHeight) {
  view.left = settleAxis(view.left, canvasWidth, view.zoom, areaWidth);
  view.top = settleAxis(view.top, canvasHeight, view.zoom, areaHeight);
  if (exactZoom(view.zoom)) {
    view.left = std::floor(view.left + 0.5);
    view.top = std::floor(view.top + 0.5);
  }
}

View fittedView(int canvasWidth, int canvasHeight, int areaWidth, int areaHeight) {
  View v;
  v.zoom = fitZoom(canvasWidth, canvasHeight, areaWidth, areaHeight);
  v.fitted = true;
  settle(v, canvasWidth, canvasHeight, areaWidth, areaHeight);
  return v;
}

View zoomedAt(const View& view, double zoom, double x, double y, int canvasWidth, int canvasHeight,
              int areaWidth, int areaHeight) {
  View v;
  v.zoom = zoom;
  v.left = x - (x - view.left) / view.zoom * zoom;
  v.top = y - (y - view.top) / view.zoom * zoom;
  settle(v, canvasWidth, canvasHeight, areaWidth, areaHeight);
  return v;
}

View resized(const View& view, int canvasWidth, int canvasHeight, int beforeWidth, int beforeHeight,
             int afterWidth, int afterHeight) {
  if (view.fitted) return fittedView(canvasWidth, canvasHeight, afterWidth, afterHeight);
  View v = view;
  v.left = afterWidth / 2.0 - (beforeWidth / 2.0 - view.left);
  v.top = afterHeight / 2.0 - (beforeHeight / 2.0 - view.top);
  settle(v, canvasWidth, canvasHeight, afterWidth, afterHeight);
  return v;
}

bool canvasPixel(const View& view, int canvasWidth, int canvasHeight, int x, int y, int& cx,
                 int& cy) {
  const double u = std::floor((x + 0.5 - view.left) / view.zoom);
  const double v = std::floor((y + 0.5 - view.top) / view.zoom);
  if (u < 0 || v < 0 || u >= canvasWidth || v >= canvasHeight) return false;
  cx = static_cast<int>(u);
  cy = static_cast<int>(v);
  return true;
}

void render(const Canvas& canvas, const View& view, const Look& look, int width, int height,
            Frame& frame) {
  frame.width = std::max(width, 0);
  frame.height = std::max(height, 0);
  frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  if (frame.rgb.empty()) return;
  Fade fade;
  prepareFade(fade, look.t);
  if (exactZoom(view.zoom) && view.left == std::floor(view.left) &&
      view.top == std::floor(view.top)) {
    renderExact(canvas, view, look, fade, frame);
  } else {
    renderResampled(canvas, view, look, fade, frame);
  }
}

}  // namespace compare
