// The cross-fade of two bytes that Fadewell's programs draw: (1 − t)·a + t·b,
// truncated, for the slider's fraction t. Every program that shows the blend
// includes this header, so they all draw the same bytes.
//
// Per picture and fraction: fill one BlendTable, then each byte is
// a + step[b − a + 255], a load and an add, with no floating point at all.
//
// Why the table gives exactly what (1 − t)·a + t·b gives in double: the
// identity trunc((1 − t)·a + t·b) = a + floor(t·(b − a)) holds for all bytes
// a, b and every float t in [0, 1] that is 0 or at least 2^-21. A slider
// reports offset/span rounded to float, with span at most the longest slider
// (under 2^15 pixels), so its fractions are 0 or above 2^-15: all covered.
// Such a float has 24 significant bits, so its last bit is worth at least
// 2^-21 · 2^-23 = 2^-44: t is a whole multiple of 2^-44. Then so are 1 − t,
// (1 − t)·a, t·b, their sum and t·(b − a), and each is below 2^8 in
// magnitude, i.e. a whole number of 2^-44 steps under 2^52: a double holds
// every one of them exactly. So no operation in either form rounds at all,
// and no rounding can carry a value across an integer. Both forms then see
// the exact real a + t·(b − a), which is at least 0, so truncation is floor,
// and floor(a + x) = a + floor(x) for a whole number a. (A smaller t can
// fail: for t = 2^-60, 1 − t rounds to 1 in double and the two forms differ
// where b < a.)

#ifndef FADEWELL_BLEND_BLEND_H
#define FADEWELL_BLEND_BLEND_H

#include <cstddef>

// floor(t·d) for every byte difference d = b − a (−255 … 255), at step[d + 255];
// and the same steps by size and sign, a byte each, for the byte permutes.
struct BlendTable {
  short step[511];
  alignas(64) unsigned char up[256];    // floor(t·u): the step where b − a = u ≥ 0
  alignas(64) unsigned char down[256];  // −floor(−t·u): its size where a − b = u
};

// t clamped to [0, 1], in double; not a number counts as 0.
inline double blendFraction(double t) {
  if (!(t >= 0.0)) return 0.0;
  return t > 1.0 ? 1.0 : t;
}

// Fills the table for fraction t (clamped to [0, 1]; NaN counts as 0), in double.
inline void blendTablePrepare(BlendTable& table, float t) {
  const double u = blendFraction(t);
  for (int d = -255; d <= 255; ++d) {
    // u·d is exact (see above); truncation rounds towards zero, floor down.
    const double exact = u * d;
    int step = static_cast<int>(exact);
    if (step > exact) --step;
    table.step[d + 255] = static_cast<short>(step);
  }
  for (int u = 0; u < 256; ++u) {
    table.up[u] = static_cast<unsigned char>(table.step[255 + u]);
    table.down[u] = static_cast<unsigned char>(-table.step[255 - u]);
  }
}

// trunc((1 − t)·a + t·b) for bytes a, b: a + floor(t·(b − a)).
inline unsigned char blendByte(const BlendTable& table, unsigned char a, unsigned char b) {
  return static_cast<unsigned char>(a + table.step[b - a + 255]);
}

// blendByte for `count` bytes, one at a time: out[n] from first[n] and second[n].
inline void blendBytesOneByOne(const BlendTable& table, const unsigned char* first,
                               const unsigned char* second, unsigned char* out, size_t count) {
  const short* step = table.step + 255;
  for (size_t n = 0; n < count; ++n) {
    out[n] = static_cast<unsigned char>(first[n] + step[second[n] - first[n]]);
  }
}

// blendByte for `count` bytes: out[n] from first[n] and second[n], by the
// kernel of the process's vector level (simd/simd.h): AVX-512 VBMI's byte
// permutes, 64 bytes a step; AVX2's gathers, eight look-ups an
// instruction; else one by one. All give the same bytes.
void blendBytes(const BlendTable& table, const unsigned char* first, const unsigned char* second,
                unsigned char* out, size_t count);

// The kernel blendBytes runs: "permuted", "gathered" or "one by one".
const char* blendKernelName();

// The reference: trunc((1 − t)·a + t·b) in double, as the viewer always computed it.
inline unsigned char blendByteInDouble(double t, unsigned char a, unsigned char b) {
  const double u = blendFraction(t);
  return static_cast<unsigned char>(static_cast<int>((1.0 - u) * a + u * b) & 0xFF);
}

#endif  // FADEWELL_BLEND_BLEND_H
