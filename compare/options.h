// fadewell-compare's command line, read once before GLUT starts: its own
// options (--help, --version, --check, --threshold, --marks,
// --max-differences, --report, --json), GLUT's
// (which may come before or after the pictures) and the two pictures. The
// program reads -geometry itself, so that the first window's size and
// place win over the ones it computes.

#ifndef FADEWELL_COMPARE_OPTIONS_H
#define FADEWELL_COMPARE_OPTIONS_H

#include <string>
#include <vector>

#include "compare/differences.h"

namespace compare {

// The largest window side the program opens: llvmpipe draws no wider.
constexpr int kMaxWindowSide = 16384;

// A window's size and place as -geometry gives them: WIDTHxHEIGHT, +X+Y
// (or -X, -Y: from the screen's right or bottom edge to the window's,
// frame included), either or both.
struct Geometry {
  bool sized = false;
  int width = 0;
  int height = 0;
  bool placed = false;
  int x = 0;
  int y = 0;
  bool fromRight = false;
  bool fromBottom = false;
};

struct Options {
  bool help = false;
  bool version = false;
  bool check = false;                 // a verdict on standard output, no window
  int threshold = 0;                  // a pixel differs when a channel's |a − b| exceeds it
  std::string marks;                  // with check: where the marks look goes, as a PNG
                                      // (for two folders, the folder of their marks)
  std::string report;                 // with check of two folders: the folder of the page
  bool json = false;                  // with check: JSON objects in place of the lines
  Tolerance tolerance;                // with check: the differing pixels that still pass
  bool tolerant = false;              // --max-differences given
  std::vector<std::string> pictures;  // two once read without error
  std::vector<std::string> glut;      // GLUT's options and their values, -geometry left out
  std::string display;                // the last -display's value; "" for DISPLAY's
  Geometry geometry;
};

// "usage: fadewell-compare FIRST SECOND [OPTION ...]"
std::string usageLine();

// Reads the arguments after the program's name into `out`. "" when they
// are good (or ask for --help or --version, which win), else one line
// naming the first one that is wrong, without the program's name; `out`
// holds all that was read even then (check among it, for the status).
std::string readOptions(const std::vector<std::string>& args, Options& out);

// What --help prints: the usage, the options, the keys, the formats read
// (`formats`, as pictureFormats() says them) and the exit statuses.
std::string helpText(const std::string& formats);

}  // namespace compare

#endif  // FADEWELL_COMPARE_OPTIONS_H
