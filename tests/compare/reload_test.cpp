// fadewell-compare reads a picture again when its file changes, or when
// the user presses r, and goes on showing the old one while it reads: the
// real program on real files, changed as editors and tools change them
// (rewritten in place, replaced by a rename, cut short, removed), its
// window read back pixel by pixel.

#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bar.h"
#include "tests/support/black_png.h"
#include "tests/support/pictures.h"
#include "tests/support/pixel_cases.h"
#include "tests/support/program.h"
#include "tests/support/trace.h"

namespace {

namespace fs = std::filesystem;
using support::Image;
using support::kDeadline;
using support::kStartup;
using support::Line;
using support::Rgb;
using support::zoomLine;
using Lines = std::vector<std::string>;

constexpr int kStrip = 20;
constexpr int kSliderY = 10;
const std::string kMe = "fadewell-compare: ";
const std::string kDash = " \xE2\x80\x94 ";

// A canvas of 40 × 30 pixels, 1200 in all.
constexpr int kW = 40, kH = 30;
const std::string kIdentical = "differences 0 of 1200 pixels, identical";

Image plain(int width, int height, Rgb c) {
  return support::generated(width, height, 3, 8, [c](int, int, int band) {
    return static_cast<unsigned>(band == 0 ? c.r : band == 1 ? c.g : c.b);
  });
}

// How a new version of a file comes: written at once, moved over the old,
// or written in two parts 100 ms apart (a writer that pauses, well within
// the program's 300 ms of quiet).
enum class Save { kInPlace, kRename, kInTwoParts };
constexpr support::Ms kPause{100}, kQuiet{300};

class Reload : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(harness_.setUp(), "");
    ASSERT_TRUE(fs::create_directory(path("tmp")));
  }

  void TearDown() override { support::expectCleanEnd(program_, screen_, title_, path("tmp")); }

  std::string path(const std::string& name) const { return harness_.path(name); }

  void save(const std::string& name, const Image& p, Save how = Save::kInPlace) {
    if (how == Save::kInPlace) {
      ASSERT_EQ(support::writePng(path(name), p), "");
      return;
    }
    ASSERT_EQ(support::writePng(path(name + ".new"), p), "");
    if (how == Save::kRename) {
      fs::rename(path(name + ".new"), path(name));
      return;
    }
    const std::string bytes = support::readBytes(path(name + ".new"));
    fs::remove(path(name + ".new"));
    const size_t half = bytes.size() / 2;
    const auto start = support::Clock::now();
    const int fd = ::open(path(name).c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << path(name);
    const bool first = write(fd, bytes.data(), half) == static_cast<ssize_t>(half);
    std::this_thread::sleep_for(kPause);
    const bool rest = write(fd, bytes.data() + half, bytes.size() - half) ==
                      static_cast<ssize_t>(bytes.size() - half);
    close(fd);
    ASSERT_TRUE(first && rest) << "cannot write " << path(name);
    // The writer's own timing, not the program's: only a writer held up
    // for the whole quiet time lets the half file be read.
    const auto took = support::Clock::now() - start;
    if (took >= kQuiet) {
      GTEST_SKIP() << "the writer took " << std::chrono::duration_cast<support::Ms>(took).count()
                   << " ms over its two parts, past the program's quiet time";
    }
  }

  // The failure cases' start: first.png and second.png, every pixel of
  // them different, in a window wide enough for an error line in the bar
  // (the canvas from x = 300); `quiet` is its bar meanwhile.
  void openForALine(const Image& first, const Image& second, std::string& quiet) {
    ASSERT_NO_FATAL_FAILURE(save("first.png", first));
    ASSERT_NO_FATAL_FAILURE(save("second.png", second));
    ASSERT_NO_FATAL_FAILURE(open("first.png", "second.png", {"-geometry", "640x70"}));
    quiet = "fade 0 %    1,200 differ (100 %)  zoom 100 %  ";
    expectBar(quiet);
  }

  // Starts the program on `first` and `second` (names in its folder,
  // /dev/null, or - for standard input) with `options` after them, through
  // `shell` (which runs "$@") if any, and waits for its first frame, which
  // traces the zoom and the differences.
  void open(const std::string& first, const std::string& second, const Lines& options = {},
            const Lines& shell = {}) {
    auto shown = [](const std::string& n) {
      return n == "/dev/null" ? "(none)" : n == "-" ? "standard input" : n;
    };
    title_ = shown(first) + " \xC2\xB7 " + shown(second) + kDash + "Fadewell";
    Lines args = shell;
    for (const std::string& a : {harness_.bin, first, second}) args.push_back(a);
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(support::launch(program_, screen_, args, harness_.dir, {"TMPDIR=" + path("tmp")},
                              title_.c_str()),
              "");
    ASSERT_TRUE(program_.waitOut(
        [](const std::vector<Line>& l) {
          return std::any_of(l.begin(), l.end(),
                             [](const Line& x) { return x.text.rfind("differences ", 0) == 0; });
        },
        kStartup))
        << program_.outText() << program_.errText();
    // Over the window, beside the slider: its keys reach it, and no
    // readout shows.
    screen_.move(2, kSliderY);
  }

  size_t mark() const { return program_.out().size(); }

  // Waits for `text` among the first `within` lines from `from` on: "",
  // else why not.
  std::string waitLine(const std::string& text, size_t from, size_t within = SIZE_MAX) const {
    return support::awaitLine(program_, from, text, within);
  }

  Lines since(size_t from) const { return support::since(program_, from); }

  // Once `last` has come after `from` (among the first `within` lines), a
  // mode round trip (fade by way of swipe) whose two lines are known:
  // every line from `from` on up to them.
  Lines throughSentinel(size_t from, const std::string& last, size_t within = SIZE_MAX) {
    if (!last.empty()) {
      EXPECT_EQ(waitLine(last, from, within), "") << all();
    }
    return afterSentinel(from);
  }

  // Expects exactly `want` from `from` on, up to the sentinel's lines:
  // fails at once when another line comes in the place of one of them.
  void expectThroughSentinel(size_t from, const Lines& want) {
    ASSERT_EQ(support::awaitLines(program_, from, want), "") << all();
    EXPECT_EQ(afterSentinel(from), want);
  }

  // Sends the sentinel, each key's line to come next; a fatal failure when
  // another comes.
  void sendSentinel() {
    for (const auto& [sym, line] : {std::pair{XK_s, "mode swipe"}, std::pair{XK_f, "mode fade"}}) {
      const size_t n = mark();
      ASSERT_TRUE(screen_.tapKey(sym));
      ASSERT_EQ(support::awaitLines(program_, n, {line}), "") << "the sentinel";
    }
  }

  // Sends the sentinel and returns the lines from `from` on before its.
  Lines afterSentinel(size_t from) {
    sendSentinel();
    Lines got = since(from);
    if (got.size() >= 2) got.resize(got.size() - 2);
    return got;
  }

  std::string all() const { return program_.outText() + program_.errText(); }

  // "" once the area's block of `width` × `height` from area pixel (left,
  // top) shows want(x, y) at each of its pixels (x, y), else the first
  // difference.
  std::string shown(int left, int top, int width, int height,
                    const std::function<Rgb(int x, int y)>& want) {
    xwin::Pixels px;
    if (!screen_.grab(px)) return "cannot read the window";
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb w = want(x, y);
        const unsigned char* got = px.at(left + x, kStrip + top + y);
        if (got[0] != w.r || got[1] != w.g || got[2] != w.b) {
          return "area (" + std::to_string(left + x) + ", " + std::to_string(top + y) + ") shows " +
                 std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                 std::to_string(got[2]) + ", not " + hex(w);
        }
      }
    }
    return "";
  }

  void expectShown(int left, int top, int width, int height,
                   const std::function<Rgb(int x, int y)>& want) {
    std::string why;
    support::eventually(
        [&] {
          why = shown(left, top, width, height, want);
          return why.empty();
        },
        kDeadline);
    EXPECT_EQ(why, "") << all();
  }

  // The area shows `p` (in fade at 0) at 100 % from area pixel (left,
  // top), on a canvas of `width` × `height`.
  void expectFirst(const Image& p, int width, int height, int left, int top) {
    const int x0 = (width - p.width) / 2, y0 = (height - p.height) / 2;
    expectShown(left, top, width, height, [&](int x, int y) {
      const bool in = x >= x0 && y >= y0 && x < x0 + p.width && y < y0 + p.height;
      return in ? support::shownColour(p, x - x0, y - y0) : support::kWhite;
    });
  }

  void expectBar(const std::string& text) { support::expectBar(screen_, book_, text); }

  std::string netName() const { return support::netName(screen_); }

  // The canvas pixel the title's readout names, once it names one.
  std::string pointedInTitle() {
    std::string place;
    support::eventually(
        [&] {
          const std::string t = netName();
          const size_t open = t.rfind(" (");
          const size_t close = t.find(')', open == std::string::npos ? 0 : open);
          if (open == std::string::npos || close == std::string::npos) return false;
          place = t.substr(open + 1, close - open);
          return true;
        },
        kDeadline);
    return place;
  }

  support::Harness harness_;
  support::Screen& screen_ = harness_.screen;
  support::Program program_;
  std::string title_;
  support::GlyphBook book_;
};

// ---------------------------------------------------------------- changes seen

struct Saving {
  const char* name;
  Save how;
  const char* file;  // what is saved: first.png, or the file first.png links to
};
void PrintTo(const Saving& c, std::ostream* os) { *os << c.name; }

class Saved : public Reload, public testing::WithParamInterface<Saving> {};

// The first picture saved again as a copy of the second: it is read
// again, its numbers say so, and the window shows it.
PIXEL_TEST_P(Saved, ReadsThePictureAgainAndShowsIt) {
  const Image first = support::pattern(kW, kH, 5), second = support::pattern(kW, kH, 140);
  const std::string file = GetParam().file;
  if (file != "first.png") {
    ASSERT_TRUE(fs::create_directory(path("pictures")));
    fs::create_symlink(file, path("first.png"));
  }
  ASSERT_NO_FATAL_FAILURE(save(file, first));
  ASSERT_NO_FATAL_FAILURE(save("second.png", second));
  ASSERT_NO_FATAL_FAILURE(open("first.png", "second.png"));
  // 160 wide at least: the canvas from x = 60.
  ASSERT_NO_FATAL_FAILURE(expectFirst(first, kW, kH, 60, 0));
  const size_t from = mark();
  ASSERT_NO_FATAL_FAILURE(save(file, second, GetParam().how));
  if (IsSkipped()) return;
  // One read, of the whole file.
  ASSERT_NO_FATAL_FAILURE(expectThroughSentinel(from, Lines{"reload first", kIdentical}));
  ASSERT_NO_FATAL_FAILURE(expectFirst(second, kW, kH, 60, 0));
  EXPECT_EQ(program_.errText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, Saved,
    testing::Values(Saving{"RewrittenInPlace", Save::kInPlace, "first.png"},
                    Saving{"RenamedOverTheOld", Save::kRename, "first.png"},
                    Saving{"BehindASymlink", Save::kRename, "pictures/first.png"},
                    Saving{"WrittenInTwoParts", Save::kInTwoParts, "first.png"}),
    [](const testing::TestParamInfo<Saving>& i) { return i.param.name; });

// r reads every picture again, one reload line and its numbers each;
// /dev/null is no file to read. The first is changed through a hard link
// in another folder, which the watch on its own folder does not see.
struct Asking {
  const char* name;
  const char* second;
};
void PrintTo(const Asking& c, std::ostream* os) { *os << c.name; }

class AskedFor : public Reload, public testing::WithParamInterface<Asking> {};

TEST_P(AskedFor, ReadsBothPicturesAgain) {
  const Image white = plain(kW, kH, support::kWhite);
  ASSERT_TRUE(fs::create_directory(path("elsewhere")));
  ASSERT_NO_FATAL_FAILURE(save("elsewhere/first.png", support::pattern(kW, kH, 5)));
  fs::create_hard_link(path("elsewhere/first.png"), path("first.png"));
  ASSERT_NO_FATAL_FAILURE(save("second.png", white));
  ASSERT_NO_FATAL_FAILURE(open("first.png", GetParam().second));
  // Against white either way.
  const std::string before = since(0).at(1);
  ASSERT_NE(before, kIdentical);
  ASSERT_NO_FATAL_FAILURE(save("elsewhere/first.png", white));
  const size_t from = mark();
  screen_.move(80, kStrip + 10);
  ASSERT_TRUE(screen_.tapKey(XK_r));
  const bool two = GetParam().second != std::string("/dev/null");
  if (two) {
    EXPECT_EQ(waitLine("reload second", from), "") << all();
  }
  const Lines got = throughSentinel(from, "reload first", 4);
  if (!two) {
    EXPECT_EQ(got, (Lines{"reload first", kIdentical}));
  } else if (!got.empty() && got[0] == "reload second") {
    // The two reads run side by side, and either may end first.
    EXPECT_EQ(got, (Lines{"reload second", before, "reload first", kIdentical}));
  } else {
    EXPECT_EQ(got, (Lines{"reload first", kIdentical, "reload second", kIdentical}));
  }
  ASSERT_NO_FATAL_FAILURE(expectFirst(white, kW, kH, 60, 0));
  EXPECT_EQ(program_.errText(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, AskedFor,
                         testing::Values(Asking{"TwoFiles", "second.png"},
                                         Asking{"OneFileAndNoPicture", "/dev/null"}),
                         [](const testing::TestParamInfo<Asking>& i) { return i.param.name; });

// ---------------------------------------------------------------- streams

// A picture from a stream is shown and named, and read once: r reads the
// file beside it again and says, on standard error and in the bar, that
// the stream cannot be.
struct Streamed {
  const char* name;
  const char* shell;  // runs "$@" with first.png on the stream
  const char* first;  // the stream's name on the command line
  const char* line;
};
void PrintTo(const Streamed& c, std::ostream* os) { *os << c.name; }

class FromAStream : public Reload, public testing::WithParamInterface<Streamed> {};

PIXEL_TEST_P(FromAStream, IsShownAndReadOnce) {
  const Streamed& c = GetParam();
  const Image first = support::pattern(kW, kH, 5), second = support::pattern(kW, kH, 140);
  ASSERT_NO_FATAL_FAILURE(save("first.png", first));
  ASSERT_NO_FATAL_FAILURE(save("second.png", second));
  ASSERT_NO_FATAL_FAILURE(
      open(c.first, "second.png", {"-geometry", "640x70"}, {"/bin/bash", "-c", c.shell, "bash"}));
  const std::string quiet = "fade 0 %    1,200 differ (100 %)  zoom 100 %  ";
  expectBar(quiet);
  ASSERT_NO_FATAL_FAILURE(expectFirst(first, kW, kH, 300, 0));
  const std::string before = since(0).at(1);
  const size_t from = mark();
  screen_.move(10, kStrip + 2);
  ASSERT_TRUE(screen_.tapKey(XK_r));
  ASSERT_NO_FATAL_FAILURE(expectThroughSentinel(from, {"reload second", before}));
  ASSERT_TRUE(support::eventually([&] { return !program_.err().empty(); }, kDeadline)) << all();
  EXPECT_EQ(program_.err()[0].text, kMe + c.line);
  expectBar(quiet + c.line);
  ASSERT_NO_FATAL_FAILURE(expectFirst(first, kW, kH, 300, 0));
  EXPECT_EQ(program_.err().size(), 1u) << program_.errText();
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FromAStream,
    testing::Values(Streamed{"StandardInput", "exec \"$@\" < <(cat first.png)", "-",
                             "standard input is a stream, read once: it cannot be read again"},
                    Streamed{"ANamedPipe",
                             "mkfifo pipe.png && { cat first.png > pipe.png & } && exec \"$@\"",
                             "pipe.png",
                             "\"pipe.png\" is a stream, read once: it cannot be read again"}),
    [](const testing::TestParamInfo<Streamed>& i) { return i.param.name; });

// ---------------------------------------------------------------- failures

// A file cut short keeps the old picture: its line on standard error and,
// a while, in the bar in place of the readout; a good save reads again.
PIXEL_TEST_F(Reload, AFileThatFailsKeepsTheOldPictureAndSaysWhy) {
  const Image first = support::pattern(kW, kH, 5), second = support::pattern(kW, kH, 140);
  std::string quiet;
  ASSERT_NO_FATAL_FAILURE(openForALine(first, second, quiet));
  const std::string whole = support::readBytes(path("second.png"));
  const size_t from = mark();
  ASSERT_EQ(support::writeBytes(path("first.png"), whole.substr(0, whole.size() / 2)), "");
  ASSERT_TRUE(support::eventually([&] { return !program_.err().empty(); }, kDeadline)) << all();
  const std::string error = program_.err()[0].text;
  EXPECT_EQ(error.rfind(kMe + "\"first.png\" is a PNG picture that cannot be decoded: ", 0), 0u)
      << error;
  expectBar(quiet + error.substr(kMe.size()));
  ASSERT_NO_FATAL_FAILURE(expectThroughSentinel(from, {}));
  ASSERT_NO_FATAL_FAILURE(expectFirst(first, kW, kH, 300, 0));
  // The line goes, and the readout is back.
  expectBar(quiet);
  screen_.move(300 + 3, kStrip + 2);
  expectBar(quiet + "(3, 2)  " + hex(support::shownColour(first, 3, 2)) + "  " +
            hex(support::shownColour(second, 3, 2)));
  const size_t again = mark();
  ASSERT_NO_FATAL_FAILURE(save("first.png", second, Save::kRename));
  ASSERT_NO_FATAL_FAILURE(expectThroughSentinel(again, Lines{"reload first", kIdentical}));
  ASSERT_NO_FATAL_FAILURE(expectFirst(second, kW, kH, 300, 0));
  EXPECT_EQ(program_.err().size(), 1u) << program_.errText();
}

// A file removed is waited for, silently, and read once it is back.
PIXEL_TEST_F(Reload, AFileRemovedIsWaitedFor) {
  const Image first = support::pattern(kW, kH, 5), second = support::pattern(kW, kH, 140);
  ASSERT_NO_FATAL_FAILURE(save("first.png", first));
  ASSERT_NO_FATAL_FAILURE(save("second.png", second));
  ASSERT_NO_FATAL_FAILURE(open("first.png", "second.png"));
  const size_t from = mark();
  fs::remove(path("first.png"));
  // The second changed after the first went: by its reload the first's
  // quiet time is over too.
  ASSERT_NO_FATAL_FAILURE(save("second.png", first));
  ASSERT_NO_FATAL_FAILURE(expectThroughSentinel(from, Lines{"reload second", kIdentical}));
  EXPECT_EQ(program_.errText(), "");
  ASSERT_NO_FATAL_FAILURE(expectFirst(first, kW, kH, 60, 0));
  const size_t back = mark();
  ASSERT_NO_FATAL_FAILURE(save("first.png", first, Save::kRename));
  ASSERT_NO_FATAL_FAILURE(expectThroughSentinel(back, Lines{"reload first", kIdentical}));
  EXPECT_EQ(program_.errText(), "");
}

// Asked for with r, a file that has gone is said to be gone, on standard
// error and in the bar; the old picture stays.
PIXEL_TEST_F(Reload, AFileRemovedAndAskedForIsSaidToBeGone) {
  const Image first = support::pattern(kW, kH, 5), second = support::pattern(kW, kH, 140);
  std::string quiet;
  ASSERT_NO_FATAL_FAILURE(openForALine(first, second, quiet));
  fs::remove(path("first.png"));
  // Beside the canvas: no readout in the bar.
  screen_.move(10, kStrip + 2);
  ASSERT_TRUE(screen_.tapKey(XK_r));
  ASSERT_TRUE(support::eventually([&] { return !program_.err().empty(); }, kDeadline)) << all();
  EXPECT_EQ(program_.err()[0].text, kMe + "\"first.png\" does not exist");
  expectBar(quiet + "\"first.png\" does not exist");
  ASSERT_NO_FATAL_FAILURE(expectFirst(first, kW, kH, 300, 0));
}

// ---------------------------------------------------------------- the view

// Zoomed in, a wider picture keeps the zoom and the canvas pixel at the
// area's centre.
TEST_F(Reload, AZoomedViewKeepsItsZoomAndCentre) {
  // 200 × 150 in an area of 300 × 160: 100 %, not fitted.
  const Image first = support::pattern(200, 150, 5), second = support::pattern(200, 150, 140);
  ASSERT_NO_FATAL_FAILURE(save("first.png", first));
  ASSERT_NO_FATAL_FAILURE(save("second.png", second));
  ASSERT_NO_FATAL_FAILURE(open("first.png", "second.png", {"-geometry", "300x200"}));
  screen_.move(170, kStrip + 60);
  size_t from = mark();
  XTestFakeButtonEvent(screen_.display(), 4, True, 0);
  XTestFakeButtonEvent(screen_.display(), 4, False, 0);
  XSync(screen_.display(), False);
  ASSERT_NO_FATAL_FAILURE(expectThroughSentinel(from, Lines{zoomLine(2)}));
  // The pointer at the area's centre; the title follows it before the
  // sentinel's keys are read.
  screen_.move(150, kStrip + 80);
  ASSERT_NO_FATAL_FAILURE(expectThroughSentinel(mark(), {}));
  const std::string centre = pointedInTitle();
  ASSERT_FALSE(centre.empty());
  from = mark();
  const Image wider = support::pattern(240, 150, 60);
  ASSERT_NO_FATAL_FAILURE(save("first.png", wider, Save::kRename));
  ASSERT_EQ(waitLine("reload first", from), "") << all();
  const Lines got = throughSentinel(from, "reload first", 2);
  ASSERT_EQ(got.size(), 2u) << all();
  EXPECT_EQ(got[1].rfind("differences ", 0), 0u) << got[1];
  // The title says the sizes now differ, and shows the new picture's
  // values at the same canvas pixel: the second's 20 columns in.
  int cx = -1, cy = -1;
  ASSERT_EQ(std::sscanf(centre.c_str(), "(%d, %d)", &cx, &cy), 2) << centre;
  const std::string want =
      title_ + kDash + support::sizesText(240, 150, 200, 150) + kDash + centre + " " +
      hex(support::shownColour(wider, cx, cy)) + " / " +
      (cx >= 20 && cx < 220 ? hex(support::shownColour(second, cx - 20, cy)) : "outside");
  support::expectTitle(screen_, want);
  EXPECT_EQ(program_.errText(), "");
}

// Fitted, the view fits the new canvas.
TEST_F(Reload, AFittedViewFitsTheNewCanvas) {
  // 400 × 150 in an area of 200 × 75: fitted at 50 %.
  const Image first = support::pattern(400, 150, 5), second = support::pattern(400, 150, 140);
  ASSERT_NO_FATAL_FAILURE(save("first.png", first));
  ASSERT_NO_FATAL_FAILURE(save("second.png", second));
  ASSERT_NO_FATAL_FAILURE(open("first.png", "second.png", {"-geometry", "200x115"}));
  EXPECT_EQ(waitLine(zoomLine(0.5), 0), "") << all();
  const size_t from = mark();
  ASSERT_NO_FATAL_FAILURE(save("second.png", support::pattern(800, 300, 60), Save::kRename));
  const Lines got = throughSentinel(from, zoomLine(0.25), 3);
  ASSERT_EQ(got.size(), 3u) << all();
  EXPECT_EQ(got[0], "reload second");
  EXPECT_EQ(got[1].rfind("differences ", 0), 0u) << got[1];
  EXPECT_EQ(got[2], zoomLine(0.25));
  EXPECT_EQ(program_.errText(), "");
}

// Fitted at a zoom that is no power of two, the area is resampled from
// the pictures and kept while the view stays; a picture of the same size
// keeps the view, and the area shows it.
PIXEL_TEST_F(Reload, AResampledViewShowsTheNewPicture) {
  // 300 × 150 in an area of 200 × 120: fitted at 2/3, the canvas's 200 ×
  // 100 from area row 10.
  const Rgb red{200, 40, 40}, blue{40, 40, 200}, green{40, 180, 60};
  ASSERT_NO_FATAL_FAILURE(save("first.png", plain(300, 150, red)));
  ASSERT_NO_FATAL_FAILURE(save("second.png", plain(300, 150, blue)));
  ASSERT_NO_FATAL_FAILURE(open("first.png", "second.png", {"-geometry", "200x160"}));
  ASSERT_EQ(waitLine(zoomLine(2.0 / 3), 0), "") << all();
  // Inside the canvas, a pixel off its edges.
  const auto inside = [&](Rgb c) { expectShown(1, 11, 198, 98, [c](int, int) { return c; }); };
  ASSERT_NO_FATAL_FAILURE(inside(red));
  const size_t from = mark();
  ASSERT_NO_FATAL_FAILURE(save("first.png", plain(300, 150, green), Save::kRename));
  const Lines got = throughSentinel(from, "reload first", 2);
  ASSERT_EQ(got.size(), 2u) << all();
  EXPECT_EQ(got[1].rfind("differences 45000 of 45000 pixels, ", 0), 0u) << got[1];
  ASSERT_NO_FATAL_FAILURE(inside(green));
  EXPECT_EQ(program_.errText(), "");
}

// ---------------------------------------------------------------- ending

// A picture whose reading takes a while.
std::string slowPng(std::string& error) {
  return support::cachedBlackPng("reload-6000x4000.png", 6000, 4000, error);
}

// One read a side at a time: a change while the first is read is read
// after it.
TEST_F(Reload, AChangeDuringAReadIsReadAfterIt) {
  std::string error;
  const std::string slow = slowPng(error);
  ASSERT_EQ(error, "");
  const Image second = support::pattern(kW, kH, 140);
  ASSERT_NO_FATAL_FAILURE(save("first.png", support::pattern(kW, kH, 5)));
  ASSERT_NO_FATAL_FAILURE(save("second.png", second));
  ASSERT_NO_FATAL_FAILURE(open("first.png", "second.png"));
  const size_t from = mark();
  fs::copy_file(slow, path("first.png"), fs::copy_options::overwrite_existing);
  ASSERT_TRUE(
      support::eventually([&] { return support::hasOpen(program_.pid(), path("first.png")); },
                          kDeadline, support::Ms(1)));
  ASSERT_NO_FATAL_FAILURE(save("first.png", second, Save::kRename));
  // The file it had open is read whole, as it was.
  const Lines got = throughSentinel(from, kIdentical, 4);
  ASSERT_EQ(got.size(), 4u) << all();
  EXPECT_EQ(got[0], "reload first");
  EXPECT_EQ(got[1].rfind("differences 24000000 of 24000000 pixels, ", 0), 0u) << got[1];
  EXPECT_EQ(got[2], "reload first");
  EXPECT_EQ(got[3], kIdentical);
  EXPECT_EQ(program_.errText(), "");
}

struct Ending {
  const char* name;
  bool byKey;  // q, else SIGTERM
};
void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class EndsDuringARead : public Reload, public testing::WithParamInterface<Ending> {};

TEST_P(EndsDuringARead, Cleanly) {
  std::string error;
  const std::string slow = slowPng(error);
  ASSERT_EQ(error, "");
  ASSERT_NO_FATAL_FAILURE(save("first.png", support::pattern(kW, kH, 5)));
  ASSERT_NO_FATAL_FAILURE(save("second.png", support::pattern(kW, kH, 140)));
  ASSERT_NO_FATAL_FAILURE(open("first.png", "second.png"));
  fs::copy_file(slow, path("first.png"), fs::copy_options::overwrite_existing);
  // The read is under way once the program has the file open.
  screen_.move(80, kStrip + 10);
  ASSERT_TRUE(screen_.tapKey(XK_r));
  ASSERT_TRUE(
      support::eventually([&] { return support::hasOpen(program_.pid(), path("first.png")); },
                          kDeadline, support::Ms(1)));
  if (GetParam().byKey) {
    ASSERT_TRUE(screen_.tapKey(XK_q));
  } else {
    kill(program_.pid(), SIGTERM);
  }
  int status = 0;
  ASSERT_TRUE(program_.waitExit(status, kDeadline)) << "still running";
  if (GetParam().byKey) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << all();
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << all();
  }
  EXPECT_EQ(program_.errText(), "");
  // Under valgrind, which runs one thread at a time, the read may starve
  // the window's thread and end first.
  if (program_.outText().find("reload first") != std::string::npos) {
    GTEST_SKIP() << "the read was over before the program ended";
  }
}

INSTANTIATE_TEST_SUITE_P(Quitting, EndsDuringARead,
                         testing::Values(Ending{"ByItsKey", true}, Ending{"BySignal", false}),
                         [](const testing::TestParamInfo<Ending>& i) { return i.param.name; });

}  // namespace

int main(int argc, char** argv) {
  support::initTests(&argc, argv);
  if (VIPS_INIT(argv[0]) != 0) return 1;
  return RUN_ALL_TESTS();
}
