// fadewell-compare --check: how two pictures, or the pictures of two
// folders, differ, as lines (or JSON) on standard output and an exit
// status, with no window and no display.
//
//   if (options.check) return compare::runCheck(options);  // before GLUT
//
// The differences are added up canvas row by canvas row while the two
// decoders run, as soon as both pictures hold the rows that cover it; with
// --marks the marks look goes row by row into a PNG beside the file named,
// which replaces that file once whole, and only if the pictures differ. The
// rows passed go back to the system as the check goes: no whole picture is
// held longer than its decoder runs ahead of the other's.

#ifndef FADEWELL_COMPARE_CHECK_H
#define FADEWELL_COMPARE_CHECK_H

#include <string>

#include "compare/options.h"
#include "compare/verdict.h"

namespace compare {

// Runs the check that `options` (read without error, check set) asks for
// and returns its status; a refusal prints its one line on standard error.
int runCheck(const Options& options);

// Where a folder run's marks of one pair go: `path` below the open folder
// `root` (named `rootShown` in messages), its folders made as needed; a
// link there is replaced, never followed.
struct MarksPlace {
  int root = -1;
  std::string rootShown;
  std::string path;
};

// One pair compared whole, from any thread while the main thread holds the
// loader's folder (holdFolder), with its marks written (when `marks` is
// given and the pair differs, within `tolerance` or not). Never ends the
// process: trouble is the verdict's error.
PairVerdict checkPair(const std::string paths[2], int threshold, const Tolerance& tolerance,
                      const MarksPlace* marks);

// Prints `text` on standard output at once: "" or the line saying why it
// could not; printOut ends the process with that line.
std::string writeOut(const std::string& text);
void printOut(const std::string& text);

}  // namespace compare

#endif  // FADEWELL_COMPARE_CHECK_H
