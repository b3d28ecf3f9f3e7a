// The blend's table form against the double it replaces, for every byte pair
// and the fractions sliders report; no window needed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "blend/blend.h"
#include "simd/simd.h"
#include "tests/support/wait.h"

namespace {

// Every byte pair once: a in the high byte of the index, b in the low one.
struct Pairs {
  std::vector<unsigned char> first, second;
  Pairs() : first(65536), second(65536) {
    for (int n = 0; n < 65536; ++n) {
      first[n] = static_cast<unsigned char>(n >> 8);
      second[n] = static_cast<unsigned char>(n & 0xFF);
    }
  }
};

const Pairs& pairs() {
  static const Pairs all;
  return all;
}

// The fraction a slider reports with its knob `offset` pixels along a travel
// of `span` further positions, computed as vorn computes it.
float sliderFraction(int offset, int span) {
  if (offset == 0 || span == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(offset) / static_cast<double>(span));
}

// The first byte pair, as "a, b", where the table form differs from the
// double at t; "" if none does. Checks blendByte, blending one by one and
// the kernel of the process's vector level (FADEWELL_SIMD: each level's
// kernel is run by the test registered for it).
std::string firstMismatch(float t) {
  const Pairs& p = pairs();
  BlendTable table;
  blendTablePrepare(table, t);
  std::vector<unsigned char> rows[3];
  for (std::vector<unsigned char>& row : rows) row.assign(p.first.size(), 0);
  blendBytes(table, p.first.data(), p.second.data(), rows[0].data(), rows[0].size());
  blendBytesOneByOne(table, p.first.data(), p.second.data(), rows[1].data(), rows[1].size());
  // Odd length and offset, so that the level's kernel ends on a tail.
  blendBytes(table, p.first.data() + 1, p.second.data() + 1, rows[2].data() + 1,
             rows[2].size() - 1);
  rows[2][0] = blendByte(table, p.first[0], p.second[0]);
  for (size_t n = 0; n < p.first.size(); ++n) {
    const unsigned char a = p.first[n], b = p.second[n];
    const unsigned char want = blendByteInDouble(t, a, b);
    if (blendByte(table, a, b) != want || rows[0][n] != want || rows[1][n] != want ||
        rows[2][n] != want) {
      return std::to_string(a) + ", " + std::to_string(b);
    }
  }
  return "";
}

// The viewer's slider: 256 − 2 · 10 pixels long, less the knob's 49.
constexpr int kViewerSpan = 187;

TEST(Blend, TableEqualsDoubleForEveryFractionOfTheViewersSlider) {
  for (int offset = 0; offset <= kViewerSpan; ++offset) {
    const float t = sliderFraction(offset, kViewerSpan);
    ASSERT_EQ(firstMismatch(t), "") << "at " << offset << "/" << kViewerSpan << " = " << t;
  }
}

// Other slider lengths, from the shortest travel to the longest viewport
// (16384 pixels less 49): every position for the short ones, a spread of
// positions (both ends, their neighbours and steps across) for the long ones.
// Under valgrind fewer positions each.
TEST(Blend, TableEqualsDoubleForFractionsOfOtherSliders) {
  const int spans[] = {1, 2, 3, 7, 24, 48, 100, 186, 188, 255, 256, 511, 1000, 4095, 16335};
  const int spread = support::timeScale() > 1 ? 6 : 60;
  for (int span : spans) {
    std::vector<int> offsets;
    if (span <= 256 && support::timeScale() == 1) {
      for (int k = 0; k <= span; ++k) offsets.push_back(k);
    } else {
      for (int k : {0, 1, 2, span - 2, span - 1, span}) {
        if (k >= 0 && k <= span) offsets.push_back(k);
      }
      for (int i = 1; i < spread; ++i) offsets.push_back(static_cast<int>(1LL * span * i / spread));
    }
    for (int offset : offsets) {
      const float t = sliderFraction(offset, span);
      ASSERT_EQ(firstMismatch(t), "") << "at " << offset << "/" << span << " = " << t;
    }
  }
}

// The claim's edges: its smallest fraction and the floats beside it, the
// largest float below 1, and a value with all 24 bits set.
TEST(Blend, TableEqualsDoubleAtTheEdgesOfTheClaim) {
  const float smallest = std::ldexp(1.0f, -21);
  const float edges[] = {smallest, std::nextafter(smallest, 1.0f), std::nextafter(1.0f, 0.0f),
                         1.0f - std::ldexp(1.0f, -23), std::ldexp(16777215.0f, -24)};
  for (float t : edges) ASSERT_EQ(firstMismatch(t), "") << "at " << t;
}

// Outside 0 … 1 the fraction is clamped, and not a number is 0, in the
// table and the reference alike.
TEST(Blend, FractionsOutsideZeroToOneAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float t, as;
  };
  const Case cases[] = {{-0.25f, 0.0f}, {-1e-30f, 0.0f}, {-0.0f, 0.0f}, {-inf, 0.0f},
                        {nan, 0.0f},    {1.5f, 1.0f},    {1e30f, 1.0f}, {inf, 1.0f}};
  const Pairs& p = pairs();
  for (const Case& c : cases) {
    BlendTable table, clamped;
    blendTablePrepare(table, c.t);
    blendTablePrepare(clamped, c.as);
    for (int d = 0; d < 511; ++d) {
      ASSERT_EQ(table.step[d], clamped.step[d]) << "t " << c.t << ", d " << d - 255;
    }
    for (size_t n = 0; n < p.first.size(); ++n) {
      const unsigned char a = p.first[n], b = p.second[n];
      ASSERT_EQ(blendByteInDouble(c.t, a, b), c.as == 0.0f ? a : b) << "t " << c.t;
    }
    ASSERT_EQ(firstMismatch(c.t), "") << "at " << c.t;
  }
}

// The level FADEWELL_SIMD chooses on processors of each best level: a name,
// in any case, up to the processor's best; unset or empty, the best;
// anything else, the best, with one line that says so.
TEST(Simd, TheSettingChoosesALevelUpToTheProcessorsBest) {
  using simd::Level;
  struct Case {
    const char* wanted;
    Level best, chosen;
    bool complains;
  };
  const Case cases[] = {
      {nullptr, Level::kAvx512, Level::kAvx512, false},
      {nullptr, Level::kSse, Level::kSse, false},
      {"", Level::kAvx2, Level::kAvx2, false},
      {"scalar", Level::kAvx512, Level::kScalar, false},
      {"sse", Level::kAvx512, Level::kSse, false},
      {"avx2", Level::kAvx512, Level::kAvx2, false},
      {"AVX2", Level::kAvx512, Level::kAvx2, false},
      {"avx512", Level::kAvx512, Level::kAvx512, false},
      {"avx512", Level::kAvx2, Level::kAvx2, false},
      {"avx2", Level::kSse, Level::kSse, false},
      {"sse", Level::kScalar, Level::kScalar, false},
      {"avx", Level::kAvx2, Level::kAvx2, true},
      {"sse2", Level::kAvx512, Level::kAvx512, true},
      {" scalar", Level::kSse, Level::kSse, true},
  };
  for (const Case& c : cases) {
    const std::string name = c.wanted != nullptr ? c.wanted : "(unset)";
    std::string complaint = "left over";
    EXPECT_EQ(simd::levelFor(c.wanted, c.best, complaint), c.chosen) << name;
    if (!c.complains) {
      EXPECT_EQ(complaint, "") << name;
      continue;
    }
    EXPECT_NE(complaint.find(std::string("\"") + c.wanted + "\""), std::string::npos) << complaint;
    EXPECT_NE(complaint.find(std::string("using ") + simd::levelName(c.best)), std::string::npos)
        << complaint;
    EXPECT_EQ(complaint.find('\n'), std::string::npos) << complaint;
  }
}

// This process runs at the level its FADEWELL_SIMD chooses (each level's
// registration sets it), and blendBytes runs that level's kernel.
TEST(Simd, TheBlendRunsTheKernelOfTheProcessLevel) {
  const char* wanted = std::getenv("FADEWELL_SIMD");
  std::string complaint;
  const simd::Level level = simd::levelFor(wanted, simd::best(), complaint);
  std::printf("FADEWELL_SIMD %s: level %s (the processor's best %s), blend %s\n",
              wanted != nullptr ? wanted : "unset", simd::levelName(simd::level()),
              simd::levelName(simd::best()), blendKernelName());
  ASSERT_EQ(simd::level(), level);
  const bool permutes = simd::bytePermutes();
  if (permutes) {
    EXPECT_EQ(level, simd::Level::kAvx512);
  }
  const char* kernel = "one by one";
  if (level >= simd::Level::kAvx2) kernel = permutes ? "permuted" : "gathered";
  EXPECT_STREQ(blendKernelName(), kernel);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
