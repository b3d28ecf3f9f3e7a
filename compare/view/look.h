// What a frame shows: the looks (fade, swipe, difference, marks, either
// picture alone) of the canvas as a view places it, drawn into an RGB frame
// for GL, and the marks look at full size for writing it as a picture.

#ifndef FADEWELL_COMPARE_VIEW_LOOK_H
#define FADEWELL_COMPARE_VIEW_LOOK_H

#include <cstddef>
#include <vector>

#include "compare/view/canvas.h"
#include "compare/view/geometry.h"

namespace compare {

constexpr unsigned char kGrey = 0x40;                 // the area outside the canvas
constexpr unsigned char kMagenta[3] = {255, 0, 255};  // a differing pixel in the marks look

// The marks look's light ghost of a first picture's channel value.
inline unsigned char ghost(unsigned char v) { return static_cast<unsigned char>(191 + v / 4); }

// kFade blends the pictures by t; kSwipe shows the second left of
// ⌊t · canvas width⌋ and the first right of it; kDifference shows d times
// the factor, saturated; kMarks the first picture ghosted with each pixel
// that differs at the threshold magenta; kFirst and kSecond one picture
// alone, as the fade at t = 0 and t = 1 does. A screen pixel covering
// several canvas pixels shows, in kDifference, the largest d among them per
// channel, and in kMarks magenta when any of them differs.
enum class Mode { kFade, kSwipe, kDifference, kMarks, kFirst, kSecond };

struct Look {
  Mode mode = Mode::kFade;
  float t = 0;        // the slider's fraction
  int factor = 1;     // difference gain: 1, 2, 4, 8 or 16
  int threshold = 0;  // marks: a pixel differs when its largest d exceeds this
};

// Where a frame's pixels are computed; kept between frames, so that a view
// that has not moved reuses its resampled pictures. Each is made when a look
// first needs it (resampledWidth = -1 drops them all).
struct Frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // width × height × 3, bottom row first, as GL takes it
  // The two pictures as a resampled view shows them, the largest d under
  // each screen pixel, and the view they are for.
  std::vector<unsigned char> resampled[2];
  std::vector<unsigned char> resampledLargest;
  unsigned resampledMade = 0;  // bit n: resampled[n]; bit 2: resampledLargest
  View resampledView;
  int resampledWidth = -1, resampledHeight = -1;
};

// Draws the area (width × height) as `view` and `look` show the canvas: an
// exact zoom on whole pixels from one level's blocks, any other through the
// resampler (compare/view/resample.h).
void render(const Canvas& canvas, const View& view, const Look& look, int width, int height,
            Frame& frame);

// Row `row` of the marks look at full size (canvas width × 3 bytes, RGB),
// for writing the marks as a picture.
void marksImageRow(const Canvas& canvas, int threshold, int row, unsigned char* out);

// The frame's pixel at area pixel (x, y), y from the top.
inline const unsigned char* framePixel(const Frame& frame, int x, int y) {
  return &frame.rgb[(static_cast<size_t>(frame.height - 1 - y) * frame.width + x) * 3];
}

}  // namespace compare

#endif  // FADEWELL_COMPARE_VIEW_LOOK_H
