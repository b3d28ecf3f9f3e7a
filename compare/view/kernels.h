// The byte and float kernels of the view and the differences, one family
// per processor level, behind one table that byteKernels fills once from
// the process's level (simd/simd.h): scalar, then what SSE2 and SSSE3
// replace (the sse and avx2 levels), then what AVX-512 BW replaces. Each
// family gives the same bytes; callers fetch the table once a row or more,
// so that choosing costs nothing a pixel.

#ifndef FADEWELL_COMPARE_VIEW_KERNELS_H
#define FADEWELL_COMPARE_VIEW_KERNELS_H

#include <cstddef>
#include <cstdint>

namespace compare {

struct ByteKernels {
  const char* family = "scalar";  // the widest family in the table: scalar, sse or avx512
  // out[i] = min(|a[i] − b[i]| · factor, 255) for i < bytes.
  void (*difference)(const unsigned char* a, const unsigned char* b, unsigned char* out, int bytes,
                     int factor) = nullptr;
  // out[i] = min(v[i] · factor, 255) for i < bytes.
  void (*scale)(const unsigned char* v, unsigned char* out, int bytes, int factor) = nullptr;
  // a[i] = max(a[i], b[i]) for i < n.
  void (*maxInto)(unsigned char* a, const unsigned char* b, size_t n) = nullptr;
  // The marks look of n pixels from the first picture's values `a` and, per
  // channel, the second's `b` or (where not null) the largest d under each.
  void (*marks)(const unsigned char* a, const unsigned char* b, const unsigned char* most,
                unsigned char* out, int n, int threshold) = nullptr;
  // out[i] = p[i] as a float, for i < n.
  void (*toFloats)(const unsigned char* p, int n, float* out) = nullptr;
  // One level row filtered along x: for screen column c < width, its three
  // channels f[3c …] = the sum of weight · pixel over its count[c] taps from
  // level column first[c] (widest weights a column), added in the taps'
  // order. `pixels` are the row's channels as floats from level column
  // colFirst on, with one float after them; f has one float to spare.
  void (*filterAlong)(const int* first, const int* count, const float* weight, int widest,
                      int width, int colFirst, const float* pixels, float* f) = nullptr;
  // sum[n] += w · f[n] for n < count.
  void (*addScaled)(float* sum, const float* f, float w, int count) = nullptr;
  // out[n] = sum[n] + 1/2 truncated, clamped into 0 … 255, for n < count.
  void (*roundToBytes)(const float* sum, unsigned char* out, int count) = nullptr;
  // d[i] = |a[i] − b[i]| for i < bytes, their sum added to `sum` and their
  // squares to `squares`.
  void (*differenceRow)(const unsigned char* a, const unsigned char* b, unsigned char* d, int bytes,
                        uint64_t& sum, uint64_t& squares) = nullptr;
  // For `runs` runs of 16 pixels (48 bytes of d from `d`, RGB), each
  // pixel's largest d into m (16 bytes a run).
  void (*largestOfRuns)(const unsigned char* d, unsigned char* m, int runs) = nullptr;
};

// The process's kernels, chosen at the first call.
const ByteKernels& byteKernels();

// The families, each filling in what it has over the ones below it.
void addScalarKernels(ByteKernels& k);
void addSseKernels(ByteKernels& k);     // SSE2 and SSSE3
void addAvx512Kernels(ByteKernels& k);  // AVX-512 BW

// The plain kernels, as in the table, for the wider families' row tails.
namespace scalar {
void difference(const unsigned char* a, const unsigned char* b, unsigned char* out, int bytes,
                int factor);
void scale(const unsigned char* v, unsigned char* out, int bytes, int factor);
void marks(const unsigned char* a, const unsigned char* b, const unsigned char* most,
           unsigned char* out, int n, int threshold);
void differenceRow(const unsigned char* a, const unsigned char* b, unsigned char* d, int bytes,
                   uint64_t& sum, uint64_t& squares);
}  // namespace scalar

// The SSE family's marks, for the AVX-512 one's row tails.
void marksSse(const unsigned char* a, const unsigned char* b, const unsigned char* most,
              unsigned char* out, int n, int threshold);

}  // namespace compare

#endif  // FADEWELL_COMPARE_VIEW_KERNELS_H
