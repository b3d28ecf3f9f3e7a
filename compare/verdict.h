// One pair's verdict as --check gives it: the record of its numbers, filled
// once per pair, and one formatter per output (the lines, JSON), so that a
// new number is added in one place and shown by each.
//
//   compare::PairVerdict v = compare::verdictOf(paths, pictures, canvas, d, threshold);
//   std::fputs(compare::verdictLines(v).c_str(), stdout);  // or jsonOf(v) + "\n"

#ifndef FADEWELL_COMPARE_VERDICT_H
#define FADEWELL_COMPARE_VERDICT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compare/differences.h"
#include "compare/view.h"
#include "loader/picture.h"

namespace compare {

// The exit statuses.
constexpr int kCheckSame = 0;     // no pixel differs at the threshold
constexpr int kCheckDiffers = 1;  // some do
constexpr int kCheckRefused = 2;  // an argument, a picture or the marks file

struct PairVerdict {
  std::string first, second;  // the two paths
  int sizes[2][2] = {};       // width and height of each picture (0 × 0 for /dev/null)
  Differences d;              // D, its place, the sums, the rows' and tiles' largest
  int threshold = 0;
  uint64_t pixels = 0;     // M, the pixels compared
  uint64_t differing = 0;  // N, those that differ at the threshold
  uint64_t ignored = 0;    // pixels left out of the numbers
  bool antialiasing = false;
  std::vector<std::array<int, 2>> spots;  // the first differing pixel of each spot
  int status = kCheckSame;
  std::string error;  // why the pair could not be compared (status 2)
};

// The record of a pair compared whole: `canvas` still holds both pictures.
// Its status is kCheckSame when the sizes agree and the pixels differing
// at `threshold` are within `tolerance` (none, by default).
PairVerdict verdictOf(const std::string paths[2], const Picture pictures[2], const Canvas& canvas,
                      const Differences& d, int threshold, const Tolerance& tolerance = {});

// The record of a pair that could not be compared.
PairVerdict failedVerdict(const std::string paths[2], const std::string& error);

// Whether the pair differs at all, and so has marks: some pixel differs at
// the threshold or the two sizes differ. A tolerance passes such a pair
// (its status) but does not make it identical.
bool differs(const PairVerdict& v);

// The lines --check prints for the pair, each ending in a newline.
std::string verdictLines(const PairVerdict& v);

// S = 100 · N / M.
double shareOf(const PairVerdict& v);

}  // namespace compare

#endif  // FADEWELL_COMPARE_VERDICT_H
