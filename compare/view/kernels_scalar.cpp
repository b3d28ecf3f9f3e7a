// The kernels in plain C++, for every processor, and the tails of the wider
// families' rows.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compare/view/kernels.h"
#include "compare/view/look.h"

namespace compare {

namespace {

void maxInto(unsigned char* a, const unsigned char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) a[i] = std::max(a[i], b[i]);
}

void toFloats(const unsigned char* p, int n, float* out) {
  for (int i = 0; i < n; ++i) out[i] = p[i];
}

// Row c of weight starts at c · widest, whatever count[c] is, and pixels begins at source column
// colFirst, so first[c] must not lie before it: with first[c] = 12 and colFirst = 10, reading
// starts at float 6. A count of 0 leaves the pixel black.
void filterAlong(const int* first, const int* count, const float* weight, int widest, int width,
                 int colFirst, const float* pixels, float* f) {
  for (int c = 0; c < width; ++c) {
    const float* w = weight + static_cast<size_t>(c) * widest;
    const float* q = pixels + static_cast<size_t>(first[c] - colFirst) * 3;
    float r = 0, g = 0, b = 0;
    for (int i = 0; i < count[c]; ++i, q += 3) {
      r += w[i] * q[0];
      g += w[i] * q[1];
      b += w[i] * q[2];
    }
    f[c * 3] = r;
    f[c * 3 + 1] = g;
    f[c * 3 + 2] = b;
  }
}

// Adds to what sum already holds, so the caller clears it before the first row.
void addScaled(float* sum, const float* f, float w, int count) {
  for (int n = 0; n < count; ++n) sum[n] += w * f[n];
}

void roundToBytes(const float* sum, unsigned char* out, int count) {
  for (int n = 0; n < count; ++n) {
    // Adding a half before the truncating cast rounds to nearest, 99.6 giving 100; the clamp
    // catches sums that weights carry outside the byte range.
    out[n] = static_cast<unsigned char>(std::clamp(static_cast<int>(sum[n] + 0.5f), 0, 255));
  }
}

// Each of 16 pixels' largest d (48 bytes of d from p, RGB) into m.
void largestOfSixteen(const unsigned char* p, unsigned char* m) {
  for (int i = 0; i < 16; ++i) m[i] = std::max(p[3 * i], std::max(p[3 * i + 1], p[3 * i + 2]));
}

void largestOfRuns(const unsigned char* d, unsigned char* m, int runs) {
  for (int r = 0; r < runs; ++r) largestOfSixteen(d + 48 * r, m + 16 * r);
}

}  // namespace

namespace scalar {

// The bytes widen to int, so a − b may go negative before abs: 10 against 200 at factor 2 gives
// 380, stored as 255.
void difference(const unsigned char* a, const unsigned char* b, unsigned char* out, int bytes,
                int factor) {
  for (int i = 0; i < bytes; ++i) {
    const int d = std::abs(a[i] - b[i]) * factor;
    out[i] = static_cast<unsigned char>(d < 255 ? d : 255);
  }
}

void scale(const unsigned char* v, unsigned char* out, int bytes, int factor) {
  for (int i = 0; i < bytes; ++i) {
    const int d = v[i] * factor;
    out[i] = static_cast<unsigned char>(d < 255 ? d : 255);
  }
}

// sum and squares are added to, not reset; the SSE version relies on this when it passes its
// running totals here for the tail.
void differenceRow(const unsigned char* a, const unsigned char* b, unsigned char* d, int bytes,
                   uint64_t& sum, uint64_t& squares) {
  for (int i = 0; i < bytes; ++i) {
    const int v = std::abs(a[i] - b[i]);
    d[i] = static_cast<unsigned char>(v);
    sum += static_cast<unsigned>(v);
    squares += static_cast<unsigned>(v * v);
  }
}

// With most given, b is not read and may be null; a is needed either way for the ghost.
void marks(const unsigned char* a, const unsigned char* b, const unsigned char* most,
           unsigned char* out, int n, int threshold) {
  // A negative threshold acts as 0, so equal pixels stay ghosted; at 255 no pixel can exceed it.
  threshold = std::clamp(threshold, 0, 255);  // as the vectors' bytes hold it
  for (int i = 0; i < n * 3; i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
      d = std::max(d, most != nullptr ? most[i + c] : std::abs(a[i + c] - b[i + c]));
    }
    // One channel over the threshold turns all three bytes magenta.
    if (d > threshold) {
      std::memcpy(out + i, kMagenta, 3);
    } else {
      for (int c = 0; c < 3; ++c) out[i + c] = ghost(a[i + c]);
    }
  }
}

}  // namespace scalar

// Fills the whole table, whereas the AVX-512 family replaces only the name and marks and so needs
// the other pointers set beforehand.
void addScalarKernels(ByteKernels& k) {
  k.family = "scalar";
  k.difference = scalar::difference;
  k.scale = scalar::scale;
  k.maxInto = maxInto;
  k.marks = scalar::marks;
  k.toFloats = toFloats;
  k.filterAlong = filterAlong;
  k.addScaled = addScaled;
  k.roundToBytes = roundToBytes;
  k.differenceRow = scalar::differenceRow;
  k.largestOfRuns = largestOfRuns;
}

}  // namespace compare
