// The kernels AVX-512 BW makes wider, 64 bytes a step; the others stay the
// SSE family's.

#include "compare/view/kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <algorithm>

#include "compare/view/look.h"

namespace compare {

namespace {

// Each byte's place in its pixel over 64 pixels (192 bytes, three 64-byte
// phases), and magenta's value there.
struct PixelPlaces {
  alignas(64) unsigned char magenta[192];
  uint64_t bits[3][3];  // [phase][place]: its bytes
};

const PixelPlaces& pixelPlaces() {
  static const PixelPlaces p = [] {
    PixelPlaces q{};
    for (int i = 0; i < 192; ++i) {
      q.magenta[i] = kMagenta[i % 3];
      q.bits[i / 64][i % 3] |= 1ULL << (i % 64);
    }
    return q;
  }();
  return p;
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

// The SSE family's marks with 64-byte vectors, over whole runs of 64
// pixels: each byte's "over" is a bit of a 64-bit mask, its neighbours the
// bits beside it (across into the masks of the blocks before and after),
// three 64-byte phases making 64 pixels.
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

void marks(const unsigned char* a, const unsigned char* b, const unsigned char* most,
           unsigned char* out, int n, int threshold) {
  const int wide = n - n % 64;  // pixels
  marksWide(a, b, most, out, wide, threshold);
  const int at = wide * 3;
  marksSse(a + at, b != nullptr ? b + at : nullptr, most != nullptr ? most + at : nullptr, out + at,
           n - wide, threshold);
}

}  // namespace

void addAvx512Kernels(ByteKernels& k) {
  k.family = "avx512";
  k.marks = marks;
}

}  // namespace compare

#else

namespace compare {

// No such processor: the level is scalar, and this is never called.
void addAvx512Kernels(ByteKernels&) {}

}  // namespace compare

#endif
