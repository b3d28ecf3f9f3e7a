// The blend's kernels, one per vector level, and the one that blendBytes
// runs, picked once by the process's level.

#include "blend/blend.h"

#include "simd/simd.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define FADEWELL_BLEND_X86 1
#endif

namespace {

using Kernel = void (*)(const BlendTable&, const unsigned char*, const unsigned char*,
                        unsigned char*, size_t);

#ifdef FADEWELL_BLEND_X86
// Eight bytes from first and second, blended in 32-bit lanes: a + step[b − a].
__attribute__((target("avx2"))) inline __m256i blendEightGathered(const int* step,
                                                                  const unsigned char* first,
                                                                  const unsigned char* second) {
  const __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)));
  const __m256i b = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(second)));
  return _mm256_add_epi32(a, _mm256_i32gather_epi32(step, _mm256_sub_epi32(b, a), 4));
}

// blendBytesOneByOne with AVX2's gather, eight table look-ups an instruction.
__attribute__((target("avx2"))) void blendBytesGathered(const BlendTable& table,
                                                        const unsigned char* first,
                                                        const unsigned char* second,
                                                        unsigned char* out, size_t count) {
  int wide[511];  // a gather reads 32-bit lanes
  for (int d = 0; d < 511; ++d) wide[d] = table.step[d];
  const int* step = wide + 255;
  // Packing two by two interleaves the four groups of eight by 128-bit lane.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t n = 0;
  for (; n + 32 <= count; n += 32) {
    const __m256i low =
        _mm256_packus_epi32(blendEightGathered(step, first + n, second + n),
                            blendEightGathered(step, first + n + 8, second + n + 8));
    const __m256i high =
        _mm256_packus_epi32(blendEightGathered(step, first + n + 16, second + n + 16),
                            blendEightGathered(step, first + n + 24, second + n + 24));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n),
                        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order));
  }
  blendBytesOneByOne(table, first + n, second + n, out + n, count - n);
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

// blendBytesOneByOne by byte permutes, 64 bytes a step (the gathers take
// 32-bit lanes and one table look-up a lane): a + up[b − a] where b ≥ a,
// else a − down[a − b]. The same bytes, as both tables are read off step.
__attribute__((target("avx512bw,avx512vbmi"))) void blendBytesPermuted(const BlendTable& table,
                                                                       const unsigned char* first,
                                                                       const unsigned char* second,
                                                                       unsigned char* out,
                                                                       size_t count) {
  const ByteTable up = loadTable(table.up), down = loadTable(table.down);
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
#endif

Kernel chosenKernel() {
#ifdef FADEWELL_BLEND_X86
  if (simd::bytePermutes()) return blendBytesPermuted;
  if (simd::level() >= simd::Level::kAvx2) return blendBytesGathered;
#endif
  return blendBytesOneByOne;
}

}  // namespace

void blendBytes(const BlendTable& table, const unsigned char* first, const unsigned char* second,
                unsigned char* out, size_t count) {
  static const Kernel kernel = chosenKernel();
  kernel(table, first, second, out, count);
}

const char* blendKernelName() {
#ifdef FADEWELL_BLEND_X86
  const Kernel k = chosenKernel();
  if (k == blendBytesPermuted) return "permuted";
  if (k == blendBytesGathered) return "gathered";
#endif
  return "one by one";
}
