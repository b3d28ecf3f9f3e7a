// The compare program's view maths, with no window, in parts
// (compare/view/):
//   canvas.h      two pictures placed on one canvas, and their grids
//   reductions.h  their area-averaged reductions, the reductions of their
//                 largest differences, and any level's rows
//   geometry.h    the zoom, fit, settling and panning of the canvas in the
//                 picture area
//   look.h        the pixels a frame shows in each look (fade, swipe,
//                 difference, marks), drawn through
//   resample.h    the resampler, for zooms that are not exact
//   kernels.h     the byte kernels for each processor family, behind one
//                 table chosen by the process's vector level (simd/simd.h)
//   pool.h        the threads the view and the differences share

#ifndef FADEWELL_COMPARE_VIEW_H
#define FADEWELL_COMPARE_VIEW_H

#include "compare/view/canvas.h"
#include "compare/view/geometry.h"
#include "compare/view/look.h"
#include "compare/view/pool.h"
#include "compare/view/reductions.h"

#endif  // FADEWELL_COMPARE_VIEW_H
