#include "loader/unfilter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "simd/simd.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define FADEWELL_UNFILTER_SSE 1
#endif

namespace {

// ---------------------------------------------------------------- a byte at a time

void subScalar(unsigned char* row, const unsigned char*, size_t bytes, int pixel, size_t from) {
  for (size_t i = from < static_cast<size_t>(pixel) ? pixel : from; i < bytes; ++i) {
    row[i] = static_cast<unsigned char>(row[i] + row[i - pixel]);
  }
}

void upScalar(unsigned char* row, const unsigned char* above, size_t bytes, int, size_t from) {
  for (size_t i = from; i < bytes; ++i) row[i] = static_cast<unsigned char>(row[i] + above[i]);
}

void averageScalar(unsigned char* row, const unsigned char* above, size_t bytes, int pixel,
                   size_t from) {
  for (size_t i = from; i < bytes; ++i) {
    const unsigned left = i >= static_cast<size_t>(pixel) ? row[i - pixel] : 0;
    row[i] = static_cast<unsigned char>(row[i] + ((left + above[i]) >> 1));
  }
}

inline unsigned char paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  return static_cast<unsigned char>(pb <= pc ? b : c);
}

void paethScalar(unsigned char* row, const unsigned char* above, size_t bytes, int pixel,
                 size_t from) {
  for (size_t i = from; i < bytes; ++i) {
    const bool first = i < static_cast<size_t>(pixel);
    const int a = first ? 0 : row[i - pixel], c = first ? 0 : above[i - pixel];
    row[i] = static_cast<unsigned char>(row[i] + paeth(a, above[i], c));
  }
}

#ifdef FADEWELL_UNFILTER_SSE

// ---------------------------------------------------------------- in SSE2 and SSSE3

inline __m128i load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(unsigned char* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// A pixel of 3 or 4 bytes in the low lanes, read as 4 bytes (a 3-byte
// read would go through memory and stall the next); a fourth lane of
// 3-byte pixels carries the next pixel's byte, computed on but never
// stored. The loops stop 4 bytes before the end; the scalar code ends the row.
inline __m128i loadPixel(const unsigned char* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(static_cast<int>(v));
}
template <int kPixel>
inline void storePixel(unsigned char* p, __m128i v) {
  const uint32_t w = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
  std::memcpy(p, &w, kPixel);
}

size_t upSse(unsigned char* row, const unsigned char* above, size_t bytes, int) {
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16)
    store16(row + i, _mm_add_epi8(load16(row + i), load16(above + i)));
  return i;
}

// Sub as running sums within a register: four pixels a step, the last
// one carried into the next.
size_t subSse(unsigned char* row, const unsigned char*, size_t bytes, int pixel) {
  __m128i carry = _mm_setzero_si128();
  size_t i = 0;
  if (pixel == 4) {
    for (; i + 16 <= bytes; i += 16) {
      __m128i v = _mm_add_epi8(load16(row + i), carry);
      v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
      v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
      store16(row + i, v);
      carry = _mm_srli_si128(v, 12);
    }
  } else {
    for (; i + 16 <= bytes; i += 12) {
      __m128i v = _mm_add_epi8(load16(row + i), carry);
      v = _mm_add_epi8(v, _mm_slli_si128(v, 3));
      v = _mm_add_epi8(v, _mm_slli_si128(v, 6));
      // Twelve bytes are four pixels; the four beyond are the next step's.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), v);
      const uint32_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
      std::memcpy(row + i + 8, &high, 4);
      carry = _mm_srli_si128(_mm_slli_si128(v, 4), 13);
    }
  }
  return i;
}

// Average and Paeth go a pixel at a time: each needs the one left of it.
template <int kPixel>
size_t averagePixels(unsigned char* row, const unsigned char* above, size_t bytes) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 4 <= bytes; i += kPixel) {
    const __m128i b = loadPixel(above + i);
    // avg_epu8 rounds up; the filter rounds down.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(loadPixel(row + i), mean);
    storePixel<kPixel>(row + i, a);
  }
  return i;
}

size_t averageSse(unsigned char* row, const unsigned char* above, size_t bytes, int pixel) {
  return pixel == 4 ? averagePixels<4>(row, above, bytes) : averagePixels<3>(row, above, bytes);
}

template <int kPixel>
__attribute__((target("ssse3"))) size_t paethPixels(unsigned char* row, const unsigned char* above,
                                                    size_t bytes) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;  // left and above-left, in 16-bit lanes
  size_t i = 0;
  for (; i + 4 <= bytes; i += kPixel) {
    const __m128i b = _mm_unpacklo_epi8(loadPixel(above + i), zero);
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_abs_epi16(bc), pb = _mm_abs_epi16(ac),
                  pc = _mm_abs_epi16(_mm_add_epi16(bc, ac));
    const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
    // c, unless b is as near; a before both.
    const __m128i takeB = _mm_cmpeq_epi16(pb, least), takeA = _mm_cmpeq_epi16(pa, least);
    __m128i guess = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
    guess = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, guess));
    const __m128i x = _mm_unpacklo_epi8(loadPixel(row + i), zero);
    a = _mm_and_si128(_mm_add_epi16(x, guess), _mm_set1_epi16(0xff));
    storePixel<kPixel>(row + i, _mm_packus_epi16(a, a));
    c = b;
  }
  return i;
}

size_t paethSse(unsigned char* row, const unsigned char* above, size_t bytes, int pixel) {
  return pixel == 4 ? paethPixels<4>(row, above, bytes) : paethPixels<3>(row, above, bytes);
}

#endif

// Each filter: its vector part for the pixels it takes (none where
// there is none), then the scalar one from where that ended.
using VectorPart = size_t (*)(unsigned char*, const unsigned char*, size_t, int);
using ScalarPart = void (*)(unsigned char*, const unsigned char*, size_t, int, size_t);
struct Filter {
  VectorPart vector;
  bool anyPixel;  // the vector part takes every pixel size, not only 3 and 4
  ScalarPart scalar;
};

#ifdef FADEWELL_UNFILTER_SSE
const Filter kFilters[4] = {{subSse, false, subScalar},
                            {upSse, true, upScalar},
                            {averageSse, false, averageScalar},
                            {paethSse, false, paethScalar}};
#else
const Filter kFilters[4] = {{nullptr, false, subScalar},
                            {nullptr, true, upScalar},
                            {nullptr, false, averageScalar},
                            {nullptr, false, paethScalar}};
#endif

bool vectors() {
#ifdef FADEWELL_UNFILTER_SSE
  static const bool on = simd::level() >= simd::Level::kSse;
  return on;
#else
  return false;
#endif
}

}  // namespace

bool unfilterRow(int type, unsigned char* row, const unsigned char* above, size_t bytes,
                 int pixel) {
  if (type == 0) return true;
  if (type < 0 || type > 4) return false;
  const Filter& f = kFilters[type - 1];
  size_t done = 0;
  if (f.vector != nullptr && vectors() && (f.anyPixel || pixel == 3 || pixel == 4)) {
    done = f.vector(row, above, bytes, pixel);
  }
  f.scalar(row, above, bytes, pixel, done);
  return true;
}
