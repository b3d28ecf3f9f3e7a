// The kernels in SSE2 (every x86-64 processor has it) and SSSE3's byte
// shuffles, 16 bytes a step; the tails go as the scalar ones do.

#include "compare/view/kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <algorithm>

#include "compare/view/look.h"

namespace compare {

namespace {

// min(|a − b| · factor, 255) for 16 bytes, for a factor 0 … 128 (in 16 bits).
inline __m128i differenceSixteen(__m128i a, __m128i b, __m128i factor) {
  const __m128i d = _mm_sub_epi8(_mm_max_epu8(a, b), _mm_min_epu8(a, b));
  const __m128i zero = _mm_setzero_si128();
  return _mm_packus_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), factor),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), factor));
}

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

void difference(const unsigned char* a, const unsigned char* b, unsigned char* out, int bytes,
                int factor) {
  int i = 0;
  if (factor >= 0 && factor <= 128) {
    const __m128i f = _mm_set1_epi16(static_cast<short>(factor));
    for (; i + 16 <= bytes; i += 16) store(out + i, differenceSixteen(load(a + i), load(b + i), f));
  }
  scalar::difference(a + i, b + i, out + i, bytes - i, factor);
}

void scale(const unsigned char* v, unsigned char* out, int bytes, int factor) {
  int i = 0;
  if (factor >= 0 && factor <= 128) {
    const __m128i f = _mm_set1_epi16(static_cast<short>(factor));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) store(out + i, differenceSixteen(load(v + i), zero, f));
  }
  scalar::scale(v + i, out + i, bytes - i, factor);
}

void maxInto(unsigned char* a, const unsigned char* b, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) store(a + i, _mm_max_epu8(load(a + i), load(b + i)));
  for (; i < n; ++i) a[i] = std::max(a[i], b[i]);
}

void toFloats(const unsigned char* p, int n, float* out) {
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = load(p + i);
    const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
    _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
    _mm_storeu_ps(out + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
    _mm_storeu_ps(out + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
  }
  for (; i < n; ++i) out[i] = p[i];
}

// Vectors add the channels side by side, each just as the scalar sum does;
// their fourth lane, the next pixel's, lands in f one float past column c,
// where column c + 1 (or the spare float after the last) is written next.
void filterAlong(const int* first, const int* count, const float* weight, int widest, int width,
                 int colFirst, const float* pixels, float* f) {
  for (int c = 0; c < width; ++c) {
    const float* w = weight + static_cast<size_t>(c) * widest;
    const float* q = pixels + static_cast<size_t>(first[c] - colFirst) * 3;
    __m128 sum = _mm_setzero_ps();
    for (int i = 0; i < count[c]; ++i, q += 3) {
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[i]), _mm_loadu_ps(q)));
    }
    _mm_storeu_ps(f + static_cast<size_t>(c) * 3, sum);
  }
}

void addScaled(float* sum, const float* f, float w, int count) {
  int n = 0;
  const __m128 weight = _mm_set1_ps(w);
  for (; n + 4 <= count; n += 4) {
    _mm_storeu_ps(sum + n,
                  _mm_add_ps(_mm_loadu_ps(sum + n), _mm_mul_ps(weight, _mm_loadu_ps(f + n))));
  }
  for (; n < count; ++n) sum[n] += w * f[n];
}

void roundToBytes(const float* sum, unsigned char* out, int count) {
  int n = 0;
  // Truncating as the cast does; the two packs saturate as the clamp does.
  const __m128 half = _mm_set1_ps(0.5f);
  for (; n + 16 <= count; n += 16) {
    __m128i v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = _mm_cvttps_epi32(_mm_add_ps(_mm_loadu_ps(sum + n + 4 * i), half));
    store(out + n, _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
  }
  for (; n < count; ++n) {
    out[n] = static_cast<unsigned char>(std::clamp(static_cast<int>(sum[n] + 0.5f), 0, 255));
  }
}

void differenceRow(const unsigned char* a, const unsigned char* b, unsigned char* d, int bytes,
                   uint64_t& sum, uint64_t& squares) {
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero, wide = zero;  // 64-bit lanes
  while (i + 16 <= bytes) {
    // Squares in 32-bit lanes, each gaining at most 4 · 255² a step: moved
    // into 64-bit lanes well before they could overflow.
    __m128i narrow = zero;
    for (int steps = 0; steps < 4096 && i + 16 <= bytes; ++steps, i += 16) {
      const __m128i x = load(a + i), y = load(b + i);
      const __m128i v = _mm_sub_epi8(_mm_max_epu8(x, y), _mm_min_epu8(x, y));
      store(d + i, v);
      sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
      const __m128i low = _mm_unpacklo_epi8(v, zero), high = _mm_unpackhi_epi8(v, zero);
      narrow = _mm_add_epi32(narrow,
                             _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
    }
    wide = _mm_add_epi64(
        wide, _mm_add_epi64(_mm_unpacklo_epi32(narrow, zero), _mm_unpackhi_epi32(narrow, zero)));
  }
  alignas(16) uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
  sum += lanes[0] + lanes[1];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), wide);
  squares += lanes[0] + lanes[1];
  scalar::differenceRow(a + i, b + i, d + i, bytes - i, sum, squares);
}

// Byte indices that gather channel c of 16 pixels from the 16-byte part j
// of their 48 bytes (0x80: from another part).
struct ChannelGather {
  alignas(16) unsigned char index[3][3][16];  // [channel][part][pixel]
};

const ChannelGather& channelGather() {
  static const ChannelGather g = [] {
    ChannelGather q{};
    for (int c = 0; c < 3; ++c) {
      for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 16; ++i) {
          const int at = 3 * i + c - 16 * j;
          q.index[c][j][i] = static_cast<unsigned char>(at >= 0 && at < 16 ? at : 0x80);
        }
      }
    }
    return q;
  }();
  return g;
}

// Each run's largest d by byte shuffles: each channel of the 16 gathered
// from the three parts, then the largest of the three; a run with no d at
// all (the common case) skips them.
__attribute__((target("ssse3"))) void largestOfRuns(const unsigned char* d, unsigned char* m,
                                                    int runs) {
  const ChannelGather& g = channelGather();
  for (int r = 0; r < runs; ++r, d += 48, m += 16) {
    __m128i part[3];
    for (int j = 0; j < 3; ++j) part[j] = load(d + 16 * j);
    const __m128i any = _mm_or_si128(part[0], _mm_or_si128(part[1], part[2]));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xffff) {
      store(m, _mm_setzero_si128());
      continue;
    }
    __m128i channel[3];
    for (int c = 0; c < 3; ++c) {
      channel[c] = _mm_setzero_si128();
      for (int j = 0; j < 3; ++j) {
        const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(g.index[c][j]));
        channel[c] = _mm_or_si128(channel[c], _mm_shuffle_epi8(part[j], index));
      }
    }
    store(m, _mm_max_epu8(channel[0], _mm_max_epu8(channel[1], channel[2])));
  }
}

// Each byte's place in its pixel over 16 pixels (48 bytes, three 16-byte
// phases), and magenta's value there.
struct PixelPlaces {
  alignas(16) unsigned char magenta[48];
  // [place]: 0xff where the byte is its pixel's first, middle or last
  alignas(16) unsigned char place[3][48];
};

const PixelPlaces& pixelPlaces() {
  static const PixelPlaces p = [] {
    PixelPlaces q{};
    for (int i = 0; i < 48; ++i) {
      q.magenta[i] = kMagenta[i % 3];
      q.place[i % 3][i] = 0xff;
    }
    return q;
  }();
  return p;
}

}  // namespace

// Whether each byte's d is over the threshold goes into a buffer with two
// spare bytes either side; then each byte takes the OR of its pixel's
// three, its neighbours picked by its place in the pixel (first, middle or
// last), which repeats every 48 bytes as three 16-byte phases.
void marksSse(const unsigned char* a, const unsigned char* b, const unsigned char* most,
              unsigned char* out, int n, int threshold) {
  constexpr int kChunk = 16 * 48;  // bytes
  alignas(16) unsigned char over[kChunk + 4] = {};
  const PixelPlaces& places = pixelPlaces();
  const __m128i t = _mm_set1_epi8(static_cast<char>(std::clamp(threshold, 0, 255)));
  const __m128i zero = _mm_setzero_si128(), low6 = _mm_set1_epi8(0x3f);
  const __m128i lift = _mm_set1_epi8(static_cast<char>(191));
  const __m128i ones = _mm_set1_epi8(-1);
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
      store(o + i, _mm_andnot_si128(notOver, ones));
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
      store(out + start + i, _mm_or_si128(_mm_and_si128(differs, load(places.magenta + 16 * phase)),
                                          _mm_andnot_si128(differs, shade)));
    }
  }
  scalar::marks(a + whole, b != nullptr ? b + whole : nullptr,
                most != nullptr ? most + whole : nullptr, out + whole, (bytes - whole) / 3,
                threshold);
}

void addSseKernels(ByteKernels& k) {
  k.family = "sse";
  k.difference = difference;
  k.scale = scale;
  k.maxInto = maxInto;
  k.marks = marksSse;
  k.toFloats = toFloats;
  k.filterAlong = filterAlong;
  k.addScaled = addScaled;
  k.roundToBytes = roundToBytes;
  k.differenceRow = differenceRow;
  k.largestOfRuns = largestOfRuns;
}

}  // namespace compare

#else

namespace compare {

// No such processor: the level is scalar, and this is never called.
void addSseKernels(ByteKernels&) {}
void marksSse(const unsigned char* a, const unsigned char* b, const unsigned char* most,
              unsigned char* out, int n, int threshold) {
  scalar::marks(a, b, most, out, n, threshold);
}

}  // namespace compare

#endif
