// The viewer as a real process on a real X server: trace lines from its
// standard output, pixels read back from its window, pointer input and
// window resizes sent through the X server.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program.h"

namespace {

using fw::Clock;
using fw::Line;
using fw::Ms;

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

// How much slower than usual the program may run: FADEWELL_TEST_TIME_SCALE,
// set for runs under valgrind. Only deadlines and upper bounds grow with it.
int timeScale() {
  const char* v = std::getenv("FADEWELL_TEST_TIME_SCALE");
  const int scale = v != nullptr ? std::atoi(v) : 1;
  return scale > 1 ? scale : 1;
}
const int kTimeScale = timeScale();

// Generous: the sanitizer build on a loaded machine is slow to start.
const Ms kStartup(20000 * kTimeScale);
const Ms kDeadline(10000 * kTimeScale);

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

// The fraction the slider reports with its knob `offset` pixels along a
// travel of `span`.
float fraction(int offset, int span) {
  return static_cast<float>(static_cast<double>(offset) / span);
}

std::string sliderLine(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "We got a \"slider(%f)\" event", value);
  return buf;
}

std::string reshapeLine(int width, int height) {
  return "We got a \"reshape(" + std::to_string(width) + ", " + std::to_string(height) +
         ")\" event";
}

bool parseSlider(const std::string& line, double& value) {
  char tail = 0;
  return std::sscanf(line.c_str(), "We got a \"slider(%lf)\" event%c", &value, &tail) == 1;
}

bool isReshape(const std::string& line) {
  int w = 0, h = 0;
  char tail = 0;
  return std::sscanf(line.c_str(), "We got a \"reshape(%d, %d)\" event%c", &w, &h, &tail) == 2 &&
         line == reshapeLine(w, h);
}

// The slider values traced in `lines`; every line must be a well-formed trace
// and every value a number in 0 … 1.
std::vector<double> sliderValues(const std::vector<Line>& lines) {
  std::vector<double> values;
  for (const Line& l : lines) {
    double v = 0;
    if (parseSlider(l.text, v)) {
      EXPECT_TRUE(std::isfinite(v) && v >= 0.0 && v <= 1.0) << l.text;
      if (std::isfinite(v)) {
        EXPECT_EQ(l.text, sliderLine(v));
      }
      values.push_back(v);
    } else {
      EXPECT_TRUE(isReshape(l.text)) << "not a trace line: \"" << l.text << "\"";
    }
  }
  return values;
}

// The knob offset along a travel of `span` that prints as `value`.
int offsetOf(double value, int span) {
  if (span <= 0) return 0;
  const int offset = static_cast<int>(std::lround(value * span));
  EXPECT_NEAR(static_cast<double>(offset) / span, value, 1e-6) << "not a knob position: " << value;
  return offset;
}

bool near(const unsigned char* p, int r, int g, int b, int tolerance = 2) {
  return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
         std::abs(p[2] - b) <= tolerance;
}
bool white(const unsigned char* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
bool knobFace(const unsigned char* p) { return near(p, 147, 128, 128) || near(p, 185, 166, 166); }
bool litFace(const unsigned char* p) { return near(p, 185, 166, 166); }
bool troughFace(const unsigned char* p) { return near(p, 121, 77, 77); }

// The knob position in slider coordinates, from the face pixels in the
// strip's middle row (the face runs from knob − 17 to knob + 19), or −1.
int knobFrom(const xwin::Pixels& px) {
  int first = -1, last = -1;
  for (int x = 0; x < px.width; ++x) {
    if (knobFace(px.at(x, kStripY))) {
      if (first < 0) first = x;
      last = x;
    }
  }
  if (first < 0 || last - first != 36) return -1;
  return first - kSliderX + 17;
}

// "" when the window's bottom-left 256 × 256 (as far as it is visible)
// shows `img`, else where it does not.
std::string pictureDiff(const xwin::Pixels& px, const Image& img) {
  const int cols = std::min(kSide, px.width);
  const int rows = std::min(kSide, px.height - kStrip);
  long bad = 0;
  std::ostringstream first;
  for (int i = 0; i < rows; ++i) {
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

bool eventually(const std::function<bool()>& done, Ms timeout) {
  const auto until = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(Ms(20));
  }
  return true;
}

void writeFile(const std::string& path, const Image& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

class Viewer : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && *display != '\0')
        << "DISPLAY is not set: these tests need an X server (run them through scripts/xvfb.sh)";
    const char* bin = std::getenv("FADEWELL_BIN");
    ASSERT_TRUE(bin != nullptr && *bin != '\0') << "FADEWELL_BIN must name the fadewell program";
    bin_ = bin;
    ASSERT_TRUE(screen_.open()) << "cannot open display " << display << " with XTest";
    ASSERT_TRUE(screen_.gone(kTitle, Ms(5000))) << "another Fadewell window is open";
    char tmpl[] = "/tmp/fadewell-viewer-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    screen_.park();
    ASSERT_NO_FATAL_FAILURE(writeFile(path("image1.raw"), first_));
    ASSERT_NO_FATAL_FAILURE(writeFile(path("image2.raw"), second_));
  }

  void TearDown() override {
    program_.stop();
    if (screen_.display() != nullptr) {
      screen_.park();
      EXPECT_TRUE(screen_.gone(kTitle, Ms(5000))) << "the window outlived its process";
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string path(const char* name) const { return dir_ + "/" + name; }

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
  // Waits until `n` lines have arrived since `from` and none for `quiet`.
  std::vector<Line> settleSince(size_t from, size_t n, Ms quiet = Ms(300)) {
    program_.waitOutCount(from + n, kDeadline);
    program_.settle(quiet, kDeadline);
    return since(from);
  }

  static std::vector<std::string> texts(const std::vector<Line>& lines) {
    std::vector<std::string> t;
    for (const Line& l : lines) t.push_back(l.text);
    return t;
  }

  std::string bin_;
  std::string dir_;
  fw::Program program_;
  fw::Screen screen_;
  const Image first_ = firstImage();
  const Image second_ = secondImage();
};

// ---------------------------------------------------------------- start-up

TEST_F(Viewer, StartsWithReshapeTraceAndTheFirstPicture) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  program_.settle(Ms(300), kDeadline);
  EXPECT_EQ(texts(program_.out()), std::vector<std::string>{reshapeLine(kWidth, kHeight)});
  EXPECT_EQ(program_.errText(), "");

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
  EXPECT_TRUE(program_.running());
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
  EXPECT_EQ(program_.out().back().text, sliderLine(1.0));
  EXPECT_TRUE(program_.running());

  const auto err = program_.err();
  const auto stdOut = program_.out();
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
TEST_P(Resize, StretchesSliderAndKeepsPictureAtBottomLeft) {
  const auto [width, height] = GetParam();
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const float t = fraction(9, kSpan);
  click(100);
  ASSERT_NO_FATAL_FAILURE(expectFraction(t));

  size_t from = mark();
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

  // The slider now reports along its longer travel.
  from = mark();
  click(knob);
  const auto lines = settleSince(from, 1);
  EXPECT_EQ(texts(lines), std::vector<std::string>{sliderLine(fraction(knob - kStart, span))});
  EXPECT_TRUE(program_.running());
}

// Names a window-size case "WIDTHxHEIGHT".
std::string sizeName(const testing::TestParamInfo<std::pair<int, int>>& i) {
  return std::to_string(i.param.first) + "x" + std::to_string(i.param.second);
}

INSTANTIATE_TEST_SUITE_P(Window, Resize,
                         testing::Values(std::make_pair(400, 276), std::make_pair(330, 350)),
                         sizeName);

// ------------------------------------------------------------ pointer

TEST_F(Viewer, ClickBesideKnobPagesOnce) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  pointAt(100);
  screen_.button(true);
  ASSERT_TRUE(program_.waitOutCount(from + 1, kDeadline));
  screen_.button(false);
  // The first repeat would come half a second after the press.
  const auto lines = settleSince(from, 1, Ms(800));
  EXPECT_EQ(texts(lines), std::vector<std::string>{"We got a \"slider(0.048128)\" event"});
  ASSERT_NO_FATAL_FAILURE(expectFraction(9.0f / 187.0f));
  EXPECT_TRUE(eventually([&] { return knobFrom(grab()) == 32; }, kDeadline));
}

struct Press {
  const char* name;
  int x;  // slider coordinate
  const char* traced;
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
  const auto lines = settleSince(from, 1, Ms(800));
  EXPECT_EQ(texts(lines),
            std::vector<std::string>{std::string("We got a \"slider(") + c.traced + ")\" event"});
  double v = 0;
  ASSERT_TRUE(parseSlider(lines.back().text, v));
  ASSERT_NO_FATAL_FAILURE(expectFraction(fraction(offsetOf(v, kSpan), kSpan)));
}

INSTANTIATE_TEST_SUITE_P(
    Pointer, PressAt,
    testing::Values(Press{"KnobCentre", 23, "0.000000"}, Press{"KnobLastOnZone", 42, "0.000000"},
                    Press{"KnobFirstOnZone", 4, "0.000000"}, Press{"JustAfterZone", 43, "0.048128"},
                    Press{"BeforeKnobAtStart", 3, "0.000000"}, Press{"SliderEnd", 235, "0.048128"}),
    [](const testing::TestParamInfo<Press>& i) { return std::string(i.param.name); });

TEST_F(Viewer, HeldPressOnKnobDoesNotRepeat) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  pointAt(kStart);
  screen_.button(true);
  std::this_thread::sleep_for(Ms(900));
  screen_.button(false);
  const auto lines = settleSince(from, 1, Ms(300));
  EXPECT_EQ(texts(lines), std::vector<std::string>{sliderLine(0.0)});
}

// Held beside the knob, the slider pages once, again after about half a
// second, then about every 20 ms until the far end, and stops there.
TEST_F(Viewer, HeldPressBesideKnobRepeatsToTheEnd) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const size_t from = mark();
  pointAt(100);
  screen_.button(true);
  const bool reached = program_.waitOut(
      [](const std::vector<Line>& l) { return !l.empty() && l.back().text == sliderLine(1.0); },
      kDeadline);
  // Still held: no more paging once at the end.
  std::this_thread::sleep_for(Ms(400));
  const auto held = since(from);
  screen_.button(false);
  const auto lines = settleSince(from, held.size(), Ms(700));
  ASSERT_TRUE(reached) << "never reached 1.0";
  EXPECT_EQ(lines.size(), held.size()) << "traces after the end or on release";
  EXPECT_EQ(lines.back().text, sliderLine(1.0));

  const auto values = sliderValues(lines);
  ASSERT_EQ(values.size(), lines.size());
  // 23 → 32 → 41 … → 203 in steps of 9 (a page is 9.44 px), then 210.
  ASSERT_EQ(values.size(), 21u) << testing::PrintToString(texts(lines));
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    EXPECT_EQ(offsetOf(values[i], kSpan), 9 * static_cast<int>(i + 1)) << i;
  }
  EXPECT_EQ(offsetOf(values.back(), kSpan), kSpan);

  const auto firstRepeat = lines[1].at - lines[0].at;
  EXPECT_GE(firstRepeat, Ms(300));
  EXPECT_LE(firstRepeat, Ms(2500) * kTimeScale);
  // 19 further steps about 20 ms apart; the bounds leave room for slow
  // frames and for lines read in bunches, not for another half second each.
  const auto rest = lines.back().at - lines[1].at;
  EXPECT_GE(rest, Ms(19 * 10));
  EXPECT_LE(rest, Ms(19 * 250) * kTimeScale);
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
  const auto lines = settleSince(from, 51);
  const auto values = sliderValues(lines);
  ASSERT_EQ(values.size(), 51u);
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(lines[i].text, sliderLine(fraction(static_cast<int>(i), kSpan))) << i;
  }
  EXPECT_EQ(lines.back().text, "We got a \"slider(0.267380)\" event");
  ASSERT_NO_FATAL_FAILURE(expectFraction(fraction(50, kSpan)));
  EXPECT_TRUE(eventually([&] { return knobFrom(grab()) == kStart + 50; }, kDeadline));

  // Outside the band (up to length − 7 = 229) the knob waits; back inside,
  // it moves on by the pointer's movement from the last place in the band.
  const size_t back = mark();
  pointAt(kStart + 50);
  screen_.button(true);
  pointAt(100);
  pointAt(240);
  pointAt(230);
  pointAt(150);
  screen_.button(false);
  const auto more = sliderValues(settleSince(back, 5));
  ASSERT_EQ(more.size(), 5u);
  EXPECT_EQ(offsetOf(more[0], kSpan), 50);
  EXPECT_EQ(offsetOf(more[1], kSpan), 100 - kStart);
  EXPECT_EQ(offsetOf(more[2], kSpan), 100 - kStart);
  EXPECT_EQ(offsetOf(more[3], kSpan), 100 - kStart);
  EXPECT_EQ(offsetOf(more[4], kSpan), 150 - kStart);
}

TEST_F(Viewer, KnobLightsWhileHovered) {
  ASSERT_NO_FATAL_FAILURE(launchShowing());
  const int face = kSliderX + 10;  // a face pixel left of the grooves
  ASSERT_TRUE(near(grab().at(face, kStripY), 147, 128, 128));
  const size_t from = mark();
  pointAt(kStart);
  EXPECT_TRUE(eventually([&] { return near(grab().at(face, kStripY), 185, 166, 166); }, kDeadline));
  EXPECT_EQ(knobFrom(grab()), kStart);
  pointAt(kStart + 19);
  pointAt(kStart + 30);
  EXPECT_TRUE(eventually([&] { return near(grab().at(face, kStripY), 147, 128, 128); }, kDeadline));
  pointAt(kStart - 10);
  EXPECT_TRUE(eventually([&] { return litFace(grab().at(face, kStripY)); }, kDeadline));
  // Hovering moves nothing and reports nothing.
  program_.settle(Ms(300), kDeadline);
  EXPECT_EQ(since(from).size(), 0u);
  ASSERT_NO_FATAL_FAILURE(expectPicture(first_));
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
      [&](const std::vector<Line>& l) {
        return !l.empty() && l.back().text == reshapeLine(width, height);
      },
      kDeadline))
      << program_.errText();

  const int length = width - 2 * kSliderX;
  EXPECT_TRUE(sliderWidth(std::max(length, 1)));
  for (int x = -8; x < length + 8; x += 3) click(x);
  for (int grabAt : {0, length / 2, length - 1}) {
    pointAt(grabAt);
    screen_.button(true);
    for (int x = -12; x < length + 12; x += 2) pointAt(x);
    for (int x = length + 12; x > -12; x -= 5) pointAt(x);
    screen_.button(false);
  }
  program_.settle(Ms(700), kDeadline);
  ASSERT_TRUE(program_.running()) << program_.errText();
  const auto values = sliderValues(since(from));
  // Without a travel every knob stands at one end or the other.
  for (double v : values) EXPECT_TRUE(v == 0.0 || v == 1.0 || length >= 50) << v;
  const float last = values.empty() ? fraction(9, kSpan) : static_cast<float>(values.back());
  ASSERT_NO_FATAL_FAILURE(expectFraction(last));

  // Back to full size, the slider works as before.
  screen_.resize(kWidth, kHeight);
  ASSERT_TRUE(program_.waitOut(
      [&](const std::vector<Line>& l) {
        return !l.empty() && l.back().text == reshapeLine(kWidth, kHeight);
      },
      kDeadline))
      << program_.errText();
  ASSERT_TRUE(sliderWidth(kWidth - 2 * kSliderX));
  from = mark();
  click(kSpan + kStart + 19);
  click(kStart - 19);
  const auto after = sliderValues(settleSince(from, 2));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_GE(after[0], last);
  EXPECT_LE(after[1], after[0]);
  ASSERT_NO_FATAL_FAILURE(expectFraction(fraction(offsetOf(after[1], kSpan), kSpan)));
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
  ASSERT_TRUE(program_.waitOutCount(from + 1 + kMoves, Ms(30000)))
      << "got " << since(from).size() - 1 << " of " << kMoves << " drag traces";
  const float last = fraction(x - kStart, kSpan);
  ASSERT_NO_FATAL_FAILURE(expectFraction(last));
  EXPECT_LT(Clock::now() - sent, kDeadline) << "the program fell behind its input";
  const auto lines = settleSince(from, 1 + kMoves);
  EXPECT_EQ(lines.size(), 1u + kMoves);
  EXPECT_EQ(lines.back().text, sliderLine(last));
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
  const auto lines = settleSince(from, kClicks, Ms(800));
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
      [](const std::vector<Line>& l) {
        return !l.empty() && l.back().text == reshapeLine(320, 290);
      },
      kDeadline));
  const auto lines = settleSince(from, 1);
  for (const Line& l : lines) {
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(l.text.c_str(), "We got a \"reshape(%d, %d)\"", &w, &h), 2) << l.text;
    const bool requested =
        std::find(sizes.begin(), sizes.end(), std::make_pair(w, h)) != sizes.end();
    EXPECT_TRUE(requested || (w == 320 && h == 290)) << l.text;
  }
  EXPECT_EQ(lines.back().text, reshapeLine(320, 290));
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
  std::this_thread::sleep_for(Ms(1000));
  screen_.button(false);
  const auto released = Clock::now();
  const auto lines = settleSince(from, 1, Ms(700));
  const auto values = sliderValues(lines);
  ASSERT_GE(values.size(), 2u) << "no repeat within a second";
  for (size_t i = 0; i < values.size(); ++i) {
    const int expected = std::min(9 * static_cast<int>(i + 1), kSpan);
    EXPECT_EQ(offsetOf(values[i], kSpan), expected) << i;
  }
  for (const Line& l : lines) EXPECT_LT(l.at - released, Ms(1000)) << "traced long after release";
  ASSERT_NO_FATAL_FAILURE(
      expectFraction(fraction(offsetOf(values.back(), kSpan), kSpan), Ms(3000)));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
