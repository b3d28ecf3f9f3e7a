// --check's verdicts as JSON, one object a line: strict JSON for any file
// name (control characters escaped, bytes that are not UTF-8 as U+FFFD)
// and no number that JSON lacks (a PSNR of two identical pictures is null).
//
//   std::puts(compare::jsonOf(verdict).c_str());
//   std::puts(compare::jsonOfTotals(totals).c_str());  // after a folder's pairs

#ifndef FADEWELL_COMPARE_JSON_H
#define FADEWELL_COMPARE_JSON_H

#include <string>

#include "compare/verdict.h"

namespace compare {

// The length of the UTF-8 sequence at s[i] (1 … 4), or 0 when the bytes
// there are not one: overlong forms, surrogates and values past U+10FFFF
// are not.
size_t utf8Length(const std::string& s, size_t i);

// `text` as a JSON string, quotes included.
std::string jsonString(const std::string& text);

// The pair's object: first, second, sizes, pixels, differing, share,
// largest, at, within, mean, psnr, threshold, ignored, antialiasing,
// spots, status and (status 2) error; the numbers are null for a pair that
// failed. `path`, when not empty, comes first as "path" (a folder's pair).
std::string jsonOf(const PairVerdict& v, const std::string& path = "");

// A path of a folder's that only one folder holds: `which` is 0 or 1.
std::string jsonOfOnlyIn(const std::string& path, const std::string& file, int which);

// A folder run's totals.
struct Totals {
  long pairs = 0, identical = 0, differing = 0, onlyInOne = 0, failed = 0;
  bool tolerant = false;  // a tolerance was given: overTolerance is shown
  long overTolerance = 0;
};
std::string jsonOfTotals(const Totals& t);

}  // namespace compare

#endif  // FADEWELL_COMPARE_JSON_H
