// A program that makes its sliders in one source file and compiles the
// toolkit in another (tests/two_files), run on a real X server: one
// toolkit state serves both files, so layout places every slider and the
// reports reach the other file's callback. FADEWELL_BIN names the build to
// run: in C, in C and C++, or built against the installed toolkit with CMake
// or with make and pkg-config.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <X11/keysym.h>

#include "tests/support/knobs.h"
#include "tests/support/pixel_cases.h"
#include "tests/support/program.h"

namespace {

using support::Rect;

const char* const kTitle = "Two files";
using support::kDeadline;
using support::kStartup;

// Balance (at 0.25) along the bottom, level (at 0.75) on the right edge.
Rect balanceIn(int width, int height) { return {10, height - 20, width - 20, 20}; }
Rect levelIn(int width, int height) { return {width - 20, 10, 20, height - 40}; }

// Knob position for a quarter or three quarters of the travel (length − 49).
int knobAt(int quarters, int length) { return 23 + (length - 49) * quarters / 4; }

class TwoFiles : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(harness_.setUp(), "");
    ASSERT_EQ(support::launch(program_, screen_, harness_.bin, kTitle), "");
  }

  void TearDown() override { support::expectCleanEnd(program_, screen_, kTitle); }

  // "" once both sliders sit where layout puts them in a width × height
  // window, with their knobs drawn at their fractions.
  std::string layoutDiff(int width, int height) {
    const Rect balance = balanceIn(width, height), level = levelIn(width, height);
    std::vector<Rect> want{balance, level}, got;
    std::sort(want.begin(), want.end());
    if (!support::children(screen_, got)) return "cannot list the window's children";
    if (got != want) return "subwindows " + testing::PrintToString(got);
    xwin::Pixels px;
    if (!screen_.grab(px)) return "cannot read the window";
    const support::Extent b = support::faceOf(px, balance, false);
    const support::Extent l = support::faceOf(px, level, true);
    if (!(b == support::faceFor(knobAt(1, balance.width), balance.width))) {
      return "balance knob face over " + testing::PrintToString(b);
    }
    if (!(l == support::faceFor(knobAt(3, level.height), level.height))) {
      return "level knob face over " + testing::PrintToString(l);
    }
    return "";
  }

  void expectLayout(int width, int height) {
    std::string diff;
    support::eventually(
        [&] {
          diff = layoutDiff(width, height);
          return diff.empty();
        },
        kDeadline);
    ASSERT_EQ(diff, "") << "in a " << width << " × " << height << " window";
  }

  support::Harness harness_;
  support::Screen& screen_ = harness_.screen;
  support::Program program_;
};

// The sliders come out of glutCreateSubWindow at a guessed geometry; only
// the toolkit's layout, reached from the other file, puts them in place.
PIXEL_TEST_F(TwoFiles, LayoutPlacesTheOtherFilesSliders) {
  ASSERT_NO_FATAL_FAILURE(expectLayout(240, 180));
  screen_.resize(330, 260);
  ASSERT_NO_FATAL_FAILURE(expectLayout(330, 260));

  // A press on each knob reaches its callback in the other file.
  const Rect balance = balanceIn(330, 260), level = levelIn(330, 260);
  for (const auto& [rect, vertical, knob] :
       {std::make_tuple(balance, false, knobAt(1, balance.width)),
        std::make_tuple(level, true, knobAt(3, level.height))}) {
    int x = 0, y = 0;
    support::pointAt(rect, vertical, knob, x, y);
    screen_.move(x, y);
    screen_.button(true);
    screen_.button(false);
  }
  ASSERT_TRUE(program_.waitOutCount(2, kDeadline)) << program_.outText() << program_.errText();
  // A sentinel, with the pointer still over the level knob: Up and Down,
  // one trace each of a pixel's move, 129 of 171 and back. Events are
  // handled in order, so a stray line of the presses would come before
  // these, and the knob ends where it was.
  ASSERT_TRUE(screen_.tapKey(XK_Up));
  ASSERT_TRUE(screen_.tapKey(XK_Down));
  const std::string sentinel = "level 0.754386\nlevel 0.748538\n";
  EXPECT_TRUE(program_.waitOut(
      [&](const std::vector<support::Line>& l) {
        return l.size() >= 4 && l[l.size() - 2].text + "\n" + l.back().text + "\n" == sentinel;
      },
      kDeadline));
  // 65 of 261 and 128 of 171, and nothing else before the sentinel.
  EXPECT_EQ(program_.outText(), "balance 0.249042\nlevel 0.748538\n" + sentinel);
  EXPECT_EQ(program_.errText(), "");
}

}  // namespace

int main(int argc, char** argv) {
  support::initTests(&argc, argv);
  return RUN_ALL_TESTS();
}
