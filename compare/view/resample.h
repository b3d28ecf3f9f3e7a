// The resampler: the pictures, and their largest differences, as a view at
// any zoom shows them, one value a screen pixel, for the looks to combine.
// Zoomed in, the nearest canvas pixel; zoomed out, a tent filter over the
// finer of the two reductions around the zoom; the largest d is the
// largest over each screen pixel's footprint.

#ifndef FADEWELL_COMPARE_VIEW_RESAMPLE_H
#define FADEWELL_COMPARE_VIEW_RESAMPLE_H

#include "compare/view/canvas.h"
#include "compare/view/geometry.h"
#include "compare/view/look.h"

namespace compare {

// A look's sources, as bits (Frame::resampledMade's).
constexpr unsigned kFirstPicture = 1, kSecondPicture = 2, kLargest = 4;
constexpr unsigned kBoth = kFirstPicture | kSecondPicture;

// Makes the frame's resampled sources in `wanted` for the view (each
// frame.width × frame.height × 3, top row first; black, or 0, off the
// canvas), those it does not hold for it yet, on the view's threads.
void resample(const Canvas& canvas, const View& view, unsigned wanted, Frame& frame);

}  // namespace compare

#endif  // FADEWELL_COMPARE_VIEW_RESAMPLE_H
