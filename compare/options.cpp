/*
 * Turns the command line into an Options value and builds the usage and help texts. readOptions
 * walks the arguments once, hands values to the small readers above it, and then checks the
 * options against one another. A reader returns an empty string when it accepts its text and a
 * message for the user otherwise, writing its result only on success. remember keeps the first
 * such message while the walk goes on to the end, so a later --help or --version can still
 * override it. All the readers share readNumber, whose clamped result they must compare with their
 * limit themselves.
 */
#include "compare/options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "compare/keys.h"
#include "process/glut_options.h"
#include "process/program.h"

namespace compare {
namespace {

constexpr const char* kMe = "fadewell-compare";

// The largest offset X places a window at: its coordinates are 16-bit.
constexpr long kMaxOffset = 32767;

// Reads the digits at s[i] on into `value`, which stops at limit + 1 (so
// that no number overflows); false if there are none.
bool readNumber(const std::string& s, size_t& i, long limit, long& value) {
  const size_t start = i;
  value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Digits past the limit are still consumed, so i ends after the whole number and the caller
    // can check what follows it. With limit 255, "2560" goes 2, 25, 256 and stays 256, which the
    // caller recognises as too large because it is over 255. Leading zeros are accepted: "007" is
    // 7.
    value = std::min(value * 10 + (s[i] - '0'), limit + 1);
    ++i;
  }
  return i > start;
}

// X's geometry, [=][WIDTHxHEIGHT][{+-}X{+-}Y], read by hand: XParseGeometry
// takes "+-5" and lets a size of 2^32 wrap to 0.
std::string readGeometry(const std::string& s, Geometry& out) {
  const std::string notOne = quotedName(s) + " is not a window geometry such as 800x600+10+20 (" +
                             kMe + " --help lists the options)";
  Geometry g;
  size_t i = s.compare(0, 1, "=") == 0 ? 1 : 0;
  long width = 0, height = 0, x = 0, y = 0;
  if (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // A leading digit commits the text to a size, so "800" alone or "800+10+20" is refused here
    // for want of the x.
    if (!readNumber(s, i, kMaxWindowSide, width) || i == s.size() || (s[i] != 'x' && s[i] != 'X'))
      return notOne;
    ++i;
    if (!readNumber(s, i, kMaxWindowSide, height)) return notOne;
    g.sized = true;
  }
  if (i < s.size()) {
    if (s[i] != '+' && s[i] != '-') return notOne;
    // The side is kept apart from the number, since an offset of 0 has no sign left once it is an
    // int: "-0+10" gives x = 0 with fromRight set, which "+0+10" does not.
    g.fromRight = s[i++] == '-';
    // readNumber takes digits only, so the '-' of "+-5" leaves it with none and the text is
    // refused. An X offset without a Y offset is refused too.
    if (!readNumber(s, i, kMaxOffset, x) || i == s.size() || (s[i] != '+' && s[i] != '-'))
      return notOne;
    g.fromBottom = s[i++] == '-';
    if (!readNumber(s, i, kMaxOffset, y) || i != s.size()) return notOne;
    g.placed = true;
  }
  // Reached with neither part by an empty text or a lone "=".
  if (!g.sized && !g.placed) return notOne;
  // Ranges are judged only after the whole text has parsed, so "0x600" gets the message about
  // sizes while "0x" is told it is not a geometry.
  if (g.sized && (width < 1 || height < 1 || width > kMaxWindowSide || height > kMaxWindowSide)) {
    // A side that is too large was clamped to kMaxWindowSide + 1 and the number typed is gone, so
    // the message says "over" and the limit. A side within the limit, 0 included, is shown as
    // typed.
    return quotedName(s) + " asks for a window of " + (width > kMaxWindowSide ? "over " : "") +
           std::to_string(std::min(width, static_cast<long>(kMaxWindowSide))) + " × " +
           (height > kMaxWindowSide ? "over " : "") +
           std::to_string(std::min(height, static_cast<long>(kMaxWindowSide))) +
           " pixels (it may be 1 to " + std::to_string(kMaxWindowSide) + " a side)";
  }
  if (x > kMaxOffset || y > kMaxOffset) {
    return quotedName(s) + " places the window farther than X can (at most " +
           std::to_string(kMaxOffset) + " pixels from an edge)";
  }
  g.width = static_cast<int>(width);
  g.height = static_cast<int>(height);
  // "-0" is the right or bottom edge itself.
  g.x = static_cast<int>(g.fromRight ? -x : x);
  g.y = static_cast<int>(g.fromBottom ? -y : y);
  // Written only once everything has passed, so a refused geometry leaves the caller's as it was.
  // A part not given stays 0, with sized or placed telling that it was left out.
  out = g;
  return "";
}

// lstat looks at the name itself, so a symbolic link counts even when its target is gone, and so
// does a folder.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A whole number 0 … 255, digits alone.
std::string readThreshold(const std::string& value, int& out) {
  size_t i = 0;
  long t = 0;
  // An empty value fails for want of digits, "12a" because i stops at the 'a', and "999" because
  // it was clamped to 256.
  if (!readNumber(value, i, 255, t) || i != value.size() || t > 255) {
    return std::string("\"--threshold\" needs a whole number 0 … 255, not ") + quotedName(value);
  }
  out = static_cast<int>(t);
  return "";
}

// A count N (digits alone) or a share P% (digits, perhaps a point and
// more digits, then %) from 0 to 100.
std::string readTolerance(const std::string& value, Tolerance& out) {
  const std::string wrong =
      "\"--max-differences\" needs a count of pixels such as 10 or a share "
      "0 … 100 % such as 0.5%, not " +
      quotedName(value);
  Tolerance t;
  size_t i = 0;
  long whole = 0;
  // The last character decides between count and share. An empty value takes the share path below,
  // where readNumber finds no digit and refuses it.
  if (!value.empty() && value.back() != '%') {
    // Counts beyond any canvas's pixels pass every pair alike.
    if (!readNumber(value, i, 1L << 40, whole) || i != value.size()) return wrong;
    t.count = static_cast<uint64_t>(whole);
    out = t;
    return "";
  }
  t.share = true;
  if (!readNumber(value, i, 100, whole)) return wrong;
  // The share is kept as whole numbers, not as floating point: numerator / (100 * 10^decimals).
  // "0.5%" starts at 0, takes the 5 and ends as numerator 5 with decimals 1, that is 5 / 1000.
  t.numerator = static_cast<uint64_t>(whole);
  if (i < value.size() && value[i] == '.') {
    ++i;
    const size_t start = i;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
      if (t.decimals == 18) return wrong;  // finer than any canvas tells apart
      t.numerator = t.numerator * 10 + static_cast<uint64_t>(value[i] - '0');
      ++t.decimals;
    }
    // Digits are needed on both sides of a point: "5.%" is refused here, ".5%" already at the
    // whole part.
    if (i == start) return wrong;
  }
  // Exactly the closing '%' must be left, so "5 %" and "5%%" are refused.
  if (i + 1 != value.size()) return wrong;
  uint64_t hundred = 100;
  for (int k = 0; k < t.decimals; ++k) hundred *= 10;
  // hundred is 100 % at the numerator's scale. "100.0%" gives 1000 against 1000 and passes;
  // "100.1%" gives 1001 and is refused.
  if (whole > 100 || t.numerator > hundred) return wrong;
  out = t;
  return "";
}

// The program's own options that take a value, as "--NAME VALUE" or
// "--NAME=VALUE": false when `arg` is not `name`.
bool valued(const std::string& arg, const char* name, const std::vector<std::string>& args,
            size_t& i, std::string& value, std::string& error) {
  const std::string n = name;
  // The '=' is part of the comparison, so a longer name that merely begins the same does not
  // match. "--marks=" matches with an empty value, which the caller has to judge.
  if (arg.compare(0, n.size() + 1, n + "=") == 0) {
    value = arg.substr(n.size() + 1);
    return true;
  }
  if (arg != n) return false;
  // Still true, with error set: the argument was this option, and the caller must not go on to try
  // it as something else.
  if (i + 1 == args.size()) {
    error = quotedName(arg) + " takes a value (" + kMe + " --help lists the options)";
    return true;
  }
  // Moves the caller's index on, so the value is not read again as an argument. Whatever comes
  // next is taken, even if it starts with '-'.
  value = args[++i];
  return true;
}

// Keeps the first trouble found.
void remember(std::string& error, const std::string& trouble) {
  // An empty trouble changes nothing, so callers can pass a reader's result straight in.
  if (error.empty()) error = trouble;
}

}  // namespace

std::string usageLine() { return std::string("usage: ") + kMe + " FIRST SECOND [OPTION ...]"; }

// Returns an empty string when the program can go on, else the line to show. After an error, out
// holds whatever was read up to the end of the walk and is not to be used.
std::string readOptions(const std::vector<std::string>& args, Options& out) {
  out = Options{};
  std::string error;
  bool onlyPictures = false;  // after "--"
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is one character long and so counts as a picture, standard input. After "--"
    // nothing is dashed, and a second "--" would be a picture's name.
    const bool dashed = !onlyPictures && arg.size() > 1 && arg[0] == '-';
    if (dashed && arg == "--") {
      onlyPictures = true;
      continue;
    }
    if (dashed && arg == "--help") {
      out.help = true;
      continue;
    }
    if (dashed && arg == "--version") {
      out.version = true;
      continue;
    }
    if (dashed && arg == "--check") {
      out.check = true;
      continue;
    }
    if (dashed && arg == "--json") {
      out.json = true;
      continue;
    }
    std::string value, trouble;
    if (dashed && valued(arg, "--threshold", args, i, value, trouble)) {
      remember(error, trouble.empty() ? readThreshold(value, out.threshold) : trouble);
      continue;
    }
    if (dashed && valued(arg, "--max-differences", args, i, value, trouble)) {
      remember(error, trouble.empty() ? readTolerance(value, out.tolerance) : trouble);
      // Noted apart from the tolerance itself, so that a tolerance of 0 still counts as given when
      // --check is found missing below.
      out.tolerant = true;
      continue;
    }
    if (dashed && valued(arg, "--marks", args, i, value, trouble)) {
      // An empty name has to be refused here, because the checks after the loop take an empty
      // out.marks to mean that the option was not given.
      if (trouble.empty() && value.empty()) trouble = "\"--marks\" needs a file name";
      remember(error, trouble);
      out.marks = value;
      continue;
    }
    if (dashed && valued(arg, "--report", args, i, value, trouble)) {
      if (trouble.empty() && value.empty()) trouble = "\"--report\" needs a folder name";
      remember(error, trouble);
      out.report = value;
      continue;
    }
    const GlutOption* option = dashed ? glutOption(arg) : nullptr;
    if (option != nullptr && !option->value) {
      // GLUT's options are collected in the order given, a value right after its option.
      out.glut.push_back(arg);
      continue;
    }
    if (option != nullptr) {
      if (i + 1 == args.size()) {
        remember(error, quotedName(arg) + " takes a value (" + kMe + " --help lists the options)");
        continue;
      }
      const std::string& value = args[++i];
      // The geometry is parsed into out.geometry and not passed on in out.glut, unlike -display,
      // which goes to both.
      if (arg == "-geometry") {
        remember(error, readGeometry(value, out.geometry));
        continue;
      }
      out.glut.push_back(arg);
      out.glut.push_back(value);
      if (arg == "-display") out.display = value;
      continue;
    }
    // A name that starts with '-' is a picture only if there is such a file.
    if (dashed && !exists(arg)) {
      remember(error, quotedName(arg) + " is not an option (" + kMe + " --help lists them)");
      continue;
    }
    if (out.pictures.size() == 2) {
      remember(error, quotedName(arg) + " is a third picture (" + kMe + " compares two)");
      continue;
    }
    out.pictures.push_back(arg);
  }
  // These checks wait for the end of the walk because --check may come after the options that need
  // it. A trouble met during the walk is older and stays the one reported.
  if (!out.marks.empty() && !out.check) {
    remember(error, std::string("\"--marks\" writes the marks of --check only (") + kMe +
                        " --help lists the options)");
  }
  const auto withCheckOnly = [&](bool given, const char* name) {
    if (given && !out.check) {
      remember(error, std::string("\"") + name + "\" goes with --check only (" + kMe +
                          " --help lists the options)");
    }
  };
  withCheckOnly(!out.report.empty(), "--report");
  withCheckOnly(out.json, "--json");
  withCheckOnly(out.tolerant, "--max-differences");
  if (!out.report.empty() && !out.marks.empty() && out.marks != out.report) {
    remember(error,
             "\"--report\" writes the marks beside the page: give --marks the same folder "
             "or leave it out");
  }
  // Help and version win over every trouble, even a missing picture. The caller must therefore
  // look at these two flags before using out.pictures, which may hold fewer than two names.
  if (out.help || out.version) return "";
  if (!error.empty()) return error;
  if (out.pictures.size() < 2) return usageLine();
  if (out.pictures[0] == "-" && out.pictures[1] == "-") {
    return std::string("\"-\" is both pictures, but standard input can be read once (") + kMe +
           " --help lists the options)";
  }
  return "";
}

std::string helpText(const std::string& formats) {
  std::string t =
      usageLine() + "\n       " + kMe +
      " --check [--threshold T] [--max-differences N | P%] [--marks OUT.png] [--json]\n"
      "                        FIRST SECOND\n       " +
      kMe +
      " --check [--threshold T] [--max-differences N | P%]\n"
      "                        [--marks OUTDIR] [--report OUTDIR] [--json] DIR1 DIR2\n       " +
      kMe + " --help | --version\n\n" +
      "Shows two pictures of any size at their own pixels on one canvas, under a\n"
      "slider that fades or swipes from the first to the second, or shows their\n"
      "difference. It reads " +
      formats +
      ".\n"
      "/dev/null is no picture: that side is white at the other's size.\n"
      "- reads a picture from standard input; a named pipe is read too.\n"
      "\n"
      "Options (before or after the pictures; -- ends them):\n"
      "  --check             no window: print how the pictures differ, e.g.\n"
      "                      \"differences 3 of 12000 pixels, largest 40 at (5, 7),\n"
      "                      within (5, 7)-(9, 8), mean 0.001389, PSNR 67.02 dB\n"
      "                      (0.0250 %)\"\n"
      "  --threshold T       a pixel differs when a channel's values differ by\n"
      "                      more than T, 0 to 255 (0: any change)\n"
      "  --max-differences N, --max-differences P%\n"
      "                      with --check: status 0 when at most N pixels (or P %\n"
      "                      of the canvas, 0 to 100) differ\n"
      "  --marks OUT.png     with --check: write the first picture ghosted, each\n"
      "                      differing pixel magenta, as an RGB PNG (OUT.webp:\n"
      "                      lossless WebP, OUT.jpg or OUT.jpeg: JPEG), only when\n"
      "                      they differ; for two folders, OUTDIR/PATH.png for\n"
      "                      each pair that differs\n"
      "  --report OUTDIR     with --check of two folders: the marks and a page,\n"
      "                      OUTDIR/index.html, of the pairs that differ or that\n"
      "                      one folder lacks\n"
      "  --json              with --check: a JSON object a pair (and the totals)\n"
      "                      in place of the lines\n"
      "  --help              this text\n"
      "  --version           the version\n"
      "GLUT's:\n"
      "  -display DISPLAY    the X display (else the DISPLAY variable's)\n"
      "  -geometry WxH+X+Y   the first window's size and place (or WxH, or +X+Y;\n"
      "                      -X and -Y count from the right and bottom edges)\n"
      "  -iconic             start as an icon\n"
      "  -direct             GL rendering direct, by the program\n"
      "  -indirect           GL rendering through the X server\n"
      "  -sync               X requests one at a time\n"
      "  -gldebug            GL errors reported\n"
      "\n"
      "Keys and pointer (anywhere in the window, over the slider too):\n";
  // The longest key text sets the column: if it has 10 characters, one of 4 is followed by 8
  // spaces and the longest by 2. strlen counts bytes, so a key text beyond ASCII would shift its
  // row.
  size_t width = 0;
  for (const KeyUse& k : kKeys) width = std::max(width, std::strlen(k.keys));
  for (const KeyUse& k : kKeys) {
    t += "  " + std::string(k.keys) + std::string(width + 2 - std::strlen(k.keys), ' ') + k.does +
         "\n";
  }
  t += "\n"
       "Exit status: 0 once the window is closed or q or Esc quits; 1 when an\n"
       "argument, a picture or the screen is refused, with one line saying why.\n"
       "With --check: 0 when no pixel differs (or no more than --max-differences\n"
       "lets pass) and the sizes agree, 1 when more do or the sizes differ, 2 when\n"
       "an argument or a picture is refused or the marks cannot be written.\n"
       "Of two folders: 0 when no pair differs (or none is over --max-differences)\n"
       "and each holds the same pictures, 1 when one does or a picture is in one\n"
       "folder only, 2 when a pair or a folder fails.\n";
  return t;
}

}  // namespace compare
