// Cases that read back pixels say so where they are defined, with
// PIXEL_TEST_F or PIXEL_TEST_P instead of TEST_F or TEST_P: the plain build
// runs them once more on Mesa's softpipe (tests/CMakeLists.txt lists every
// test binary's cases under the filter kPixelCases, which initTests turns
// into the names of those declared here). A renamed case keeps its run, as
// its name is taken from its definition.

#ifndef FADEWELL_TESTS_SUPPORT_PIXEL_CASES_H
#define FADEWELL_TESTS_SUPPORT_PIXEL_CASES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace support {

// The GoogleTest filter that stands for the cases declared as reading
// pixels (no case name has an @).
constexpr const char* kPixelCases = "@pixels";

// The filter patterns of the cases declared so far.
inline std::vector<std::string>& pixelCases() {
  static std::vector<std::string> cases;
  return cases;
}

inline bool& testsInitialised() {
  static bool done = false;
  return done;
}

// A binary with such cases whose main does not start through initTests
// would list none of them for softpipe: every run of it fails instead.
class PixelCasesNeedInitTests : public testing::Environment {
 public:
  void SetUp() override {
    if (!testsInitialised()) FAIL() << "this binary's main must start with support::initTests";
  }
};

inline bool markPixelCase(const std::string& pattern) {
  if (pixelCases().empty()) testing::AddGlobalTestEnvironment(new PixelCasesNeedInitTests);
  pixelCases().push_back(pattern);
  return true;
}

// InitGoogleTest, then the filter kPixelCases turned into the declared
// cases ("-*", none, when there are none: an empty filter means all).
inline void initTests(int* argc, char** argv) {
  testing::InitGoogleTest(argc, argv);
  testsInitialised() = true;
  if (GTEST_FLAG_GET(filter) != kPixelCases) return;
  std::string filter;
  for (const std::string& p : pixelCases()) filter += (filter.empty() ? "" : ":") + p;
  GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
}

}  // namespace support

// TEST_F(fixture, name), declared as reading pixels.
#define PIXEL_TEST_F(fixture, name)                             \
  [[maybe_unused]] const bool fixture##_##name##_reads_pixels = \
      ::support::markPixelCase(#fixture "." #name);             \
  TEST_F(fixture, name)

// TEST_P(suite, name), declared as reading pixels in every instantiation.
#define PIXEL_TEST_P(suite, name)                             \
  [[maybe_unused]] const bool suite##_##name##_reads_pixels = \
      ::support::markPixelCase("*/" #suite "." #name "/*");   \
  TEST_P(suite, name)

#endif  // FADEWELL_TESTS_SUPPORT_PIXEL_CASES_H
