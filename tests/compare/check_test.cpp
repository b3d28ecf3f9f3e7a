// fadewell-compare --check as a script or git meets it: one line on
// standard output and a status (0 same, 1 different, 2 refused) with no
// display, the marks file it writes read back, the files it will not
// replace, and /dev/null as a side with no picture, also in the window.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/pixel_cases.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;
using support::Image;
using support::kDeadline;
using support::kStartup;
using support::Rgb;

const std::string kMe = "fadewell-compare: ";

// 8-bit RGB whose pixels `at` gives.
Image picture(int width, int height, const std::function<Rgb(int, int)>& at) {
  return support::generated(width, height, 3, 8, [&](int x, int y, int band) {
    const Rgb c = at(x, y);
    return static_cast<unsigned>(band == 0 ? c.r : band == 1 ? c.g : c.b);
  });
}

// 4 × 3, channel b of (x, y) 30x + 70y + 11b, but for one white pixel at
// (3, 2): 11 pixels that are not white.
Rgb fourByThree(int x, int y) {
  if (x == 3 && y == 2) return support::kWhite;
  const int v = 30 * x + 70 * y;
  return {v, v + 11, v + 22};
}

// The same with (2, 1)'s green 40 higher: (130, 181, 152).
Rgb oneChanged(int x, int y) { return x == 2 && y == 1 ? Rgb{130, 181, 152} : fourByThree(x, y); }

// 2 × 1, centred on a 4 × 3 canvas at (1, 1): fourByThree's (1, 1), and
// its (2, 1) with blue 5 higher.
Rgb twoByOne(int x, int) { return x == 0 ? Rgb{100, 111, 122} : Rgb{130, 141, 157}; }

// oneChanged with (0, 0)'s green 40 higher too: two pixels differ by 40.
Rgb twoChanged(int x, int y) { return x == 0 && y == 0 ? Rgb{0, 51, 22} : oneChanged(x, y); }

// 4 × 3 white but for twoByOne where it lies on the canvas: the two
// pictures differ in size alone.
Rgb twoByOneFramed(int x, int y) {
  return y == 1 && (x == 1 || x == 2) ? twoByOne(x - 1, 0) : support::kWhite;
}

// What a run of the program ended with.
struct Outcome {
  int status = -1;  // the exit status; −1 when it did not exit
  std::string out, err;
};

class Check : public testing::Test {
 protected:
  void SetUp() override {
    const char* b = std::getenv("FADEWELL_BIN");
    ASSERT_TRUE(b != nullptr && *b != '\0') << "FADEWELL_BIN must name the program";
    bin_ = b;
    char folder[] = "/tmp/fadewell-check-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    ASSERT_TRUE(fs::create_directory(path("tmp")));
  }

  void TearDown() override {
    // Nothing of the program's is left in its TMPDIR. (Under memcheck,
    // valgrind makes and at once removes files of its own there.)
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(path("tmp"))) {
      const std::string name = e.path().filename();
      if (name.rfind("valgrind_", 0) != 0) left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  void write(const std::string& name, const Image& p) {
    ASSERT_EQ(support::writePng(path(name), p), "") << name;
  }

  // The usual pictures: a.png and same.png alike, b.png one pixel away,
  // small.png 2 × 1.
  void writeFixtures() {
    ASSERT_NO_FATAL_FAILURE(write("a.png", picture(4, 3, fourByThree)));
    ASSERT_NO_FATAL_FAILURE(write("same.png", picture(4, 3, fourByThree)));
    ASSERT_NO_FATAL_FAILURE(write("b.png", picture(4, 3, oneChanged)));
    ASSERT_NO_FATAL_FAILURE(write("small.png", picture(2, 1, twoByOne)));
  }

  // Runs `command` (the program's arguments after `before`, which may
  // start it through a shell) in the test's folder with no display, and
  // waits for its end.
  Outcome run(const std::vector<std::string>& args, std::vector<std::string> before = {}) {
    before.push_back(bin_);
    before.insert(before.end(), args.begin(), args.end());
    support::Program program;
    Outcome o;
    if (!program.start(before, dir_, {"TMPDIR=" + path("tmp"), "DISPLAY="})) {
      ADD_FAILURE() << "cannot start " << bin_;
      return o;
    }
    int status = 0;
    if (!program.waitExit(status, kStartup)) {
      ADD_FAILURE() << "the program kept running";
      program.stop();
    } else if (WIFEXITED(status)) {
      o.status = WEXITSTATUS(status);
    } else {
      ADD_FAILURE() << "ended by signal " << WTERMSIG(status);
    }
    o.out = program.outText();
    o.err = program.errText();
    return o;
  }

  // The names in the test's folder.
  std::vector<std::string> listed() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string bin_, dir_;
};

// ---------------------------------------------------------------- verdicts

struct Verdict {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string line;
};

void PrintTo(const Verdict& v, std::ostream* os) { *os << v.name; }

class Verdicts : public Check, public testing::WithParamInterface<Verdict> {};

TEST_P(Verdicts, ComeAsOneLineAndTheStatus) {
  const Verdict& v = GetParam();
  ASSERT_NO_FATAL_FAILURE(writeFixtures());
  const Outcome o = run(v.args);
  EXPECT_EQ(o.status, v.status) << o.err;
  EXPECT_EQ(o.out, v.line + "\n");
  EXPECT_EQ(o.err, "");
}

const std::string kIdentical = "differences 0 of 12 pixels, identical";
// d = 40 at (2, 1): mean 40 / 36, MSE 1600 / 36.
const std::string kOneAt0 =
    "differences 1 of 12 pixels, largest 40 at (2, 1), within (2, 1)-(2, 1), mean 1.111111, "
    "PSNR 31.65 dB (8.33 %)";
// With (0, 0) changed as (2, 1): mean 80 / 36, MSE 3200 / 36.
const std::string kTwoAt0 =
    "differences 2 of 12 pixels, largest 40 at (0, 0), within (0, 0)-(2, 1), mean 2.222222, "
    "PSNR 28.64 dB (16.7 %)";
const std::string kOneAt40 =
    "differences 0 of 12 pixels, largest 40 at (2, 1), mean 1.111111, PSNR 31.65 dB (0.00 %)";
// White against fourByThree: its 11 pixels that are not white differ.
const std::string kAgainstWhite =
    "differences 11 of 12 pixels, largest 255 at (0, 0), within (0, 0)-(3, 2), mean 127.833333, "
    "PSNR 4.89 dB (91.7 %)";
// small.png covers (1, 1) alike and (2, 1) 5 away; white elsewhere.
const std::string kSizes =
    "differences 10 of 12 pixels, largest 255 at (0, 0), within (0, 0)-(3, 2), mean 106.472222, "
    "PSNR 5.51 dB (83.3 %)";
// The line before it, the first picture's size first.
const std::string kLarger = "sizes differ: 4 \xC3\x97 3 and 2 \xC3\x97 1\n";
const std::string kSmaller = "sizes differ: 2 \xC3\x97 1 and 4 \xC3\x97 3\n";

INSTANTIATE_TEST_SUITE_P(
    Pairs, Verdicts,
    testing::Values(
        Verdict{"Identical", {"--check", "a.png", "same.png"}, 0, kIdentical},
        Verdict{"OnePixel", {"--check", "a.png", "b.png"}, 1, kOneAt0},
        Verdict{"OptionsAnywhere", {"a.png", "--check", "b.png", "--threshold", "0"}, 1, kOneAt0},
        Verdict{"ThresholdBelowTheChange",
                {"--check", "--threshold", "39", "a.png", "b.png"},
                1,
                kOneAt0},
        Verdict{"ThresholdAtTheChange",
                {"--check", "--threshold", "40", "a.png", "b.png"},
                0,
                kOneAt40},
        Verdict{
            "ThresholdWithEquals", {"--check", "--threshold=040", "a.png", "b.png"}, 0, kOneAt40},
        Verdict{"NoFirst", {"--check", "/dev/null", "a.png"}, 1, kAgainstWhite},
        Verdict{"NoSecond", {"--check", "a.png", "/dev/null"}, 1, kAgainstWhite},
        Verdict{"NoSecondAtTheLargestThreshold",
                {"--check", "--threshold", "255", "a.png", "/dev/null"},
                0,
                "differences 0 of 12 pixels, largest 255 at (0, 0), mean 127.833333, PSNR 4.89 dB "
                "(0.00 %)"},
        Verdict{"SmallerSecond", {"--check", "a.png", "small.png"}, 1, kLarger + kSizes},
        Verdict{"SmallerFirst", {"--check", "small.png", "a.png"}, 1, kSmaller + kSizes},
        // A tolerance: 1 of the 12 pixels (8.33 … %) differs.
        Verdict{"AsManyAsTolerated",
                {"--check", "--max-differences", "1", "a.png", "b.png"},
                0,
                kOneAt0},
        Verdict{"OneMoreThanTolerated",
                {"--check", "--max-differences=0", "a.png", "b.png"},
                1,
                kOneAt0},
        Verdict{"ShareJustUnder",
                {"--check", "--max-differences", "8.33%", "a.png", "b.png"},
                1,
                kOneAt0},
        Verdict{"ShareJustOver",
                {"--check", "--max-differences", "8.34%", "a.png", "b.png"},
                0,
                kOneAt0},
        Verdict{"NoShare", {"--check", "--max-differences", "0%", "a.png", "b.png"}, 1, kOneAt0},
        Verdict{"AllOfTheCanvas",
                {"--check", "--max-differences", "100%", "a.png", "/dev/null"},
                0,
                kAgainstWhite},
        Verdict{"ToleratedButOfOtherSizes",
                {"--check", "--max-differences", "100%", "a.png", "small.png"},
                1,
                kLarger + kSizes},
        // Pictures of other sizes differ even where no pixel does.
        Verdict{"SizesAtTheLargestThreshold",
                {"--check", "--threshold", "255", "a.png", "small.png"},
                1,
                kLarger +
                    "differences 0 of 12 pixels, largest 255 at (0, 0), mean 106.472222, PSNR "
                    "5.51 dB (0.00 %)"}),
    [](const testing::TestParamInfo<Verdict>& info) { return info.param.name; });

// Pictures large enough that the check gives their rows back as it goes,
// of two heights, so that the shorter one lies lower on the canvas than
// its own rows: grey 100 on both, white above and below the shorter one.
// A row given back before the check had passed it would count as black.
TEST_F(Check, LargePicturesOfTwoHeightsCompareWhole) {
  const auto grey = [](int, int) { return Rgb{100, 100, 100}; };
  ASSERT_NO_FATAL_FAILURE(write("tall.png", picture(1024, 1024, grey)));
  ASSERT_NO_FATAL_FAILURE(write("short.png", picture(1024, 512, grey)));
  // d = 155 on half the canvas: mean 77.5, MSE 155² / 2.
  const std::string line =
      "differences 524288 of 1048576 pixels, largest 155 at (0, 0), within (0, 0)-(1023, 1023), "
      "mean 77.500000, PSNR 7.33 dB (50.0 %)\n";
  const std::string tall = "1024 \xC3\x97 1024", shorter = "1024 \xC3\x97 512";
  for (const auto& pair : {std::vector<std::string>{"--check", "tall.png", "short.png"},
                           std::vector<std::string>{"--check", "short.png", "tall.png"}}) {
    const Outcome o = run(pair);
    EXPECT_EQ(o.status, 1) << o.err;
    const bool tallFirst = pair[1] == "tall.png";
    EXPECT_EQ(o.out, "sizes differ: " + (tallFirst ? tall : shorter) + " and " +
                         (tallFirst ? shorter : tall) + "\n" + line);
    EXPECT_EQ(o.err, "");
  }
}

// A verdict that cannot be written is no verdict.
TEST_F(Check, AFullStandardOutputIsRefused) {
  ASSERT_NO_FATAL_FAILURE(writeFixtures());
  for (const char* side : {"one", "two"}) {
    fs::create_directories(path(side));
    for (int n = 0; n < 20; ++n) {
      fs::copy_file(path("a.png"), path(std::string(side) + "/" + std::to_string(n) + ".png"));
    }
  }
  for (const std::vector<std::string>& pair :
       {std::vector<std::string>{"a.png", "b.png"}, std::vector<std::string>{"one", "two"}}) {
    const Outcome o =
        run({"--check", pair[0], pair[1]}, {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh"});
    EXPECT_EQ(o.status, 2) << pair[0];
    EXPECT_EQ(o.err,
              kMe + "cannot write the verdict to standard output: No space left on device\n");
  }
}

// --help wins over --check too, and lists its options.
TEST_F(Check, HelpListsTheOptionsOfCheck) {
  const Outcome o = run({"--check", "a.png", "--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.rfind("usage: fadewell-compare FIRST SECOND [OPTION ...]\n", 0), 0u) << o.out;
  for (const char* option : {"--check", "--threshold T", "--max-differences N,", "--marks OUT.png",
                             "--report OUTDIR", "--json"}) {
    EXPECT_NE(o.out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
  }
}

// ---------------------------------------------------------------- refusals

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string line;  // all of standard error, or with `prefix` its start
  bool prefix;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refusals : public Check, public testing::WithParamInterface<Refusal> {};

// Standard error is the program's one line `line`, or with `prefix` a line
// that starts so.
void expectLine(const std::string& err, const std::string& line, bool prefix) {
  if (prefix) {
    EXPECT_EQ(err.rfind(kMe + line, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n');
  } else {
    EXPECT_EQ(err, kMe + line + "\n");
  }
}

TEST_P(Refusals, GetOneLineAndNoVerdict) {
  const Refusal& r = GetParam();
  ASSERT_NO_FATAL_FAILURE(writeFixtures());
  ASSERT_EQ(support::writeBytes(path("junk.png"), "no picture at all"), "");
  const Outcome o = run(r.args);
  EXPECT_EQ(o.status, r.status) << o.err;
  EXPECT_EQ(o.out, "");
  expectLine(o.err, r.line, r.prefix);
}

const std::string kThreshold = "\"--threshold\" needs a whole number 0 … 255, not ";
const std::string kListed = " (fadewell-compare --help lists the options)";
const std::string kTolerance =
    "\"--max-differences\" needs a count of pixels such as 10 or a share 0 … 100 % such as "
    "0.5%, not ";

INSTANTIATE_TEST_SUITE_P(
    Arguments, Refusals,
    testing::Values(
        Refusal{"NotAPicture", {"--check", "a.png", "junk.png"}, 2, "\"junk.png\" ", true},
        Refusal{"Missing", {"--check", "missing.png", "a.png"}, 2, "\"missing.png\" ", true},
        Refusal{"BothNone",
                {"--check", "/dev/null", "/dev/null"},
                2,
                "both pictures are /dev/null: there is nothing to compare",
                false},
        Refusal{"OnePicture",
                {"--check", "a.png"},
                2,
                "usage: fadewell-compare FIRST SECOND [OPTION ...]",
                false},
        Refusal{"ThirdPicture",
                {"--check", "a.png", "b.png", "same.png"},
                2,
                "\"same.png\" is a third picture (fadewell-compare compares two)",
                false},
        Refusal{"NotAnOption",
                {"--check", "--bogus", "a.png", "b.png"},
                2,
                "\"--bogus\" is not an option (fadewell-compare --help lists them)",
                false},
        Refusal{"ThresholdTooLarge",
                {"--check", "--threshold", "256", "a.png", "b.png"},
                2,
                kThreshold + "\"256\"",
                false},
        Refusal{"ThresholdHuge",
                {"--check", "--threshold=99999999999999999999", "a.png", "b.png"},
                2,
                kThreshold + "\"99999999999999999999\"",
                false},
        Refusal{"ThresholdNegative",
                {"--check", "--threshold", "-1", "a.png", "b.png"},
                2,
                kThreshold + "\"-1\"",
                false},
        Refusal{"ThresholdFraction",
                {"--check", "--threshold", "1.5", "a.png", "b.png"},
                2,
                kThreshold + "\"1.5\"",
                false},
        Refusal{"ThresholdEmpty",
                {"--check", "--threshold=", "a.png", "b.png"},
                2,
                kThreshold + "\"\"",
                false},
        Refusal{"ThresholdWithoutItsValue",
                {"a.png", "b.png", "--check", "--threshold"},
                2,
                "\"--threshold\" takes a value" + kListed,
                false},
        Refusal{"MarksWithoutItsValue",
                {"--check", "a.png", "b.png", "--marks"},
                2,
                "\"--marks\" takes a value" + kListed,
                false},
        Refusal{"MarksEmpty",
                {"--check", "--marks=", "a.png", "b.png"},
                2,
                "\"--marks\" needs a file name",
                false},
        Refusal{"ToleranceOver100",
                {"--check", "--max-differences", "100.01%", "a.png", "b.png"},
                2,
                kTolerance + "\"100.01%\"",
                false},
        Refusal{"ToleranceNegative",
                {"--check", "--max-differences", "-1", "a.png", "b.png"},
                2,
                kTolerance + "\"-1\"",
                false},
        Refusal{"ToleranceFractionOfAPixel",
                {"--check", "--max-differences", "1.5", "a.png", "b.png"},
                2,
                kTolerance + "\"1.5\"",
                false},
        Refusal{"ToleranceNoDigits",
                {"--check", "--max-differences=%", "a.png", "b.png"},
                2,
                kTolerance + "\"%\"",
                false},
        Refusal{"TolerancePointAlone",
                {"--check", "--max-differences", "1.%", "a.png", "b.png"},
                2,
                kTolerance + "\"1.%\"",
                false},
        Refusal{"ToleranceSpaced",
                {"--check", "--max-differences", "5 %", "a.png", "b.png"},
                2,
                kTolerance + "\"5 %\"",
                false},
        Refusal{"ToleranceEmpty",
                {"--check", "--max-differences=", "a.png", "b.png"},
                2,
                kTolerance + "\"\"",
                false},
        Refusal{"ToleranceWithoutItsValue",
                {"--check", "a.png", "b.png", "--max-differences"},
                2,
                "\"--max-differences\" takes a value" + kListed,
                false},
        // Without --check a wrong argument is the window's status 1.
        Refusal{"ThresholdTooLargeForTheWindow",
                {"--threshold", "300", "a.png", "b.png"},
                1,
                kThreshold + "\"300\"",
                false},
        Refusal{"ToleranceWithoutCheck",
                {"a.png", "b.png", "--max-differences", "3"},
                1,
                "\"--max-differences\" goes with --check only" + kListed,
                false},
        Refusal{"MarksWithoutCheck",
                {"a.png", "b.png", "--marks", "m.png"},
                1,
                "\"--marks\" writes the marks of --check only" + kListed,
                false},
        Refusal{"JsonWithoutCheck",
                {"a.png", "b.png", "--json"},
                1,
                "\"--json\" goes with --check only" + kListed,
                false},
        Refusal{"ReportWithoutCheck",
                {"a.png", "b.png", "--report", "out"},
                1,
                "\"--report\" goes with --check only" + kListed,
                false},
        Refusal{"ReportWithoutAFolder",
                {"--check", "--report=", "a.png", "b.png"},
                2,
                "\"--report\" needs a folder name",
                false},
        Refusal{"ReportOfTwoPictures",
                {"--check", "--report", "out", "a.png", "b.png"},
                2,
                "\"--report\" needs two folders of pictures: \"a.png\" and \"b.png\" are not",
                false},
        Refusal{"ReportBesideOtherMarks",
                {"--check", "--report", "out", "--marks", "m", "a.png", "b.png"},
                2,
                "\"--report\" writes the marks beside the page: give --marks the same folder or "
                "leave it out",
                false}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// ---------------------------------------------------------------- streams

// Standard input ("-") and pipes, as a shell hands them over: read once,
// whole, then judged as files are, with the same lines.
struct StreamCase {
  const char* name;
  std::string shell;  // runs "$@", the program and its arguments
  std::vector<std::string> args;
  int status;
  std::string out;   // all of standard output
  std::string line;  // standard error's line, without the program's name; "" for none
  bool prefix;       // `line` is the start of it
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class Streams : public Check, public testing::WithParamInterface<StreamCase> {};

TEST_P(Streams, AreReadOnceAndJudgedAsFiles) {
  const StreamCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(writeFixtures());
  ASSERT_EQ(support::writeBytes(path("junk.png"), "no picture at all"), "");
  const Outcome o = run(c.args, {"/bin/bash", "-c", c.shell, "bash"});
  EXPECT_EQ(o.status, c.status) << o.err;
  EXPECT_EQ(o.out, c.out);
  if (c.line.empty()) {
    EXPECT_EQ(o.err, "");
  } else {
    expectLine(o.err, c.line, c.prefix);
  }
}

const std::string kTooManyBytes =
    "standard input is a stream of more than 1073741824 bytes, too large to read";

INSTANTIATE_TEST_SUITE_P(
    Pictures, Streams,
    testing::Values(
        StreamCase{"StandardInputFromAPipe",
                   "exec \"$@\" < <(cat a.png)",
                   {"--check", "-", "b.png"},
                   1,
                   kOneAt0 + "\n",
                   "",
                   false},
        StreamCase{"StandardInputFromAFile",
                   "exec \"$@\" < b.png",
                   {"--check", "a.png", "-"},
                   1,
                   kOneAt0 + "\n",
                   "",
                   false},
        StreamCase{"AShellsPipe",
                   "exec \"$@\" <(cat b.png)",
                   {"--check", "a.png"},
                   1,
                   kOneAt0 + "\n",
                   "",
                   false},
        StreamCase{"StandardInputAndAShellsPipe",
                   "exec \"$@\" <(cat same.png) < <(cat a.png)",
                   {"--check", "-"},
                   0,
                   kIdentical + "\n",
                   "",
                   false},
        StreamCase{"ANamedPipe",
                   "mkfifo pipe.png && { cat b.png > pipe.png & } && exec \"$@\"",
                   {"--check", "a.png", "pipe.png"},
                   1,
                   kOneAt0 + "\n",
                   "",
                   false},
        StreamCase{"StandardInputTwice",
                   "exec \"$@\" < a.png",
                   {"--check", "-", "-"},
                   2,
                   "",
                   "\"-\" is both pictures, but standard input can be read once" + kListed,
                   false},
        StreamCase{"StandardInputTwiceForTheWindow",
                   "exec \"$@\" < a.png",
                   {"-", "-"},
                   1,
                   "",
                   "\"-\" is both pictures, but standard input can be read once" + kListed,
                   false},
        StreamCase{"NothingOnStandardInput",
                   "exec \"$@\" < /dev/null",
                   {"--check", "-", "a.png"},
                   2,
                   "",
                   "standard input is empty, not a picture",
                   false},
        StreamCase{"NoPictureOnStandardInput",
                   "exec \"$@\" < <(cat junk.png)",
                   {"--check", "a.png", "-"},
                   2,
                   "",
                   "standard input is no picture Fadewell reads (it reads ",
                   true},
        StreamCase{"CutShortByItsWriter",
                   "exec \"$@\" < <(head -c 40 a.png)",
                   {"--check", "-", "a.png"},
                   2,
                   "",
                   "standard input is a PNG picture that cannot be decoded: ",
                   true},
        StreamCase{"TooManyPixels",
                   "exec \"$@\" < <(printf 'P6\\n70000 10\\n255\\nabc')",
                   {"--check", "-", "a.png"},
                   2,
                   "",
                   "standard input is 70000 × 10 pixels, too large to read (at most 65535 a side "
                   "and 268435456 in all)",
                   false},
        // A PNG that goes on: refused where it passes the limit, not read on.
        StreamCase{"TooManyBytes",
                   "exec \"$@\" < <(cat a.png; head -c 1073741825 /dev/zero)",
                   {"--check", "-", "a.png"},
                   2,
                   "",
                   kTooManyBytes,
                   false}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// A named pipe is waited on until its writer opens it, and read until the
// writer closes it, however the bytes come.
TEST_F(Check, ANamedPipeIsReadAsItsWriterWrites) {
  ASSERT_NO_FATAL_FAILURE(writeFixtures());
  ASSERT_EQ(mkfifo(path("pipe.png").c_str(), 0600), 0);
  const std::string bytes = support::readBytes(path("b.png"));
  bool written = false;
  std::thread writer([&] {
    // Not blocked on opening: a program that never opens the pipe fails
    // the test, and does not hang it.
    int fd = -1;
    support::eventually(
        [&] {
          fd = open(path("pipe.png").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          return fd >= 0;
        },
        kStartup, support::Ms(5));
    if (fd < 0 || fcntl(fd, F_SETFL, 0) != 0) return;
    const size_t half = bytes.size() / 2;
    written = ::write(fd, bytes.data(), half) == static_cast<ssize_t>(half);
    std::this_thread::sleep_for(support::Ms(100));
    written = written && ::write(fd, bytes.data() + half, bytes.size() - half) ==
                             static_cast<ssize_t>(bytes.size() - half);
    close(fd);
  });
  const Outcome o = run({"--check", "a.png", "pipe.png"});
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.out, kOneAt0 + "\n");
  EXPECT_EQ(o.err, "");
}

// ---------------------------------------------------------------- the marks file

// A PNG read back: its own format (PNG_FORMAT_RGB for 8-bit RGB) and its
// pixels as RGB.
struct ReadPng {
  int width = 0, height = 0;
  png_uint_32 format = 0;
  std::vector<unsigned char> rgb;
};

std::string readPng(const std::string& file, ReadPng& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return image.message;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.format = image.format;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return image.message;
  return "";
}

Rgb at(const ReadPng& p, int x, int y) {
  const unsigned char* c = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
  return {c[0], c[1], c[2]};
}

std::string shown(const Rgb& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

constexpr Rgb kMagenta{255, 0, 255};
constexpr Rgb kGhostOfWhite{254, 254, 254};

// The first picture 2 × 1 at (1, 1) on the second's 4 × 3, white but for
// the same (1, 1) and a (2, 1) 2 away in blue.
void writeMarksPair(const std::function<void(const std::string&, const Image&)>& write) {
  write("first.png", picture(2, 1, [](int x, int) {
          return x == 0 ? Rgb{100, 40, 8} : Rgb{20, 200, 252};
        }));
  write("second.png", picture(4, 3, [](int x, int y) {
          if (y == 1 && x == 1) return Rgb{100, 40, 8};
          if (y == 1 && x == 2) return Rgb{20, 200, 250};
          return support::kWhite;
        }));
}

// The pair's marks at (x, y): the first ghosted, 191 + ⌊v / 4⌋ (white
// outside it 254), and (2, 1) `changed`.
Rgb marksOfThePair(int x, int y, Rgb changed) {
  if (y == 1 && x == 1) return {191 + 25, 191 + 10, 191 + 2};
  if (y == 1 && x == 2) return changed;
  return kGhostOfWhite;
}

struct MarksCase {
  const char* name;
  int threshold;
  int status;
  std::string line;
  Rgb changed;   // (2, 1) in the marks
  bool written;  // false: no pixel differs, and no marks are written
};

void PrintTo(const MarksCase& c, std::ostream* os) { *os << c.name; }

class MarksFile : public Check, public testing::WithParamInterface<MarksCase> {
 protected:
  void writePair() {
    writeMarksPair([&](const std::string& n, const Image& p) { write(n, p); });
  }
};

// Every pixel the first picture ghosted, 191 + ⌊v / 4⌋ (white outside it
// 254), but those that differ at the threshold, magenta; when none does,
// no marks at all.
TEST_P(MarksFile, HoldsTheFirstGhostedAndTheDifferingPixelsMagenta) {
  const MarksCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(writePair());
  const mode_t mask = umask(0);
  umask(mask);
  const Outcome o = run({"--check", "--threshold", std::to_string(c.threshold), "--marks",
                         "marks.png", "first.png", "second.png"});
  EXPECT_EQ(o.status, c.status) << o.err;
  EXPECT_EQ(o.out, c.line + "\n");
  EXPECT_EQ(o.err, "");
  if (!c.written) {
    EXPECT_EQ(listed(), (std::vector<std::string>{"first.png", "second.png", "tmp"}));
    return;
  }
  ReadPng png;
  ASSERT_EQ(readPng(path("marks.png"), png), "");
  EXPECT_EQ(png.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
  ASSERT_EQ(png.width, 4);
  ASSERT_EQ(png.height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(shown(at(png, x, y)), shown(marksOfThePair(x, y, c.changed)))
          << "(" << x << ", " << y << ")";
    }
  }
  struct stat st {};
  ASSERT_EQ(stat(path("marks.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(listed(), (std::vector<std::string>{"first.png", "marks.png", "second.png", "tmp"}));
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, MarksFile,
    testing::Values(
        MarksCase{"BelowTheChange", 1, 1,
                  kSmaller + "differences 1 of 12 pixels, largest 2 at (2, 1), within (2, 1)-(2, "
                             "1), mean 0.055556, PSNR 57.67 dB (8.33 %)",
                  kMagenta, true},
        // Status 1 all the same, and marks: the sizes differ. The change
        // at the threshold is ghosted as the rest.
        MarksCase{"AtTheChange",
                  2,
                  1,
                  kSmaller + "differences 0 of 12 pixels, largest 2 at (2, 1), mean 0.055556, "
                             "PSNR 57.67 dB (0.00 %)",
                  {191 + 5, 191 + 50, 191 + 63},
                  true}),
    [](const testing::TestParamInfo<MarksCase>& info) { return info.param.name; });

// The marks file's format follows its name's extension, any case: PNG
// and lossless WebP hold the marks exactly, JPEG close to them.
struct MarksFormat {
  const char* name;
  const char* file;
  const char* loader;  // what libvips reads it with
  int within;          // the most a channel may be off
};

void PrintTo(const MarksFormat& f, std::ostream* os) { *os << f.name; }

class MarksFormats : public Check, public testing::WithParamInterface<MarksFormat> {};

TEST_P(MarksFormats, FollowTheName) {
  const MarksFormat& f = GetParam();
  ASSERT_EQ(VIPS_INIT("check_test"), 0);
  writeMarksPair([&](const std::string& n, const Image& p) { write(n, p); });
  const Outcome o = run({"--check", "--marks", f.file, "first.png", "second.png"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err, "");
  support::Header h;
  Image got;
  ASSERT_EQ(support::readBack(path(f.file), h, &got), "");
  EXPECT_EQ(h.loader, f.loader);
  ASSERT_EQ(h.width, 4);
  ASSERT_EQ(h.height, 3);
  ASSERT_EQ(h.bands, 3);
  EXPECT_EQ(h.bits, 8);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Rgb want = marksOfThePair(x, y, kMagenta);
      const int wanted[3] = {want.r, want.g, want.b};
      for (int b = 0; b < 3; ++b) {
        const int v = static_cast<int>(got.samples[(static_cast<size_t>(y) * 4 + x) * 3 + b]);
        EXPECT_LE(std::abs(v - wanted[b]), f.within)
            << "(" << x << ", " << y << ") channel " << b << ": " << v << ", not " << wanted[b];
      }
    }
  }
  std::vector<std::string> names = {"first.png", f.file, "second.png", "tmp"};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(listed(), names);
}

INSTANTIATE_TEST_SUITE_P(Names, MarksFormats,
                         testing::Values(MarksFormat{"Png", "marks.png", "pngload", 0},
                                         MarksFormat{"PngInCapitals", "MARKS.PNG", "pngload", 0},
                                         MarksFormat{"Webp", "marks.webp", "webpload", 0},
                                         MarksFormat{"WebpMixedCase", "m.WebP", "webpload", 0},
                                         MarksFormat{"Jpg", "marks.jpg", "jpegload", 24},
                                         MarksFormat{"Jpeg", "marks.JPEG", "jpegload", 24}),
                         [](const testing::TestParamInfo<MarksFormat>& info) {
                           return info.param.name;
                         });

// An older marks file is replaced whole; one named through a link is
// written where the link leads, the link kept.
TEST_F(Check, MarksReplaceAnOlderFileAndFollowALink) {
  writeMarksPair([&](const std::string& n, const Image& p) { write(n, p); });
  ASSERT_EQ(support::writeBytes(path("old.png"), std::string(100000, 'x')), "");
  ASSERT_TRUE(fs::create_directory(path("kept")));
  ASSERT_EQ(support::writeBytes(path("kept/real.png"), "older"), "");
  fs::create_symlink("kept/real.png", path("link.png"));
  for (const char* out : {"old.png", "link.png"}) {
    const Outcome o = run({"--check", "--marks", out, "first.png", "second.png"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.err, "");
  }
  for (const char* file : {"old.png", "kept/real.png"}) {
    ReadPng png;
    ASSERT_EQ(readPng(path(file), png), "") << file;
    EXPECT_EQ(png.width, 4);
    EXPECT_EQ(shown(at(png, 2, 1)), shown(kMagenta)) << file;
  }
  EXPECT_TRUE(fs::is_symlink(path("link.png")));
  EXPECT_EQ(listed(), (std::vector<std::string>{"first.png", "kept", "link.png", "old.png",
                                                "second.png", "tmp"}));
  std::vector<std::string> inKept;
  for (const auto& e : fs::directory_iterator(path("kept"))) inKept.push_back(e.path().filename());
  EXPECT_EQ(inKept, std::vector<std::string>{"real.png"});
}

// A pair that does not differ leaves a marks file there as it was.
TEST_F(Check, MarksOfAPairAlikeLeaveAnOlderFileAsItIs) {
  ASSERT_NO_FATAL_FAILURE(writeFixtures());
  ASSERT_EQ(support::writeBytes(path("old.png"), "older"), "");
  const Outcome o = run({"--check", "--marks", "old.png", "a.png", "same.png"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, kIdentical + "\n");
  EXPECT_EQ(support::readBytes(path("old.png")), "older");
}

// A marks file that would replace what it must not, or that cannot be
// written whole, is refused with one line naming it: no verdict, nothing
// written, nothing left behind.
struct MarksRefusal {
  const char* name;
  std::function<void(const std::string& folder)> prepare;  // the test's folder
  std::string out;
  std::string line;
  std::vector<std::string> shell;  // what starts the program, if not itself
};

void PrintTo(const MarksRefusal& r, std::ostream* os) { *os << r.name; }

class MarksRefused : public Check, public testing::WithParamInterface<MarksRefusal> {};

TEST_P(MarksRefused, LeaveNothingBehind) {
  const MarksRefusal& r = GetParam();
  // The same noise twice but for one pixel: its marks, nearly all ghost,
  // make a PNG of some size.
  const auto noise = [](bool changed) {
    unsigned seed = 7;
    return picture(300, 300, [&, changed](int x, int y) {
      seed = seed * 1103515245 + 12345;
      if (changed && x == 150 && y == 150) return support::kWhite;
      return Rgb{static_cast<int>(seed >> 24 & 255), static_cast<int>(seed >> 16 & 255),
                 static_cast<int>(seed >> 8 & 255)};
    });
  };
  ASSERT_NO_FATAL_FAILURE(write("first.png", noise(false)));
  ASSERT_NO_FATAL_FAILURE(write("second.png", noise(true)));
  if (r.prepare) r.prepare(dir_);
  const std::vector<std::string> before = listed();
  const std::string first = support::readBytes(path("first.png"));
  const std::string second = support::readBytes(path("second.png"));
  const Outcome o = run({"--check", "--marks", r.out, "first.png", "second.png"}, r.shell);
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, kMe + r.line + "\n");
  EXPECT_EQ(listed(), before);
  EXPECT_EQ(support::readBytes(path("first.png")), first);
  EXPECT_EQ(support::readBytes(path("second.png")), second);
  if (fs::is_directory(path("out"))) {
    EXPECT_TRUE(fs::is_empty(path("out")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MarksRefused,
    testing::Values(
        MarksRefusal{"ADirectory",
                     [](const std::string& d) { fs::create_directory(d + "/out"); },
                     "out",
                     "\"out\" is a directory, not a file for the marks",
                     {}},
        MarksRefusal{"TheFirstThroughALink",
                     [](const std::string& d) { fs::create_symlink("first.png", d + "/l.png"); },
                     "l.png",
                     "\"l.png\" is the picture \"first.png\": the marks would replace it",
                     {}},
        MarksRefusal{
            "TheSecondByAnotherName",
            [](const std::string& d) { fs::create_hard_link(d + "/second.png", d + "/h.png"); },
            "h.png",
            "\"h.png\" is the picture \"second.png\": the marks would replace it",
            {}},
        MarksRefusal{"ADevice",
                     {},
                     "/dev/null",
                     "\"/dev/null\" is not a regular file: the marks would replace it",
                     {}},
        MarksRefusal{"AFormatNotWritten",
                     {},
                     "m.gif",
                     "\"m.gif\" names no format the marks are written in (.png, .webp, .jpg or "
                     ".jpeg)",
                     {}},
        // The dot is the folder's: the file's name has no extension.
        MarksRefusal{"NoExtension",
                     [](const std::string& d) { fs::create_directory(d + "/marks.png.d"); },
                     "marks.png.d/marks",
                     "\"marks.png.d/marks\" names no format the marks are written in (.png, "
                     ".webp, .jpg or .jpeg)",
                     {}},
        MarksRefusal{"InNoFolder",
                     {},
                     "nowhere/m.png",
                     "cannot write the marks to \"nowhere/m.png\": No such file or directory",
                     {}},
        // A file size limit stands for a full disk: writes fail half way.
        MarksRefusal{"CutShortAsItIsWritten",
                     {},
                     "m.png",
                     "cannot write the marks to \"m.png\": File too large",
                     {"/bin/sh", "-c", "ulimit -f 16 && trap '' XFSZ && exec \"$@\"", "sh"}}),
    [](const testing::TestParamInfo<MarksRefusal>& info) { return info.param.name; });

// Sends SIGTERM once `there` holds (or the program has ended), and checks
// that the program ended by it.
void terminateOnceThere(support::Program& program, const std::function<bool()>& there) {
  EXPECT_TRUE(
      support::eventually([&] { return there() || !program.running(); }, kStartup, support::Ms(1)));
  kill(program.pid(), SIGTERM);
  int status = 0;
  ASSERT_TRUE(program.waitExit(status, kDeadline));
  ASSERT_TRUE(WIFSIGNALED(status)) << "ended first, with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// A signal that comes while the marks are written ends the program by
// that signal, the new file and the private folder removed.
TEST_F(Check, ASignalMeanwhileLeavesNothingBehind) {
  std::string error;
  const std::string big = support::cachedBesideTheTests(
      "check-3000x2000.png",
      [](const std::string& f) { return support::writePng(f, support::pattern(3000, 2000, 1)); },
      error);
  ASSERT_NE(big, "") << error;
  fs::create_symlink(big, path("big.png"));
  const std::vector<std::string> before = listed();
  support::Program program;
  ASSERT_TRUE(program.start({bin_, "--check", "--marks", "m.png", "big.png", "/dev/null"}, dir_,
                            {"TMPDIR=" + path("tmp"), "DISPLAY="}));
  // The new file is there before the pictures are read.
  ASSERT_NO_FATAL_FAILURE(terminateOnceThere(program, [&] { return listed() != before; }));
  EXPECT_EQ(program.outText(), "");
  EXPECT_EQ(program.errText(), "");
  EXPECT_EQ(listed(), before);
}

// A signal during a folder run, while marks are written, ends it by that
// signal: no part file is left among the marks, nothing in TMPDIR.
TEST_F(Check, ASignalDuringAFolderRunLeavesNoPartBehind) {
  std::string error;
  std::string big[2];
  for (int n = 0; n < 2; ++n) {
    big[n] = support::cachedBesideTheTests(
        "check-3000x2000-" + std::to_string(n + 1) + ".png",
        [n](const std::string& f) {
          return support::writePng(f, support::pattern(3000, 2000, n + 1));
        },
        error);
    ASSERT_NE(big[n], "") << error;
  }
  for (int n = 0; n < 2; ++n) {
    fs::create_directories(path(n == 0 ? "one" : "two"));
    for (int k = 0; k < 8; ++k) {
      fs::copy_file(big[n], path((n == 0 ? "one/p" : "two/p") + std::to_string(k) + ".png"));
    }
  }
  support::Program program;
  ASSERT_TRUE(program.start({bin_, "--check", "--report", "out", "one", "two"}, dir_,
                            {"TMPDIR=" + path("tmp"), "DISPLAY="}));
  const auto partIn = [&] {
    if (!fs::is_directory(path("out"))) return false;
    for (const auto& e : fs::directory_iterator(path("out"))) {
      if (e.path().filename().string()[0] == '.') return true;
    }
    return false;
  };
  // Killed while a marks file is being written.
  ASSERT_NO_FATAL_FAILURE(terminateOnceThere(program, partIn));
  EXPECT_EQ(program.errText(), "");
  EXPECT_FALSE(partIn());
  EXPECT_FALSE(fs::exists(path("out/index.html")));
}

// ---------------------------------------------------------------- /dev/null in the window

struct NoneSide {
  const char* name;
  int which;  // the side that is /dev/null
};

void PrintTo(const NoneSide& n, std::ostream* os) { *os << n.name; }

class NoPicture : public testing::TestWithParam<NoneSide> {
 protected:
  void SetUp() override {
    ASSERT_EQ(harness_.setUp(), "");
    ASSERT_TRUE(fs::create_directory(harness_.path("tmp")));
  }
  void TearDown() override {
    support::expectCleanEnd(program_, harness_.screen, title_, harness_.path("tmp"));
  }

  support::Harness harness_;
  support::Program program_;
  std::string title_;
};

// The side with no picture is white at the other's size, named "(none)":
// the fade shows it at one end of the slider (Tab flips to the second).
PIXEL_TEST_P(NoPicture, IsWhiteAtTheOthersSizeAndNamedNone) {
  const NoneSide& side = GetParam();
  const int width = 64, height = 48;
  ASSERT_EQ(support::writePng(harness_.path("p.png"), support::pattern(width, height, 3)), "");
  std::vector<std::string> args = {harness_.bin, "p.png", "p.png"};
  args[1 + side.which] = "/dev/null";
  const std::string names[2] = {side.which == 0 ? "(none)" : "p.png",
                                side.which == 1 ? "(none)" : "p.png"};
  title_ = names[0] + " \xC2\xB7 " + names[1] + " \xE2\x80\x94 Fadewell";
  ASSERT_EQ(support::launch(program_, harness_.screen, args, harness_.dir,
                            {"TMPDIR=" + harness_.path("tmp")}, title_.c_str()),
            "");
  ASSERT_TRUE(program_.waitOutCount(1, kStartup)) << program_.errText();
  EXPECT_EQ(program_.out()[0].text, "zoom 1");
  if (side.which == 1) {
    harness_.screen.move(5, 30);
    ASSERT_TRUE(harness_.screen.typeKey(XK_Tab));
    ASSERT_TRUE(program_.waitOut(
        [](const std::vector<support::Line>& lines) {
          return std::any_of(lines.begin(), lines.end(),
                             [](const support::Line& l) { return l.text == "flip second"; });
        },
        kDeadline))
        << program_.outText();
  }
  // The canvas, 64 × 48 at 100 %, centred in the 160-pixel-wide area
  // below the 20-pixel strip: white all over, grey beside it.
  const int left = (160 - width) / 2, top = 20;
  std::string why;
  EXPECT_TRUE(support::eventually(
      [&] {
        xwin::Pixels px;
        if (!harness_.screen.grab(px)) {
          why = "cannot read the window";
          return false;
        }
        for (int y = top; y < top + height; ++y) {
          for (int x = left - 1; x <= left + width; ++x) {
            const unsigned char* p = px.at(x, y);
            const int want = x < left || x == left + width ? 0x40 : 255;
            if (p[0] != want || p[1] != want || p[2] != want) {
              why = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                    std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
              return false;
            }
          }
        }
        return true;
      },
      kDeadline, support::Ms(50)))
      << why;
  EXPECT_EQ(program_.errText(), "");
}

INSTANTIATE_TEST_SUITE_P(Sides, NoPicture,
                         testing::Values(NoneSide{"First", 0}, NoneSide{"Second", 1}),
                         [](const testing::TestParamInfo<NoneSide>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------- two folders

// What a folder case lays out in the test's folder, by path: "a" is
// fourByThree, "b" oneChanged, "c" twoChanged, "s" twoByOne, "w"
// twoByOneFramed, "dir" a folder, "->TARGET" a link, anything else the
// file's bytes.
struct Laid {
  std::string path;
  std::string what;
};

struct FolderCase {
  const char* name;
  std::vector<Laid> files;
  std::vector<std::string> args;  // after --check
  int status;
  std::string out;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

struct Kind {
  const char* name;
  int width, height;
  Rgb (*at)(int, int);
};

const Kind* kindOf(const std::string& what) {
  static const Kind kKinds[] = {{"a", 4, 3, fourByThree},
                                {"b", 4, 3, oneChanged},
                                {"c", 4, 3, twoChanged},
                                {"s", 2, 1, twoByOne},
                                {"w", 4, 3, twoByOneFramed}};
  for (const Kind& k : kKinds) {
    if (what == k.name) return &k;
  }
  return nullptr;
}

class Folders : public Check, public testing::WithParamInterface<FolderCase> {
 public:
  void layOut(const std::vector<Laid>& files) {
    for (const Laid& f : files) {
      fs::create_directories(fs::path(path(f.path)).parent_path());
      if (f.what.rfind("->", 0) == 0) {
        fs::create_symlink(f.what.substr(2), path(f.path));
      } else if (f.what == "dir") {
        fs::create_directories(path(f.path));
      } else if (const Kind* k = kindOf(f.what)) {
        ASSERT_NO_FATAL_FAILURE(write(f.path, picture(k->width, k->height, k->at)));
      } else {
        ASSERT_EQ(support::writeBytes(path(f.path), f.what), "") << f.path;
      }
    }
  }
};

const std::string kJunk = "no picture at all";
const std::string kNoPictureRead =
    " is no picture Fadewell reads (it reads JPEG, PNG, GIF, WebP, TIFF, HEIF/AVIF and PNM)";

// Pairs by path, in byte order, each with its line; the totals last.
TEST_P(Folders, PairByPathAndTellEach) {
  const FolderCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(layOut(c.files));
  std::vector<std::string> args = {"--check"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome o = run(args);
  EXPECT_EQ(o.status, c.status) << o.err;
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Trees, Folders,
    testing::Values(
        FolderCase{"AllAlike",
                   {{"one/x.png", "a"}, {"two/x.png", "a"}},
                   {"one", "two"},
                   0,
                   "x.png: identical\n"
                   "pairs 1, identical 1, differing 0, only in one folder 0, failed 0\n"},
        FolderCase{"Nested",
                   {{"one/x.png", "a"},
                    {"two/x.png", "a"},
                    {"one/sub/deep/y.png", "a"},
                    {"two/sub/deep/y.png", "b"},
                    {"one/notes.txt", "words"},
                    {"two/y.png.txt", "words"}},
                   {"one", "two"},
                   1,
                   "sub/deep/y.png: " + kOneAt0 + "\nx.png: identical\n" +
                       "pairs 2, identical 1, differing 1, only in one folder 0, failed 0\n"},
        // Byte order: capitals before small letters, '/' (47) after '.'.
        FolderCase{"InByteOrder",
                   {{"one/b.png", "a"},
                    {"two/b.png", "a"},
                    {"one/B.PNG", "a"},
                    {"two/B.PNG", "a"},
                    {"one/b/a.png", "a"},
                    {"two/b/a.png", "a"},
                    {"one/b.Png", "a"},
                    {"two/b.Png", "a"}},
                   {"one", "two"},
                   0,
                   "B.PNG: identical\nb.Png: identical\nb.png: identical\nb/a.png: identical\n"
                   "pairs 4, identical 4, differing 0, only in one folder 0, failed 0\n"},
        FolderCase{"AtTheThreshold",
                   {{"one/x.png", "a"}, {"two/x.png", "b"}},
                   {"--threshold", "40", "one", "two"},
                   0,
                   "x.png: " + kOneAt40 +
                       "\npairs 1, identical 1, differing 0, only in one folder 0, failed 0\n"},
        // With a tolerance each pair is judged by it, and the totals say
        // how many are over it: 1 of 12 pixels is 8.33 %, 2 are 16.7 %.
        FolderCase{"WithinACount",
                   {{"one/x.png", "a"}, {"two/x.png", "b"}},
                   {"--max-differences", "1", "one", "two"},
                   0,
                   "x.png: " + kOneAt0 +
                       "\npairs 1, identical 0, differing 1, only in one folder 0, failed 0, "
                       "over the tolerance 0\n"},
        FolderCase{"OverACount",
                   {{"one/x.png", "a"}, {"two/x.png", "b"}, {"one/y.png", "a"}, {"two/y.png", "c"}},
                   {"--max-differences", "1", "one", "two"},
                   1,
                   "x.png: " + kOneAt0 + "\ny.png: " + kTwoAt0 +
                       "\npairs 2, identical 0, differing 2, only in one folder 0, failed 0, "
                       "over the tolerance 1\n"},
        FolderCase{
            "WithinAShare",
            {{"one/x.png", "a"}, {"two/x.png", "b"}, {"one/z.png", "a"}, {"two/z.png", "a"}},
            {"--max-differences", "8.34%", "one", "two"},
            0,
            "x.png: " + kOneAt0 +
                "\nz.png: identical\npairs 2, identical 1, differing 1, only in one folder 0, "
                "failed 0, over the tolerance 0\n"},
        FolderCase{"OverAShare",
                   {{"one/x.png", "a"}, {"two/x.png", "b"}},
                   {"--max-differences", "8.33%", "one", "two"},
                   1,
                   "x.png: " + kOneAt0 +
                       "\npairs 1, identical 0, differing 1, only in one folder 0, failed 0, "
                       "over the tolerance 1\n"},
        FolderCase{"OnlyInOneWithinTheTolerance",
                   {{"one/x.png", "a"}, {"two/x.png", "b"}, {"two/y.png", "a"}},
                   {"--max-differences", "1", "one", "two"},
                   1,
                   "x.png: " + kOneAt0 +
                       "\ny.png: only in two\npairs 1, identical 0, differing 1, only in one "
                       "folder 1, failed 0, over the tolerance 0\n"},
        // Pictures of two sizes differ, and are over any tolerance, even
        // where every pixel of the canvas is alike.
        FolderCase{"OfTwoSizes",
                   {{"one/x.png", "w"}, {"two/x.png", "s"}},
                   {"one", "two"},
                   1,
                   "x.png: " + kLarger + "x.png: " + kIdentical +
                       "\npairs 1, identical 0, differing 1, only in one folder 0, failed 0\n"},
        FolderCase{"OfTwoSizesOverTheTolerance",
                   {{"one/x.png", "w"}, {"two/x.png", "s"}},
                   {"--max-differences", "100%", "one", "two"},
                   1,
                   "x.png: " + kLarger + "x.png: " + kIdentical +
                       "\npairs 1, identical 0, differing 1, only in one folder 0, failed 0, "
                       "over the tolerance 1\n"},
        FolderCase{"OnlyInTheFirst",
                   {{"one/x.png", "a"}, {"two/x.png", "a"}, {"one/sub/z.png", "a"}},
                   {"one", "./two"},
                   1,
                   "sub/z.png: only in one\nx.png: identical\n"
                   "pairs 1, identical 1, differing 0, only in one folder 1, failed 0\n"},
        FolderCase{"OnlyInTheSecond",
                   {{"one/x.png", "a"}, {"two/x.png", "a"}, {"two/a.png", "b"}},
                   {"one", "two/"},
                   1,
                   "a.png: only in two/\nx.png: identical\n"
                   "pairs 1, identical 1, differing 0, only in one folder 1, failed 0\n"},
        FolderCase{"AFailingFileAmongGoodOnes",
                   {{"one/a.png", "a"},
                    {"two/a.png", "b"},
                    {"one/m.png", "a"},
                    {"two/m.png", kJunk},
                    {"one/z.png", "a"},
                    {"two/z.png", "a"}},
                   {"one", "two/"},
                   2,
                   "a.png: " + kOneAt0 + "\nm.png: \"two/m.png\"" + kNoPictureRead +
                       "\nz.png: identical\n"
                       "pairs 3, identical 1, differing 1, only in one folder 0, failed 1\n"},
        // A link within the folder is its picture; one out of it is
        // refused, even to a picture alike; a link to a folder is passed
        // over (its pictures are there by their own path).
        FolderCase{"Links",
                   {{"one/x.png", "a"},
                    {"two/x.png", "a"},
                    {"one/in.png", "->x.png"},
                    {"two/in.png", "a"},
                    {"outside.png", "a"},
                    {"one/out.png", "->../outside.png"},
                    {"two/out.png", "a"},
                    {"one/sub/y.png", "a"},
                    {"one/again.png", "->sub"},
                    {"one/loop", "->."},
                    {"two/sub/y.png", "a"}},
                   {"one", "two"},
                   2,
                   "in.png: identical\n"
                   "out.png: \"one/out.png\" is a link that leads out of its folder\n"
                   "sub/y.png: identical\nx.png: identical\n"
                   "pairs 4, identical 3, differing 0, only in one folder 0, failed 1\n"},
        FolderCase{"Empty",
                   {{"one", "dir"}, {"two/notes.txt", "words"}},
                   {"one", "two"},
                   0,
                   "pairs 0, identical 0, differing 0, only in one folder 0, failed 0\n"}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// A folder within that cannot be read fails as a pair; one named cannot
// be compared at all. (Root reads every folder: it runs the program
// without the powers that let it.)
TEST_F(Check, AnUnreadableFolderFails) {
  fs::create_directories(path("one/locked"));
  fs::create_directories(path("two/locked"));
  ASSERT_NO_FATAL_FAILURE(write("one/locked/x.png", picture(4, 3, fourByThree)));
  ASSERT_NO_FATAL_FAILURE(write("two/locked/x.png", picture(4, 3, fourByThree)));
  ASSERT_NO_FATAL_FAILURE(write("one/x.png", picture(4, 3, fourByThree)));
  ASSERT_NO_FATAL_FAILURE(write("two/x.png", picture(4, 3, fourByThree)));
  fs::permissions(path("one/locked"), fs::perms::none);
  std::vector<std::string> as;
  if (access(path("one/locked").c_str(), R_OK) == 0) {
    as = {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
  }
  Outcome o = run({"--check", "one", "two"}, as);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out,
            "locked/: cannot read the folder \"one/locked\": Permission denied\n"
            "locked/x.png: only in two\nx.png: identical\n"
            "pairs 2, identical 1, differing 0, only in one folder 1, failed 1\n");
  fs::permissions(path("one"), fs::perms::none);
  o = run({"--check", "one", "two"}, as);
  fs::permissions(path("one"), fs::perms::owner_all);
  fs::permissions(path("one/locked"), fs::perms::owner_all);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, kMe + "cannot read the folder \"one\": Permission denied\n");
}

// The marks of each pair that differs, and only those, at its path with
// .png added below the marks' folder, which is made with its folders.
TEST_F(Check, FolderMarksOnlyForPairsThatDiffer) {
  for (const char* side : {"one", "two"}) {
    const std::string s = side;
    fs::create_directories(path(s + "/sub/deep"));
    ASSERT_NO_FATAL_FAILURE(write(s + "/x.png", picture(4, 3, fourByThree)));
    ASSERT_NO_FATAL_FAILURE(
        write(s + "/sub/deep/y.png", picture(4, 3, s == "one" ? fourByThree : oneChanged)));
  }
  ASSERT_NO_FATAL_FAILURE(write("one/gone.png", picture(4, 3, fourByThree)));
  // Of two sizes, its pixels all alike: it differs all the same.
  ASSERT_NO_FATAL_FAILURE(write("one/size.png", picture(4, 3, twoByOneFramed)));
  ASSERT_NO_FATAL_FAILURE(write("two/size.png", picture(2, 1, twoByOne)));
  const Outcome o = run({"--check", "--marks", "out/marks", "one", "two"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err, "");
  std::vector<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(path("out"))) {
    written.push_back(fs::relative(e.path(), path("out")));
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"marks", "marks/size.png.png", "marks/sub",
                                               "marks/sub/deep", "marks/sub/deep/y.png.png"}));
  ReadPng png;
  ASSERT_EQ(readPng(path("out/marks/sub/deep/y.png.png"), png), "");
  EXPECT_EQ(shown(at(png, 2, 1)), shown(kMagenta));
}

// Nothing is written outside the marks' folder: a link within it to a
// folder or a file elsewhere is never followed (the pair fails, or the
// link itself is replaced), and a marks folder inside a folder of pictures
// is refused.
TEST_F(Check, FolderMarksStayInTheirFolder) {
  for (const char* side : {"one", "two"}) {
    const std::string s = side;
    for (const char* name : {"x.png", "sub/y.png"}) {
      fs::create_directories(fs::path(path(s + "/" + name)).parent_path());
      ASSERT_NO_FATAL_FAILURE(
          write(s + "/" + name, picture(4, 3, s == "one" ? fourByThree : oneChanged)));
    }
  }
  fs::create_directories(path("elsewhere"));
  ASSERT_EQ(support::writeBytes(path("victim.png"), "kept"), "");
  fs::create_directories(path("out"));
  fs::create_symlink("../elsewhere", path("out/sub"));
  fs::create_symlink("../victim.png", path("out/x.png.png"));
  const Outcome o = run({"--check", "--marks", "out", "one", "two"});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_EQ(o.out,
            "sub/y.png: cannot make the folder \"out/sub\": Not a directory\nx.png: " + kOneAt0 +
                "\npairs 2, identical 0, differing 1, only in one folder 0, failed 1\n");
  EXPECT_TRUE(fs::is_empty(path("elsewhere")));
  EXPECT_EQ(support::readBytes(path("victim.png")), "kept");
  EXPECT_FALSE(fs::is_symlink(path("out/x.png.png")));
  ReadPng png;
  EXPECT_EQ(readPng(path("out/x.png.png"), png), "");

  for (const char* inside : {"one/out", "two/../one", "one"}) {
    const Outcome refused = run({"--check", "--report", inside, "one", "two"});
    EXPECT_EQ(refused.status, 2) << inside;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, kMe + "\"" + inside +
                               "\" is inside the folder \"one\": its marks would be compared "
                               "with the pictures\n");
  }
  EXPECT_FALSE(fs::exists(path("one/out")));
}

// ---------------------------------------------------------------- JSON

// Each line of `text` read by Python's json module, which takes no NaN or
// Infinity here, and written again as canonical JSON (keys sorted, ASCII
// only): a line each, or the parser's complaint.
std::string parsedJson(const std::string& folder, const std::string& text) {
  const std::string file = folder + "/parsed.json";
  if (support::writeBytes(file, text) != "") return "cannot write " + file;
  support::Program python;
  const char* script =
      "import json, sys\n"
      "def refuse(c): raise ValueError('not JSON: ' + c)\n"
      "for line in open(sys.argv[1], 'rb').read().decode('utf-8').split('\\n')[:-1]:\n"
      "    o = json.loads(line, parse_constant=refuse)\n"
      "    print(json.dumps(o, sort_keys=True, ensure_ascii=True))\n";
  if (!python.start({"python3", "-c", script, file}, folder, {})) return "cannot start python3";
  int status = 0;
  if (!python.waitExit(status, kStartup)) {
    python.stop();
    return "python3 kept running";
  }
  fs::remove(file);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "refused: " + python.errText();
  return python.outText();
}

TEST_F(Check, JsonOfOnePairHasEveryNumber) {
  ASSERT_NO_FATAL_FAILURE(writeFixtures());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string parsed;
  };
  const Case cases[] = {
      {{"--check", "--json", "a.png", "b.png"},
       1,
       "{\"antialiasing\": false, \"at\": [2, 1], \"differing\": 1, \"first\": \"a.png\", "
       "\"ignored\": 0, \"largest\": 40, \"mean\": 1.111111, \"pixels\": 12, \"psnr\": 31.65, "
       "\"second\": \"b.png\", \"share\": 8.33333, \"sizes\": [[4, 3], [4, 3]], \"spots\": [[2, "
       "1]], \"status\": 1, \"threshold\": 0, \"within\": [2, 1, 2, 1]}\n"},
      {{"--check", "--json", "--threshold", "40", "a.png", "b.png"},
       0,
       "{\"antialiasing\": false, \"at\": [2, 1], \"differing\": 0, \"first\": \"a.png\", "
       "\"ignored\": 0, \"largest\": 40, \"mean\": 1.111111, \"pixels\": 12, \"psnr\": 31.65, "
       "\"second\": \"b.png\", \"share\": 0, \"sizes\": [[4, 3], [4, 3]], \"spots\": [], "
       "\"status\": 0, \"threshold\": 40, \"within\": null}\n"},
      {{"--check", "--json", "a.png", "same.png"},
       0,
       "{\"antialiasing\": false, \"at\": null, \"differing\": 0, \"first\": \"a.png\", "
       "\"ignored\": 0, \"largest\": 0, \"mean\": 0.0, \"pixels\": 12, \"psnr\": null, "
       "\"second\": \"same.png\", \"share\": 0, \"sizes\": [[4, 3], [4, 3]], \"spots\": [], "
       "\"status\": 0, \"threshold\": 0, \"within\": null}\n"},
      {{"--check", "--json", "small.png", "/dev/null"},
       1,
       "{\"antialiasing\": false, \"at\": [0, 0], \"differing\": 2, \"first\": \"small.png\", "
       "\"ignored\": 0, \"largest\": 155, \"mean\": 128.166667, \"pixels\": 2, \"psnr\": 5.88, "
       "\"second\": \"/dev/null\", \"share\": 100, \"sizes\": [[2, 1], [0, 0]], \"spots\": [[0, "
       "0]], \"status\": 1, \"threshold\": 0, \"within\": [0, 0, 1, 0]}\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(parsedJson(dir_, o.out), c.parsed) << o.out;
  }
  // A picture that cannot be read: the object says why, and so does the
  // usual line.
  ASSERT_EQ(support::writeBytes(path("junk.png"), kJunk), "");
  const Outcome o = run({"--check", "--json", "a.png", "junk.png"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, kMe + "\"junk.png\"" + kNoPictureRead + "\n");
  EXPECT_EQ(parsedJson(dir_, o.out),
            "{\"antialiasing\": null, \"at\": null, \"differing\": null, \"error\": "
            "\"\\\"junk.png\\\"" +
                kNoPictureRead +
                "\", \"first\": \"a.png\", \"ignored\": null, \"largest\": null, \"mean\": null, "
                "\"pixels\": null, \"psnr\": null, \"second\": \"junk.png\", \"share\": null, "
                "\"sizes\": null, \"spots\": null, \"status\": 2, \"threshold\": 0, \"within\": "
                "null}\n");
}

// Each line of `text`, without its newline.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Any file name makes strict JSON: control characters escaped, quotes and
// backslashes too, bytes that are not UTF-8 as U+FFFD.
TEST_F(Check, JsonOfFoldersTakesAnyName) {
  const std::string names[] = {
      "tab\there.png",    "line\nbreak.png", "bell\x07.png",
      "q\"uote.png",      "back\\slash.png", "bad\xff\xfe.png",
      "half\xe2\x82.png", "caf\xc3\xa9.png", "<img src=x onerror=alert(1)>.png"};
  fs::create_directories(path("one"));
  fs::create_directories(path("two"));
  for (const std::string& n : names) {
    ASSERT_NO_FATAL_FAILURE(write("one/" + n, picture(4, 3, fourByThree)));
    ASSERT_NO_FATAL_FAILURE(write("two/" + n, picture(4, 3, oneChanged)));
  }
  ASSERT_NO_FATAL_FAILURE(write("one/only.png", picture(4, 3, fourByThree)));
  ASSERT_EQ(support::writeBytes(path("two/junk.png"), kJunk), "");
  ASSERT_EQ(support::writeBytes(path("one/junk.png"), kJunk), "");
  const Outcome o = run({"--check", "--json", "one", "two"});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_EQ(o.err, "");
  const std::string parsed = parsedJson(dir_, o.out);
  // The paths and statuses, in byte order of the names.
  const std::vector<std::string> lines = linesOf(parsed);
  ASSERT_EQ(lines.size(), 12u) << parsed;
  const std::string expected[] = {"\"path\": \"<img src=x onerror=alert(1)>.png\"",
                                  "\"path\": \"back\\\\slash.png\"",
                                  "\"path\": \"bad\\ufffd\\ufffd.png\"",
                                  "\"path\": \"bell\\u0007.png\"",
                                  "\"path\": \"caf\\u00e9.png\"",
                                  "\"path\": \"half\\ufffd\\ufffd.png\"",
                                  "\"path\": \"junk.png\"",
                                  "\"path\": \"line\\nbreak.png\"",
                                  "\"path\": \"only.png\"",
                                  "\"path\": \"q\\\"uote.png\"",
                                  "\"path\": \"tab\\there.png\""};
  // Objects sort their keys: "path" follows "only_in" or "mean".
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
  }
  EXPECT_NE(lines[6].find("\"status\": 2"), std::string::npos) << lines[6];
  EXPECT_NE(
      lines[8].find("\"only_in\": 1, \"path\": \"only.png\", \"second\": null, \"status\": 1"),
      std::string::npos)
      << lines[8];
  EXPECT_NE(lines[1].find("\"differing\": 1"), std::string::npos) << lines[1];
  EXPECT_EQ(
      lines[11],
      "{\"differing\": 9, \"failed\": 1, \"identical\": 0, \"only_in_one\": 1, \"pairs\": 10}");
}

// With a tolerance, each pair's status is its own verdict and the totals
// count the pairs over it.
TEST_F(Check, JsonOfFoldersCountsThoseOverTheTolerance) {
  for (const char* side : {"one", "two"}) {
    const std::string s = side;
    fs::create_directories(path(s));
    ASSERT_NO_FATAL_FAILURE(
        write(s + "/x.png", picture(4, 3, s == "one" ? fourByThree : oneChanged)));
    ASSERT_NO_FATAL_FAILURE(
        write(s + "/y.png", picture(4, 3, s == "one" ? fourByThree : twoChanged)));
  }
  const Outcome o = run({"--check", "--json", "--max-differences", "1", "one", "two"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err, "");
  const std::string parsed = parsedJson(dir_, o.out);
  const std::vector<std::string> lines = linesOf(parsed);
  ASSERT_EQ(lines.size(), 3u) << parsed;
  EXPECT_NE(lines[0].find("\"status\": 0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"status\": 1"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2],
            "{\"differing\": 2, \"failed\": 0, \"identical\": 0, \"only_in_one\": 0, "
            "\"over_tolerance\": 1, \"pairs\": 2}");
}

}  // namespace

int main(int argc, char** argv) {
  support::initTests(&argc, argv);
  return RUN_ALL_TESTS();
}
