// The view's and the differences' kernels: the process runs the family of
// its vector level, and every family the processor has gives the scalar
// family's bytes, on rows of every length around the vectors' widths (so
// that each family's tail is reached) and from odd offsets.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compare/view/kernels.h"
#include "simd/simd.h"

namespace {

using compare::ByteKernels;
using Bytes = std::vector<unsigned char>;

TEST(Kernels, AreTheFamilyOfTheProcessLevel) {
  const char* family[] = {"scalar", "sse", "sse", "avx512"};  // by level
  EXPECT_STREQ(compare::byteKernels().family, family[static_cast<int>(simd::level())])
      << "level " << simd::levelName(simd::level());
}

// The families the processor has, each table as byteKernels would make it
// at that level.
std::vector<ByteKernels> familiesHere() {
  std::vector<ByteKernels> all;
  ByteKernels k;
  compare::addScalarKernels(k);
  all.push_back(k);
  if (simd::best() >= simd::Level::kSse) {
    compare::addSseKernels(k);
    all.push_back(k);
  }
  if (simd::best() >= simd::Level::kAvx512) {
    compare::addAvx512Kernels(k);
    all.push_back(k);
  }
  return all;
}

// n random bytes after one spare, so that a kernel reads from an odd
// address; `zeroRuns` clears every other 48 bytes (runs of 16 pixels).
Bytes randomBytes(std::mt19937& random, int n, bool zeroRuns = false) {
  Bytes v(static_cast<size_t>(n) + 1);
  for (unsigned char& b : v) b = static_cast<unsigned char>(random());
  if (zeroRuns) {
    for (int i = 0; i < n; ++i) {
      if ((i / 48) % 2 == 0) v[i + 1] = 0;
    }
  }
  return v;
}

// What one family makes of one input: every kernel's output, as bytes,
// under the kernel's name.
using Outputs = std::vector<std::pair<std::string, std::string>>;

Outputs outputs(const ByteKernels& k, int n, unsigned seed) {
  std::mt19937 random(seed);
  const Bytes a = randomBytes(random, 3 * n), b = randomBytes(random, 3 * n);
  // Small differences too, so that the marks' thresholds cut between pixels.
  Bytes near = a;
  for (size_t i = 1; i < near.size(); ++i)
    near[i] = static_cast<unsigned char>(a[i] + random() % 5);
  const Bytes most = randomBytes(random, 3 * n, true);
  Outputs all;
  auto keep = [&all](const char* name, const void* p, size_t bytes) {
    all.emplace_back(name, std::string(static_cast<const char*>(p), bytes));
  };
  Bytes out(static_cast<size_t>(3 * n) + 1);
  for (int factor : {0, 1, 3, 16, 128, 200}) {
    k.difference(a.data() + 1, b.data() + 1, out.data() + 1, 3 * n, factor);
    keep("difference", out.data(), out.size());
    k.scale(a.data() + 1, out.data() + 1, 3 * n, factor);
    keep("scale", out.data(), out.size());
  }
  Bytes larger = a;
  k.maxInto(larger.data() + 1, b.data() + 1, static_cast<size_t>(3 * n));
  keep("maxInto", larger.data(), larger.size());
  for (int threshold : {-1, 0, 2, 100, 255, 300}) {
    k.marks(a.data() + 1, near.data() + 1, nullptr, out.data() + 1, n, threshold);
    keep("marks", out.data(), out.size());
    k.marks(a.data() + 1, nullptr, most.data() + 1, out.data() + 1, n, threshold);
    keep("marks", out.data(), out.size());
  }
  std::vector<float> floats(static_cast<size_t>(3 * n) + 1);
  k.toFloats(a.data() + 1, 3 * n, floats.data());
  keep("toFloats", floats.data(), floats.size() * sizeof(float));
  // Three taps at most a column, over n columns of a row of n + 2 pixels.
  constexpr int kWidest = 3;
  std::vector<int> first(n), count(n);
  std::vector<float> weight(static_cast<size_t>(n) * kWidest), pixels(3 * (n + 2) + 1);
  for (int c = 0; c < n; ++c) {
    first[c] = c;
    count[c] = 1 + static_cast<int>(random() % kWidest);
  }
  for (float& w : weight) w = static_cast<float>(random() % 1000) / 997.0f;
  for (float& p : pixels) p = static_cast<float>(random() % 256);
  std::vector<float> f(static_cast<size_t>(3 * n) + 1);
  k.filterAlong(first.data(), count.data(), weight.data(), kWidest, n, 0, pixels.data(), f.data());
  keep("filterAlong", f.data(), f.size() * sizeof(float) - sizeof(float));  // not the spare
  std::vector<float> sum(3 * n);
  for (int i = 0; i < 3 * n; ++i) sum[i] = static_cast<float>(random() % 2800) / 10.0f - 10;
  k.addScaled(sum.data(), f.data(), 0.37f, 3 * n);
  keep("addScaled", sum.data(), sum.size() * sizeof(float));
  for (int i = 0; i < 3 * n; ++i) sum[i] = static_cast<float>(random() % 2800) / 10.0f - 10;
  k.roundToBytes(sum.data(), out.data() + 1, 3 * n);
  keep("roundToBytes", out.data(), out.size());
  uint64_t total = 5, squares = 7;
  k.differenceRow(a.data() + 1, b.data() + 1, out.data() + 1, 3 * n, total, squares);
  keep("differenceRow", out.data(), out.size());
  keep("differenceRow sum", &total, sizeof total);
  keep("differenceRow squares", &squares, sizeof squares);
  Bytes m(static_cast<size_t>(n / 16) * 16 + 1);
  k.largestOfRuns(most.data() + 1, m.data() + 1, n / 16);
  keep("largestOfRuns", m.data(), m.size());
  return all;
}

TEST(Kernels, EveryFamilyTheProcessorHasGivesTheScalarBytes) {
  const std::vector<ByteKernels> families = familiesHere();
  for (int n : {0, 1, 5, 15, 16, 17, 21, 22, 32, 63, 64, 65, 127, 128, 129, 200, 256, 257, 1000}) {
    const unsigned seed = 1000u + static_cast<unsigned>(n);
    const Outputs want = outputs(families[0], n, seed);
    for (size_t i = 1; i < families.size(); ++i) {
      const Outputs got = outputs(families[i], n, seed);
      for (size_t j = 0; j < want.size(); ++j) {
        EXPECT_TRUE(got[j].second == want[j].second)
            << families[i].family << "'s " << want[j].first << " differs from scalar at " << n
            << " pixels";
      }
    }
  }
}

}  // namespace
