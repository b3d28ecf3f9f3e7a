// The viewer as a real process on a real X server: trace lines from its
// standard output, pixels read back from its window, pointer input and
// window resizes sent through the X server.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>

#include "tests/support/knobs.h"
#include "tests/support/look.h"
#include "tests/support/pixel_cases.h"
#include "tests/support/program.h"

namespace {

using support::Clock;
using support::eventually;
using support::fraction;
using support::kDeadline;
using support::kStartup;
using support::Line;
using support::Ms;

constexpr int kSide = 256;
constexpr int kStrip = 20;
constexpr int kWidth = kSide;
constexpr int kHeight = kSide + kStrip;
constexpr size_t kImageBytes = static_cast<size_t>(kSide) * kSide * 3;
constexpr int kSliderX = 10;  // the slider's left edge in the window
constexpr int kStripY = 10;   // a pointer row inside the slider
constexpr int kStart = 23;    // knob position at fraction 0
constexpr int kSpan = 187;    // travel of the slider in a 256-wide window
const char* const kTitle = "Fadewell";

// A bit past the 500 ms after which a press beside the knob first repeats.
constexpr Ms kPastFirstRepeat{700};

using Image = std::vector<unsigned char>;  // [row][column][channel], row 0 at the bottom

size_t at(int row, int col, int ch) { return (static_cast<size_t>(row) * kSide + col) * 3 + ch; }

// Every channel depends on row, column and channel, so a flipped, mirrored
// or channel-swapped picture differs; columns 0 and 1 of every 16 pair 0
// with 255 and 255 with 0.
Image firstImage() {
  Image img(kImageBytes);
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      for (int k = 0; k < 3; ++k) {
        unsigned v = (i + 3 * j + 85 * k) & 0xFF;
        if (j % 16 == 0) v = 0;
        if (j % 16 == 1) v = 255;
        img[at(i, j, k)] = static_cast<unsigned char>(v);
      }
    }
  }
  return img;
}

Image secondImage() {
  Image img(kImageBytes);
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      for (int k = 0; k < 3; ++k) {
        unsigned v = ((7 * i) ^ (13 * j) ^ (101 * k)) & 0xFF;
        if (j % 16 == 0) v = 255;
        if (j % 16 == 1) v = 0;
        img[at(i, j, k)] = static_cast<unsigned char>(v);
      }
    }
  }
  return img;
}

// What the window must show for fraction t.
Image blendOf(const Image& a, const Image& b, float t) {
  const double w = t;
  Image out(kImageBytes);
  for (size_t n = 0; n < kImageBytes; ++n) {
    out[n] = static_cast<unsigned char>(static_cast<int>((1.0 - w) * a[n] + w * b[n]) & 0xFF);
  }
  return out;
}

// The trace of fraction `value`, printed as the program prints it.
std::string sliderLine(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "We got a \"slider(%f)\" event", static_cast<double>(value));
  return buf;
}

// The knob offset along a travel of `span` whose fraction is traced as
// `line`, or −1. Compares printed text: a value parsed back from it is not
// the float the program had.
int offsetOf(const std::string& line, int span) {
  for (int k = 0; k <= std::max(span, 1); ++k) {
    if (line == sliderLine(fraction(k, span))) return k;
  }
  return -1;
}

// The text of the last line, or a note that there is none.
std::string lastText(const std::vector<Line>& lines) {
  return lines.empty() ? "(no lines)" : lines.back().text;
}

std::string reshapeLine(int width, int height) {
  return "We got a \"reshape(" + std::to_string(width) + ", " + std::to_string(height) +
         ")\" event";
}

bool isSlider(const std::string& line) { return line.rfind("We got a \"slider(", 0) == 0; }

bool isReshape(const std::string& line) {
  int w = 0, h = 0;
  char tail = 0;
  return std::sscanf(line.c_str(), "We got a \"reshape(%d, %d)\" event%c", &w, &h, &tail) == 2 &&
         line == reshapeLine(w, h);
}

// The knob offsets along a travel of `span` traced in `lines`; every line
// must be a well-formed trace, and every slider trace that of a knob
// position.
std::vector<int> sliderOffsets(const std::vector<Line>& lines, int span) {
  std::vector<int> offsets;
  for (const Line& l : lines) {
    if (isSlider(l.text)) {
      const int k = offsetOf(l.text, span);
      EXPECT_GE(k, 0) << "not a knob position on a travel of " << span << ": " << l.text;
      offsets.push_back(k);
    } else {
      EXPECT_TRUE(isReshape(l.text)) << "not a trace line: \"" << l.text << "\"";
    }
  }
  return offsets;
}

bool white(const unsigned char* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
bool unlitFace(const unsigned char* p) { return support::knobFace(p, false); }
bool litFace(const unsigned char* p) { return support::knobFace(p, true); }
// The trough's outermost bevel lines: dark along the top and left, light
// along the bottom and right.
bool darkBevel(const unsigned char* p) {
  return support::near(p, support::upperLeftBevel(false, 0), support::kTolerance);
}
bool lightBevel(const unsigned char* p) {
  return support::near(p, support::lowerRightBevel(false, false, 0), support::kTolerance);
}
bool troughFace(const unsigned char* p) {
  return support::near(p, support::face(false, false), support::kTolerance);
}

// The knob position in slider coordinates, from the face pixels in the
// strip's middle row (the face runs from knob − 17 to knob + 19), or −1.
int knobFrom(const xwin::Pixels& px) {
  int first = -1, last = -1;
  for (int x = 0; x < px.width; ++x) {
    if (support::anyKnobFace(px.at(x, kStripY))) {
      if (first < 0) first = x;
      last = x;
    }
  }
  if (first < 0 || last - first != 36) return -1;
  return first - kSliderX + 17;
}

// "" when the window's bottom-left 256 × 256 (as far as it is visible)
// shows `img`, else where it does not; only picture rows `low` … `high`
// (row 0 at the bottom) when given.
std::string pictureDiff(const xwin::Pixels& px, const Image& img, int low = 0,
                        int high = kSide - 1) {
  const int cols = std::min(kSide, px.width);
  const int rows = std::min(high + 1, px.height - kStrip);
  long bad = 0;
  std::ostringstream first;
  for (int i = low; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const unsigned char* p = px.at(j, px.height - 1 - i);
      const unsigned char* e = &img[at(i, j, 0)];
      if (p[0] != e[0] || p[1] != e[1] || p[2] != e[2]) {
        if (bad++ == 0) {
          first << "picture row " << i << " column " << j << " is (" << +p[0] << "," << +p[1] << ","
                << +p[2] << "), expected (" << +e[0] << "," << +e[1] << "," << +e[2] << ")";
        }
      }
    }
  }
  if (bad == 0) return "";
  return std::to_string(bad) + " pixels differ; first: " + first.str();
}

void writeFile(const std::string& path, const Image& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

class Viewer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(harness_.setUp(), "");
    ASSERT_NO_FATAL_FAILURE(writeFile(path("image1.raw"), first_));
    ASSERT_NO_FATAL_FAILURE(writeFile(path("image2.raw"), second_));
  }

  void TearDown() override { support::expectCleanEnd(program_, screen_, kTitle); }

  std::string path(const char* name) const { return harness_.path(name); }

  // Starts the program and waits for its window.
  void launch() {
    ASSERT_TRUE(program_.start(bin_, dir_)) << "cannot start " << bin_;
    ASSERT_TRUE(screen_.find(kTitle, kStartup)) << "no window named Fadewell; output so far:\n"
                                                << program_.outText() << program_.errText();
  }

  // Starts the program and waits until it shows `picture` (the first image
  // when none is given).
  void launchShowing(const Image* picture = nullptr) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(program_.waitOutCount(1, kStartup)) << program_.errText();
    ASSERT_NO_FATAL_FAILURE(expectPicture(picture != nullptr ? *picture : first_));
    // The slider draws on its own; pointer input waits for it.
    ASSERT_TRUE(eventually([&] { return knobFrom(grab()) == kStart; }, kDeadline))
        << "the knob is not drawn at the start of the slider";
  }

  // Waits for the slider's subwindow to take the width layout gives it.
  bool sliderWidth(int width) {
    XWindowAttributes a{};
    return eventually([&] { return screen_.child(a) && a.width == width; }, kDeadline);
  }

  // False until the window can be read at its start-up size.
  bool grabWhole(xwin::Pixels& px) {
    return screen_.grab(px) && px.width == kWidth && px.height == kHeight;
  }

  xwin::Pixels grab() {
    xwin::Pixels px;
    EXPECT_TRUE(screen_.grab(px)) << "cannot read the window";
    return px;
  }

  // Waits for the picture to show `img`; a frame may lag behind its event.
  void expectPicture(const Image& img, Ms timeout = kDeadline) {
    std::string diff;
    eventually(
        [&] {
          xwin::Pixels px;
          diff = screen_.grab(px) ? pictureDiff(px, img) : "cannot read the window";
          return diff.empty();
        },
        timeout);
    ASSERT_EQ(diff, "");
  }

  void expectFraction(float t, Ms timeout = kDeadline) {
    ASSERT_NO_FATAL_FAILURE(expectPicture(blendOf(first_, second_, t), timeout));
  }

  // Pointer position in the window for slider coordinate `sx`.
  void pointAt(int sx) { screen_.move(kSliderX + sx, kStripY); }
  void click(int sx) {
    pointAt(sx);
    screen_.button(true);
    screen_.button(false);
  }

  // Lines that arrive from now on.
  size_t mark() const { return program_.out().size(); }
  std::vector<Line> since(size_t from) const {
    auto all = program_.out();
    return std::vector<Line>(all.begin() + static_cast<long>(std::min(from, all.size())),
                             all.end());
  }

  // A sentinel is an input sent after those under test whose own trace is
  // known. The program handles its events in order, so a stray trace of
  // what went before shows up ahead of the sentinel's: once that has come,
  // the lines before it are all there are. untilSentinel waits for the
  // sentinel's `trace` after at least `n` lines from `from` and returns
  // those lines, without the sentinel's.
  std::vector<Line> untilSentinel(size_t from, size_t n, const std::vector<std::string>& trace) {
    std::vector<Line> seen;
    const bool came = program_.waitOut(
        [&](const std::vector<Line>& all) {
          if (all.size() < from + n + trace.size()) return false;
          const auto tail = all.end() - static_cast<long>(trace.size());
          if (!std::equal(trace.begin(), trace.end(), tail,
                          [](const std::string& t, const Line& l) { return t == l.text; })) {
            return false;
          }
          seen.assign(all.begin() + static_cast<long>(from), tail);
          return true;
        },
        kDeadline);
    EXPECT_TRUE(came) << "no sentinel trace " << testing::PrintToString(trace)
                      << " after the lines " << testing::PrintToString(texts(since(from)));
    return came ? seen : since(from);
  }

  // The sentinel of a knob that stands `offset` pixels along a travel of
  // `span`, with the pointer over the slider: Right, then Left (at the end
  // of the travel Left, then Right). Each is one trace of a one-pixel move
  // (EachSliderKeyIsOneTrace), so the knob, its fraction and the picture end
  // where they were; keys leave hover and a held press alone. Its first
  // trace is not that of the knob's own place, which is what a stray report
  // would print.
  std::vector<std::string> nudge(int offset, int span = kSpan) {
    const bool atEnd = offset >= span;
    EXPECT_TRUE(screen_.tapKey(atEnd ? XK_Left : XK_Right));
    EXPECT_TRUE(screen_.tapKey(atEnd ? XK_Right : XK_Left));
    return {sliderLine(fraction(atEnd ? offset - 1 : offset + 1, span)),
            sliderLine(fraction(offset, span))};
  }

  // The sentinel where the knob's place is not known beforehand: the
  // window, `width` × `height` now, one row taller. Layout keeps the
  // slider's length, knob and fraction, the picture stays at the bottom
  // left, and the one trace is the reshape.
  std::vector<std::string> taller(int width, int height) {
    EXPECT_TRUE(screen_.resize(width, height + 1));
    return {reshapeLine(width, height + 1)};
  }

  // For the cases that show that a press does not repeat: waits from when
  // the test read the press's trace until a first repeat would have come
  // (the toolkit starts its 500 ms timer right after the report); the
  // sentinel sent next shows whether one did. Not scaled: a program slowed
  // down (valgrind) may run a due repeat only after the sentinel's keys, so
  // such a run shows less here; the plain and sanitizer runs show it.
  static void waitPastFirstRepeat(const Line& press) {
    std::this_thread::sleep_until(press.at + kPastFirstRepeat);
  }

  static std::vector<std::string> texts(const std::vector<Line>& lines) {
    std::vector<std::string> t;
    for (const Line& l : lines) t.push_back(l.text);
    return t;
  }

  support::Harness harness_;
  support::Screen& screen_ = harness_.screen;
  const std::string& bin_ = harness_.bin;
  const std::string& dir_ = harness_.dir;
  support::Program program_;
  const Image first_ = firstImage();
  const Image second_ = secondImage();
};

// ---------------------------------------------------------------- start-up

PIXEL_TEST_F(Viewer, StartsWithReshapeTraceAndTheFirstPicture) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  int w = 0, h = 0;
  ASSERT_TRUE(screen_.size(w, h));
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  XWindowAttributes slider;
  ASSERT_TRUE(screen_.child(slider)) << "the window should hold exactly one subwindow";
  EXPECT_EQ(slider.x, kSliderX);
  EXPECT_EQ(slider.y, 0);
  EXPECT_EQ(slider.width, 236);
  EXPECT_EQ(slider.height, kStrip);
  EXPECT_TRUE(eventually([&] { return knobFrom(grab()) == kStart; }, kDeadline));
  EXPECT_FALSE(litFace(grab().at(kSliderX + 10, kStripY)));

  // Nothing but the one reshape comes before a sentinel's trace (sent with
  // the pointer beside the knob).
  pointAt(150);
  EXPECT_EQ(texts(untilSentinel(0, 1, nudge(0))),
            std::vector<std::string>{reshapeLine(kWidth, kHeight)});
  EXPECT_EQ(program_.errText(), "");
  EXPECT_TRUE(program_.running());
}

// ------------------------------------------------------------ drawing

// The picture fills the window's bottom 256 rows: its file row 255 right
// below the slider strip, row 0 on the window's last. (Points drawn on pixel
// corners would move it a row on some rasterisers.)
PIXEL_TEST_F(Viewer, DrawsThePictureFromItsFirstRowToItsLast) {
  ASSERT_NO_FATAL_FAILURE(launch());
  for (const Image* img : {&first_, &second_}) {
    if (img == &second_) {
      // One drag step far past the end of the travel.
      pointAt(kStart);
      screen_.button(true);
      pointAt(kStart + kSpan + 10);
      screen_.button(false);
    }
    std::string diff;
    eventually(
        [&] {
          xwin::Pixels px;
          if (!grabWhole(px)) {
            diff = "cannot read the whole window";
            return false;
          }
          diff = pictureDiff(px, *img, 0, 0);
          const std::string top = pictureDiff(px, *img, kSide - 1, kSide - 1);
          if (!top.empty()) diff += (diff.empty() ? "" : "; ") + top;
          return diff.empty();
        },
        kDeadline);
    EXPECT_EQ(diff, "") << (img == &first_ ? "first" : "second") << " picture";
    ASSERT_NO_FATAL_FAILURE(expectPicture(*img));
  }
}

// Row `y` of the strip (0 at its bottom) as text, for failure messages.
std::string stripRow(const xwin::Pixels& px, int y, int length) {
  std::ostringstream os;
  for (int x = 0; x < length; ++x) {
    const unsigned char* p = px.at(kSliderX + x, kStrip - 1 - y);
    os << x << ":" << +p[0] << "," << +p[1] << "," << +p[2] << " ";
  }
  return os.str();
}

// The slider's geometry lands on its own pixels (x from the slider's left
// edge, rows from the strip's bottom): the trough's outermost bevel lines
// run over x 0 … length − 1 on rows 0 and 19, and at fraction 0 the knob's
// face covers x 6 … 42 over rows 6 … 13, where the grip grooves leave it.
// The top-right corner, where two bevel lines end, is left out.
PIXEL_TEST_F(Viewer, DrawsTroughBevelAndKnobFaceOnTheirPixels) {
  ASSERT_NO_FATAL_FAILURE(launch());
  const int length = kWidth - 2 * kSliderX;
  auto stripDiff = [&]() -> std::string {
    xwin::Pixels px;
    if (!grabWhole(px)) return "cannot read the whole window";
    auto pixel = [&](int x, int y) { return px.at(kSliderX + x, kStrip - 1 - y); };
    for (int x = 0; x < length; ++x) {
      const bool bottom = x == 0 ? darkBevel(pixel(x, 0)) : lightBevel(pixel(x, 0));
      if (!bottom) return "bottom row at x " + std::to_string(x) + ": " + stripRow(px, 0, length);
      if (x < length - 1 && !darkBevel(pixel(x, kStrip - 1))) {
        return "top row at x " + std::to_string(x) + ": " + stripRow(px, kStrip - 1, length);
      }
    }
    for (int y = 5; y <= 14; ++y) {
      for (int x = 5; x <= 43; ++x) {
        const bool groove = x >= kStart - 3 && x <= kStart + 4;
        const bool face = y >= 6 && y <= 13 && x >= 6 && x <= 42 && !groove;
        if (!groove && unlitFace(pixel(x, y)) != face) {
          return "knob face " + std::string(face ? "missing" : "beyond its edge") + " at x " +
                 std::to_string(x) + ": " + stripRow(px, y, 50);
        }
      }
    }
    return "";
  };
  std::string diff;
  eventually(
      [&] {
        diff = stripDiff();
        return diff.empty();
      },
      kDeadline);
  EXPECT_EQ(diff, "");
}

// ------------------------------------------------------------ image files

struct OpenFailure {
  const char* name;
  const char* missing;    // removed, or "" for none
  const char* directory;  // replaced by a directory, or "" for none
  const char* reported;
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class UnreadableFile : public Viewer, public testing::WithParamInterface<OpenFailure> {};

TEST_P(UnreadableFile, EndsWithMessageAndStatusOne) {
  const OpenFailure& c = GetParam();
  for (const char* f : {"image1.raw", "image2.raw"}) {
    if (std::string(c.missing).find(f) != std::string::npos ||
        std::string(c.directory).find(f) != std::string::npos) {
      std::filesystem::remove(path(f));
    }
    if (std::string(c.directory).find(f) != std::string::npos) {
      std::filesystem::create_directory(path(f));
    }
  }
  ASSERT_TRUE(program_.start(bin_, dir_));
  int status = 0;
  ASSERT_TRUE(program_.waitExit(status, kStartup)) << "the program kept running";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n"
                                 << program_.errText();
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(program_.outText(), std::string("Unable to open file: ") + c.reported + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFile,
    testing::Values(OpenFailure{"FirstMissing", "image1.raw", "", "image1.raw"},
                    OpenFailure{"SecondMissing", "image2.raw", "", "image2.raw"},
                    OpenFailure{"BothMissing", "image1.raw image2.raw", "", "image1.raw"},
                    OpenFailure{"FirstIsDirectory", "", "image1.raw", "image1.raw"},
                    OpenFailure{"SecondIsDirectory", "", "image2.raw", "image2.raw"}),
    [](const testing::TestParamInfo<OpenFailure>& i) { return std::string(i.param.name); });

struct FileSize {
  const char* name;
  int which;    // 1 or 2
  size_t size;  // bytes in that file
};

void PrintTo(const FileSize& c, std::ostream* os) { *os << c.name; }

class ImageFileSize : public Viewer, public testing::WithParamInterface<FileSize> {};

// A short file leaves the rest of its picture black and says so once on
// standard error; a long one is read for its first 196,608 bytes only.
TEST_P(ImageFileSize, UsesWhatIsThere) {
  const FileSize& c = GetParam();
  const std::string name = c.which == 1 ? "image1.raw" : "image2.raw";
  const Image& full = c.which == 1 ? first_ : second_;
  Image bytes(full.begin(), full.begin() + static_cast<long>(std::min(c.size, kImageBytes)));
  for (size_t n = kImageBytes; n < c.size; ++n) bytes.push_back(static_cast<unsigned char>(n * 7));
  ASSERT_NO_FATAL_FAILURE(writeFile(path(name.c_str()), bytes));
  Image shown = bytes;
  shown.resize(kImageBytes, 0);
  const Image& atZero = c.which == 1 ? shown : first_;
  const Image& atOne = c.which == 2 ? shown : second_;

  ASSERT_NO_FATAL_FAILURE(launchShowing(&atZero));
  // Drag the knob to the far end: the picture is then the second image.
  pointAt(kStart);
  screen_.button(true);
  for (int x = kStart + 10; x <= kStart + kSpan + 10; x += 10) pointAt(x);
  screen_.button(false);
  ASSERT_NO_FATAL_FAILURE(expectPicture(atOne));
  EXPECT_EQ(lastText(program_.out()), sliderLine(1.0f));
  EXPECT_TRUE(program_.running());

  const auto err = program_.err();
  const auto stdOut = program_.out();
  ASSERT_FALSE(stdOut.empty());
  EXPECT_EQ(stdOut.front().text, reshapeLine(kWidth, kHeight));
  for (const Line& l : stdOut) EXPECT_EQ(l.text.find(".raw"), std::string::npos) << l.text;
  if (c.size >= kImageBytes) {
    EXPECT_EQ(program_.errText(), "");
  } else {
    ASSERT_EQ(err.size(), 1u) << program_.errText();
    const std::string& w = err[0].text;
    EXPECT_NE(w.find(name), std::string::npos) << w;
    EXPECT_NE(w.find(" " + std::to_string(c.size) + " "), std::string::npos) << w;
    EXPECT_NE(w.find("196608"), std::string::npos) << w;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageFileSize,
    testing::Values(FileSize{"FirstShortMidPixel", 1, 100000}, FileSize{"FirstEmpty", 1, 0},
                    FileSize{"SecondOneByteShort", 2, kImageBytes - 1},
                    FileSize{"SecondEmpty", 2, 0}, FileSize{"FirstLong", 1, kImageBytes + 4099},
                    FileSize{"SecondLong", 2, 2 * kImageBytes}),
    [](const testing::TestParamInfo<FileSize>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ resizing

class Resize : public Viewer, public testing::WithParamInterface<std::pair<int, int>> {};

// The slider stretches with the width and keeps its fraction; the picture
// stays at the bottom left with white around it.
PIXEL_TEST_P(Resize, StretchesSliderAndKeepsPictureAtBottomLeft) {
  const auto [width, height] = GetParam();
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const float t = fraction(9, kSpan);
  click(100);
  ASSERT_NO_FATAL_FAILURE(expectFraction(t));

  const size_t from = mark();
  screen_.resize(width, height);
  ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline));
  EXPECT_EQ(texts(since(from)), std::vector<std::string>{reshapeLine(width, height)});

  const int length = width - 2 * kSliderX;
  const int span = length - 49;
  const int knob = kStart + static_cast<int>(span * static_cast<double>(t));
  XWindowAttributes slider{};
  EXPECT_TRUE(
      eventually([&] { return screen_.child(slider) && slider.width == length; }, kDeadline));
  EXPECT_EQ(slider.x, kSliderX);
  EXPECT_EQ(slider.y, 0);
  EXPECT_EQ(slider.width, length);
  EXPECT_EQ(slider.height, kStrip);

  // Everything the picture and the slider do not cover is white.
  auto layoutDiff = [&](const xwin::Pixels& px) -> std::string {
    if (px.width != width || px.height != height) return "window has the wrong size";
    if (knobFrom(px) != knob) return "knob at " + std::to_string(knobFrom(px));
    if (!troughFace(px.at(kSliderX + length - 5, kStripY))) return "trough does not reach the end";
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inSlider = y < kStrip && x >= kSliderX && x < kSliderX + length;
        const bool inPicture = x < kSide && y >= height - kSide;
        if (!inSlider && !inPicture && !white(px.at(x, y))) {
          return "not white at " + std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    return pictureDiff(px, blendOf(first_, second_, t));
  };
  std::string diff;
  eventually(
      [&] {
        diff = layoutDiff(grab());
        return diff.empty();
      },
      kDeadline);
  EXPECT_EQ(diff, "");

  // The slider now reports along its longer travel; nothing else came
  // since the resize.
  click(knob);
  const auto lines = untilSentinel(from, 2, nudge(knob - kStart, span));
  EXPECT_EQ(texts(lines), (std::vector<std::string>{reshapeLine(width, height),
                                                    sliderLine(fraction(knob - kStart, span))}));
  EXPECT_TRUE(program_.running());
}

// Names a window-size case "WIDTHxHEIGHT".
std::string sizeName(const testing::TestParamInfo<std::pair<int, int>>& i) {
  return std::to_string(i.param.first) + "x" + std::to_string(i.param.second);
}

INSTANTIATE_TEST_SUITE_P(Window, Resize,
                         testing::Values(std::make_pair(400, 276), std::make_pair(330, 350)),
                         sizeName);

struct KeptFractionCase {
  const char* name;
  int width;  // of the window in between
  int knob;   // where the knob stands at that width
};

void PrintTo(const KeptFractionCase& c, std::ostream* os) { *os << c.name; }

class KeptFraction : public Viewer, public testing::WithParamInterface<KeptFractionCase> {};

// The knob keeps the fraction it last reported, not the one its pixel
// position gives at another width: knob 116 (fraction 93/187) stands at 187
// in a 400-wide window and at 23 in a 70-wide one (a travel of one pixel),
// and back at 256 at 116 again, where the picture still shows 93/187.
PIXEL_TEST_P(KeptFraction, ResizeAndBackLeavesKnobAndPictureAtTheFraction) {
  const KeptFractionCase& c = GetParam();
  constexpr int kOffset = 93;
  const float t = fraction(kOffset, kSpan);
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  pointAt(kStart);
  screen_.button(true);
  pointAt(kStart + kOffset);
  screen_.button(false);
  ASSERT_TRUE(program_.waitOutCount(from + 2, kDeadline));
  ASSERT_EQ(texts(since(from)), (std::vector<std::string>{sliderLine(0.0f), sliderLine(t)}));
  ASSERT_NO_FATAL_FAILURE(expectFraction(t));

  for (const auto& [width, knob] : {std::make_pair(c.width, c.knob), std::make_pair(kWidth, 116)}) {
    screen_.resize(width, kHeight);
    ASSERT_TRUE(program_.waitOut(
        [&](const std::vector<Line>& l) { return lastText(l) == reshapeLine(width, kHeight); },
        kDeadline));
    ASSERT_TRUE(sliderWidth(width - 2 * kSliderX));
    int drawn = -1;
    EXPECT_TRUE(eventually([&] { return (drawn = knobFrom(grab())) == knob; }, kDeadline))
        << "at width " << width << " the knob is drawn at " << drawn << ", not " << knob;
    ASSERT_NO_FATAL_FAILURE(expectFraction(t));
  }
  // The knob's pixel agrees with what it reports (a press on the knob
  // reports where it stands), and layout reported nothing: all the lines
  // since the drag, up to a sentinel's.
  click(116);
  EXPECT_EQ(
      texts(untilSentinel(from, 5, nudge(kOffset))),
      (std::vector<std::string>{sliderLine(0.0f), sliderLine(t), reshapeLine(c.width, kHeight),
                                reshapeLine(kWidth, kHeight), sliderLine(t)}));
}

INSTANTIATE_TEST_SUITE_P(Window, KeptFraction,
                         testing::Values(KeptFractionCase{"Wider", 400, 187},
                                         KeptFractionCase{"OnePixelTravel", 70, 23}),
                         [](const testing::TestParamInfo<KeptFractionCase>& i) {
                           return std::string(i.param.name);
                         });

// ------------------------------------------------------------ pointer

TEST_F(Viewer, ClickBesideKnobPagesOnce) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  // Press and release reach the program together, long before a repeat
  // would come, however slow the machine.
  click(100);
  ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline));
  ASSERT_NO_FATAL_FAILURE(expectFraction(9.0f / 187.0f));
  EXPECT_TRUE(eventually([&] { return knobFrom(grab()) == 32; }, kDeadline));
  waitPastFirstRepeat(program_.out()[from]);
  const auto lines = untilSentinel(from, 1, nudge(9));
  EXPECT_EQ(texts(lines), std::vector<std::string>{"We got a \"slider(0.048128)\" event"});
}

struct Press {
  const char* name;
  int x;  // slider coordinate
  const char* traced;
  int offset;  // of the knob afterwards
};

void PrintTo(const Press& c, std::ostream* os) { *os << c.name; }

class PressAt : public Viewer, public testing::WithParamInterface<Press> {};

// The knob at 23 takes presses at 4 … 42; a press beside it pages, or stays
// at the end it already is at.
TEST_P(PressAt, TracesOnceForPressNoneForRelease) {
  const Press& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  click(c.x);
  ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline));
  ASSERT_NO_FATAL_FAILURE(expectFraction(fraction(c.offset, kSpan)));
  waitPastFirstRepeat(program_.out()[from]);
  const auto lines = untilSentinel(from, 1, nudge(c.offset));
  const std::string traced = std::string("We got a \"slider(") + c.traced + ")\" event";
  EXPECT_EQ(texts(lines), std::vector<std::string>{traced});
  ASSERT_EQ(sliderLine(fraction(c.offset, kSpan)), traced);
}

INSTANTIATE_TEST_SUITE_P(Pointer, PressAt,
                         testing::Values(Press{"KnobCentre", 23, "0.000000", 0},
                                         Press{"KnobLastOnZone", 42, "0.000000", 0},
                                         Press{"KnobFirstOnZone", 4, "0.000000", 0},
                                         Press{"JustAfterZone", 43, "0.048128", 9},
                                         Press{"BeforeKnobAtStart", 3, "0.000000", 0},
                                         Press{"SliderEnd", 235, "0.048128", 9}),
                         [](const testing::TestParamInfo<Press>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(Viewer, HeldPressOnKnobDoesNotRepeat) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  pointAt(kStart);
  screen_.button(true);
  // Held past the first repeat of a press beside the knob.
  ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline));
  waitPastFirstRepeat(program_.out()[from]);
  screen_.button(false);
  const auto lines = untilSentinel(from, 1, nudge(0));
  EXPECT_EQ(texts(lines), std::vector<std::string>{sliderLine(0.0f)});
}

// Held beside the knob, the slider pages once, again after about half a
// second, then about every 20 ms until the far end, and stops there.
TEST_F(Viewer, HeldPressBesideKnobRepeatsToTheEnd) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  pointAt(100);
  screen_.button(true);
  const bool reached = program_.waitOut(
      [](const std::vector<Line>& l) { return lastText(l) == sliderLine(1.0f); }, kDeadline);
  // Still held: no more paging once at the end. The steps come every
  // 20 ms, so a further one would come within this wait.
  std::this_thread::sleep_for(Ms(200));
  const auto held = since(from);
  screen_.button(false);
  const auto lines = untilSentinel(from, held.size(), nudge(kSpan));
  ASSERT_TRUE(reached) << "never reached 1.0";
  EXPECT_EQ(lines.size(), held.size()) << "traces after the end or on release";
  EXPECT_EQ(lastText(lines), sliderLine(1.0f));

  const auto offsets = sliderOffsets(lines, kSpan);
  ASSERT_EQ(offsets.size(), lines.size());
  // 23 → 32 → 41 … → 203 in steps of 9 (a page is 9.44 px), then 210.
  ASSERT_EQ(offsets.size(), 21u) << testing::PrintToString(texts(lines));
  for (size_t i = 0; i + 1 < offsets.size(); ++i) {
    EXPECT_EQ(offsets[i], 9 * static_cast<int>(i + 1)) << i;
  }
  EXPECT_EQ(offsets.back(), kSpan);

  // Only upper bounds, as lines are read in bunches on a busy machine (the
  // toolkit's own tests hold the 500 and 20 ms): the first repeat comes, and
  // the 19 further steps do not take another half second each.
  EXPECT_LE(lines[1].at - lines[0].at, Ms(2500) * support::timeScale());
  EXPECT_LE(lines.back().at - lines[1].at, Ms(19 * 250) * support::timeScale());
  ASSERT_NO_FATAL_FAILURE(expectPicture(second_));
}

// The knob follows the pointer's movement, not its position: grabbed 10 px
// right of its centre and moved 50 px, it stands 50 px further on.
TEST_F(Viewer, DragMovesKnobByPointerMovement) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  const int grabAt = kStart + 10;
  pointAt(grabAt);
  screen_.button(true);
  for (int dx = 1; dx <= 50; ++dx) pointAt(grabAt + dx);
  screen_.button(false);
  ASSERT_TRUE(program_.waitOutCount(from + 51, kDeadline));
  const auto lines = since(from);
  ASSERT_EQ(lines.size(), 51u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, sliderLine(fraction(static_cast<int>(i), kSpan))) << i;
  }
  EXPECT_EQ(lastText(lines), "We got a \"slider(0.267380)\" event");
  ASSERT_NO_FATAL_FAILURE(expectFraction(fraction(50, kSpan)));
  EXPECT_TRUE(eventually([&] { return knobFrom(grab()) == kStart + 50; }, kDeadline));

  // Outside the band (up to length − 7 = 229) the knob waits; back inside,
  // it moves on by the pointer's movement from the last place in the band.
  pointAt(kStart + 50);
  screen_.button(true);
  pointAt(100);
  pointAt(240);
  pointAt(230);
  pointAt(150);
  screen_.button(false);
  // Both drags, and nothing else, up to a sentinel's trace.
  const auto all = untilSentinel(from, 56, nudge(150 - kStart));
  ASSERT_EQ(all.size(), 56u) << testing::PrintToString(texts(all));
  const auto more = sliderOffsets(std::vector<Line>(all.begin() + 51, all.end()), kSpan);
  EXPECT_EQ(more, (std::vector<int>{50, 100 - kStart, 100 - kStart, 100 - kStart, 150 - kStart}));
}

PIXEL_TEST_F(Viewer, KnobLightsWhileHovered) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const int face = kSliderX + 10;  // a face pixel left of the grooves
  ASSERT_TRUE(unlitFace(grab().at(face, kStripY)));
  const size_t from = mark();
  pointAt(kStart);
  EXPECT_TRUE(eventually([&] { return litFace(grab().at(face, kStripY)); }, kDeadline));
  EXPECT_EQ(knobFrom(grab()), kStart);
  pointAt(kStart + 19);
  pointAt(kStart + 30);
  EXPECT_TRUE(eventually([&] { return unlitFace(grab().at(face, kStripY)); }, kDeadline));
  pointAt(kStart - 10);
  EXPECT_TRUE(eventually([&] { return litFace(grab().at(face, kStripY)); }, kDeadline));
  // Hovering moves nothing and reports nothing: no line before a
  // sentinel's, which leaves the knob lit.
  EXPECT_EQ(untilSentinel(from, 0, nudge(0)).size(), 0u);
  ASSERT_NO_FATAL_FAILURE(expectPicture(first_));
  EXPECT_TRUE(litFace(grab().at(face, kStripY)));
}

struct Leave {
  const char* name;
  int x, y;   // where the pointer goes, in window coordinates
  bool held;  // the button is down from the knob until there
};

void PrintTo(const Leave& c, std::ostream* os) { *os << c.name; }

class LeaveSlider : public Viewer, public testing::WithParamInterface<Leave> {};

// The pointer goes from the lit knob straight off the slider, so the slider
// sees no motion that would unlight it: leaving does, with no button held.
// A drag keeps its lit knob until the release.
PIXEL_TEST_P(LeaveSlider, KnobIsDrawnUnlitOnceNoButtonHoldsIt) {
  const Leave& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  // A face pixel left of the grooves of a knob at `knob`.
  auto lit = [&](int knob) { return litFace(grab().at(kSliderX + knob - 13, kStripY)); };
  auto unlit = [&] { return unlitFace(grab().at(kSliderX + kStart - 13, kStripY)); };
  const size_t from = mark();
  pointAt(kStart);
  ASSERT_TRUE(eventually([&] { return lit(kStart); }, kDeadline)) << "the hovered knob is not lit";
  if (c.held) {
    screen_.button(true);
    ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline));
  }
  screen_.move(c.x, c.y);
  if (c.held) {
    // The drag reports the move (the knob stays, as x does): the leave is
    // behind the program then. Two more steps off the slider, 5 px on and
    // back, move the knob: the frames that show it there and back again
    // are drawn after the leave, and still lit.
    ASSERT_TRUE(program_.waitOutCount(from + 2, kDeadline));
    for (const int knob : {kStart + 5, kStart}) {
      screen_.move(c.x + knob - kStart, c.y);
      EXPECT_TRUE(eventually([&] { return knobFrom(grab()) == knob && lit(knob); }, kDeadline))
          << "a drag off the slider unlit the knob, or it is not at " << knob;
    }
    screen_.button(false);
  }
  EXPECT_TRUE(eventually(unlit, kDeadline)) << "the knob is still drawn lit";
  EXPECT_EQ(knobFrom(grab()), kStart);
  const auto expected =
      c.held ? std::vector<std::string>{sliderLine(0.0f), sliderLine(0.0f),
                                        sliderLine(fraction(5, kSpan)), sliderLine(0.0f)}
             : std::vector<std::string>{};
  // The sentinel, beside the knob, once the knob has been seen unlit.
  pointAt(150);
  EXPECT_EQ(texts(untilSentinel(from, expected.size(), nudge(0))), expected);
  ASSERT_NO_FATAL_FAILURE(expectPicture(first_));
}

INSTANTIATE_TEST_SUITE_P(Pointer, LeaveSlider,
                         testing::Values(Leave{"IntoPicture", kSliderX + kStart, 100, false},
                                         Leave{"OutOfWindow", kSliderX + kStart, -40, false},
                                         Leave{"DragIntoPicture", kSliderX + kStart, 100, true},
                                         Leave{"DragOutOfWindow", kSliderX + kStart, -40, true}),
                         [](const testing::TestParamInfo<Leave>& i) {
                           return std::string(i.param.name);
                         });

// ------------------------------------------------------------ keys

struct KeyStep {
  KeySym key;
  int offset;  // of the knob afterwards; −1: the key is no slider key
};

// With the pointer over the slider, each slider key is one trace and the
// picture follows it; any other key is none.
PIXEL_TEST_F(Viewer, EachSliderKeyIsOneTrace) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  pointAt(150);  // keys go to the window under the pointer
  // A page is 236 / 25 = 9.44 pixels, truncated from where the knob stands.
  // Right and Left at and next to the far end are the other cases' sentinel.
  const std::vector<KeyStep> steps = {{XK_Right, 1},        {XK_Right, 2},
                                      {XK_a, -1},           {XK_Insert, -1},
                                      {XK_Left, 1},         {XK_End, kSpan},
                                      {XK_Down, kSpan - 1}, {XK_Right, kSpan},
                                      {XK_Left, kSpan - 1}, {XK_Page_Down, kSpan - 11},
                                      {XK_Home, 0}};
  const size_t from = mark();
  std::vector<std::string> expected;  // every trace since `from`
  int offset = 0;
  for (const KeyStep& step : steps) {
    SCOPED_TRACE(XKeysymToString(step.key));
    ASSERT_TRUE(screen_.tapKey(step.key)) << "no key for this symbol";
    if (step.offset >= 0) {
      offset = step.offset;
      expected.push_back(sliderLine(fraction(offset, kSpan)));
      // Keys are handled in order: a stray trace of an earlier key (of the
      // no-slider keys too) comes before this one's.
      ASSERT_TRUE(program_.waitOutCount(from + expected.size(), kDeadline));
      EXPECT_EQ(texts(since(from)), expected);
    }
    ASSERT_NO_FATAL_FAILURE(expectFraction(fraction(offset, kSpan)));
    EXPECT_TRUE(eventually([&] { return knobFrom(grab()) == kStart + offset; }, kDeadline));
  }
  // Nothing after the last key's trace either.
  EXPECT_EQ(texts(untilSentinel(from, expected.size(), nudge(offset))), expected);
}

// ------------------------------------------------------------ robustness

class NarrowWindow : public Viewer, public testing::WithParamInterface<std::pair<int, int>> {};

// Slider lengths below 49 leave no travel, 49 a single position, 50 two;
// below 1 there is no room for the slider at all.
TEST_P(NarrowWindow, KeepsRunningAndReportsFractionsInRange) {
  const auto [width, height] = GetParam();
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  click(100);
  ASSERT_NO_FATAL_FAILURE(expectFraction(fraction(9, kSpan)));
  size_t from = mark();
  screen_.resize(width, height);
  ASSERT_TRUE(program_.waitOut(
      [&](const std::vector<Line>& l) { return lastText(l) == reshapeLine(width, height); },
      kDeadline))
      << program_.errText();

  const int length = width - 2 * kSliderX;
  const int span = length - 49;
  EXPECT_TRUE(sliderWidth(std::max(length, 1)));
  for (int x = -8; x < length + 8; x += 3) click(x);
  for (int grabAt : {0, length / 2, length - 1}) {
    pointAt(grabAt);
    screen_.button(true);
    for (int x = -12; x < length + 12; x += 2) pointAt(x);
    for (int x = length + 12; x > -12; x -= 5) pointAt(x);
    screen_.button(false);
  }
  // Every trace of all that comes before a sentinel's.
  const auto lines = untilSentinel(from, 1, taller(width, height));
  ASSERT_TRUE(program_.running()) << program_.errText();
  // Without a travel every knob stands at one end or the other (offset 0
  // or 1), and reports 0 or 1.
  const auto offsets = sliderOffsets(lines, span);
  const float last = offsets.empty() ? fraction(9, kSpan) : fraction(offsets.back(), span);
  ASSERT_NO_FATAL_FAILURE(expectFraction(last));

  // Back to full size, the slider works as before.
  screen_.resize(kWidth, kHeight);
  ASSERT_TRUE(program_.waitOut(
      [&](const std::vector<Line>& l) { return lastText(l) == reshapeLine(kWidth, kHeight); },
      kDeadline))
      << program_.errText();
  ASSERT_TRUE(sliderWidth(kWidth - 2 * kSliderX));
  from = mark();
  click(kSpan + kStart + 19);
  click(kStart - 19);
  const auto after = sliderOffsets(untilSentinel(from, 2, taller(kWidth, kHeight)), kSpan);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_GE(fraction(after[0], kSpan), last);
  EXPECT_LE(after[1], after[0]);
  ASSERT_NO_FATAL_FAILURE(expectFraction(fraction(after[1], kSpan)));
  EXPECT_EQ(program_.errText(), "");
}

INSTANTIATE_TEST_SUITE_P(Window, NarrowWindow,
                         testing::Values(std::make_pair(70, kHeight), std::make_pair(69, kHeight),
                                         std::make_pair(40, kHeight), std::make_pair(20, kHeight),
                                         std::make_pair(15, kHeight), std::make_pair(1, 1),
                                         std::make_pair(kWidth, 12)),
                         sizeName);

// Thousands of drag events, sent as fast as the server takes them: one trace
// each, none lost, and the picture catches up with the last one soon after.
TEST_F(Viewer, DragStormTracesEveryEventAndCatchesUp) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  pointAt(kStart);
  screen_.button(true);
  constexpr int kMoves = 3000;
  int x = kStart;
  for (int i = 0; i < kMoves; ++i) {
    x = 30 + (i * 7) % 170;  // knob and pointer stay together inside the travel
    screen_.move(kSliderX + x, kStripY, i % 100 == 99);
  }
  screen_.button(false);
  const auto sent = Clock::now();
  ASSERT_TRUE(program_.waitOutCount(from + 1 + kMoves, 3 * kDeadline))
      << "got " << since(from).size() - 1 << " of " << kMoves << " drag traces";
  const float last = fraction(x - kStart, kSpan);
  ASSERT_NO_FATAL_FAILURE(expectFraction(last));
  EXPECT_LT(Clock::now() - sent, kDeadline) << "the program fell behind its input";
  const auto lines = untilSentinel(from, 1 + kMoves, nudge(x - kStart));
  EXPECT_EQ(lines.size(), 1u + kMoves);
  EXPECT_EQ(lastText(lines), sliderLine(last));
  EXPECT_TRUE(program_.running());
}

// Rapid clicks that leave the knob where it is: beside it at the start of
// its travel, and on it. Every press is one trace, every release none.
TEST_F(Viewer, ClickStormTracesEveryPress) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  constexpr int kClicks = 300;
  for (int i = 0; i < kClicks; ++i) {
    screen_.move(kSliderX + (i % 2 == 0 ? 1 : kStart + 5), kStripY, false);
    screen_.button(true, false);
    screen_.button(false, i % 50 == 49);
  }
  screen_.sync();
  // The last click is on the knob, where the sentinel's keys go too.
  const auto lines = untilSentinel(from, kClicks, nudge(0));
  EXPECT_EQ(lines.size(), static_cast<size_t>(kClicks));
  for (const Line& l : lines) ASSERT_EQ(l.text, sliderLine(0.0));
  ASSERT_NO_FATAL_FAILURE(expectPicture(first_));
  EXPECT_TRUE(program_.running());
}

TEST_F(Viewer, ResizeStormEndsInTheLastLayout) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  const std::vector<std::pair<int, int>> sizes = {{300, 276}, {180, 300}, {500, 276}, {256, 400},
                                                  {69, 276},  {15, 200},  {420, 310}};
  for (int round = 0; round < 15; ++round) {
    for (const auto& s : sizes) screen_.resize(s.first, s.second, false);
    screen_.sync();
  }
  screen_.resize(320, 290);
  ASSERT_TRUE(program_.waitOut(
      [](const std::vector<Line>& l) { return lastText(l) == reshapeLine(320, 290); }, kDeadline));
  const auto lines = untilSentinel(from, 1, taller(320, 290));
  for (const Line& l : lines) {
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(l.text.c_str(), "We got a \"reshape(%d, %d)\"", &w, &h), 2) << l.text;
    const bool requested =
        std::find(sizes.begin(), sizes.end(), std::make_pair(w, h)) != sizes.end();
    EXPECT_TRUE(requested || (w == 320 && h == 290)) << l.text;
  }
  EXPECT_EQ(lastText(lines), reshapeLine(320, 290));
  XWindowAttributes slider{};
  EXPECT_TRUE(eventually([&] { return screen_.child(slider) && slider.width == 300; }, kDeadline));
  ASSERT_NO_FATAL_FAILURE(expectPicture(first_));
  EXPECT_TRUE(program_.running());
}

// A one-second hold: one trace per repeat step, and once the button is up
// the picture shows the last one and nothing more is traced.
TEST_F(Viewer, PictureFollowsTheLastStepOfAHold) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  pointAt(100);
  screen_.button(true);
  // The hold itself: a second from the press as the program saw it.
  ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline));
  std::this_thread::sleep_for(Ms(1000));
  screen_.button(false);
  const auto released = Clock::now();
  // A step comes every 20 ms while held: one that the release failed to
  // stop would come within this wait, ahead of the sentinel's trace.
  std::this_thread::sleep_for(Ms(100));
  const auto lines = untilSentinel(from, 1, taller(kWidth, kHeight));
  const auto offsets = sliderOffsets(lines, kSpan);
  ASSERT_GE(offsets.size(), 2u) << "no repeat within a second";
  for (size_t i = 0; i < offsets.size(); ++i) {
    EXPECT_EQ(offsets[i], std::min(9 * static_cast<int>(i + 1), kSpan)) << i;
  }
  for (const Line& l : lines) {
    EXPECT_LT(l.at - released, Ms(1000) * support::timeScale()) << "traced long after release";
  }
  // The sentinel kept the knob where the last step put it.
  ASSERT_NO_FATAL_FAILURE(
      expectFraction(fraction(offsets.back(), kSpan), Ms(3000) * support::timeScale()));
  EXPECT_TRUE(eventually([&] { return knobFrom(grab()) == kStart + offsets.back(); }, kDeadline));
}

}  // namespace

int main(int argc, char** argv) {
  support::initTests(&argc, argv);
  return RUN_ALL_TESTS();
}
