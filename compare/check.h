// fadewell-compare --check: how two pictures differ, as one line on
// standard output and an exit status, with no window and no display.
//
//   if (options.check) return compare::runCheck(options);  // before GLUT
//
// The differences are added up canvas row by canvas row while the two
// decoders run, as soon as both pictures hold the rows that cover it; with
// --marks the marks look goes row by row into a PNG beside the file named,
// which replaces that file once whole.

#ifndef FADEWELL_COMPARE_CHECK_H
#define FADEWELL_COMPARE_CHECK_H

#include "compare/options.h"

namespace compare {

// The exit statuses.
constexpr int kCheckSame = 0;     // no pixel differs at the threshold
constexpr int kCheckDiffers = 1;  // some do
constexpr int kCheckRefused = 2;  // an argument, a picture or the marks file

// Runs the check that `options` (read without error, check set) asks for
// and returns its status; a refusal prints its one line on standard error.
int runCheck(const Options& options);

}  // namespace compare

#endif  // FADEWELL_COMPARE_CHECK_H
