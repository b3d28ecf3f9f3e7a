// Where the canvas sits in the picture area: the zoom, fitting, settling
// in bounds, zooming about a point, panning after a resize, and the canvas
// pixel under an area pixel.
//
// Area pixels count from the picture area's top-left corner (the window
// below the slider strip). A view puts the canvas's top-left corner at
// (left, top) in the area and shows `zoom` screen pixels per canvas pixel.

#ifndef FADEWELL_COMPARE_VIEW_GEOMETRY_H
#define FADEWELL_COMPARE_VIEW_GEOMETRY_H

#include "compare/view/canvas.h"

namespace compare {

constexpr double kMinZoom = 1.0 / 64;  // the wheel's range
constexpr double kMaxZoom = 32;

struct View {
  double zoom = 1;  // screen pixels per canvas pixel
  double left = 0;  // area position of the canvas's top-left corner
  double top = 0;
  bool fitted = false;  // the zoom follows the area's size
};

// Whether `zoom` is one of the wheel's powers of two, drawn exactly.
bool exactZoom(double zoom);

// The reduction a frame at `zoom` is drawn from: 0 at 100 % and above, k
// from 1/2^k on (a zoom between two takes the finer).
int levelFor(double zoom);

// Whether a frame of this view reads the kept levels (kFirstKept up) of
// the reductions or the largest differences; else it reads only the
// pictures.
inline bool readsKeptLevels(const View& view) { return levelFor(view.zoom) >= kFirstKept; }

// The zoom at which the whole canvas fits into an area of this size.
double fitZoom(int canvasWidth, int canvasHeight, int areaWidth, int areaHeight);

// The next power of two after `zoom` in `direction` (1 in, −1 out) within
// kMinZoom … kMaxZoom; `zoom` itself when there is none.
double zoomStep(double zoom, int direction);

// Puts the view in bounds for an area of this size: a canvas narrower (or
// lower) than the area is centred in it, a larger one keeps the area's
// centre on it; at an exact zoom its corner lands on whole pixels.
void settle(View& view, int canvasWidth, int canvasHeight, int areaWidth, int areaHeight);

// The canvas fitted and centred in the area.
View fittedView(int canvasWidth, int canvasHeight, int areaWidth, int areaHeight);

// `zoom` with the canvas point at area point (x, y) staying there.
View zoomedAt(const View& view, double zoom, double x, double y, int canvasWidth, int canvasHeight,
              int areaWidth, int areaHeight);

// The view after the area changed from `before` to `after` (width, height):
// a fitted view fits again, a zoomed one keeps its zoom and the canvas point
// at the area's centre.
View resized(const View& view, int canvasWidth, int canvasHeight, int beforeWidth, int beforeHeight,
             int afterWidth, int afterHeight);

// The canvas pixel whose area pixel (x, y) shows it; false outside the canvas.
bool canvasPixel(const View& view, int canvasWidth, int canvasHeight, int x, int y, int& cx,
                 int& cy);

// The screen columns (or rows) first … last − 1 whose centres fall on the
// canvas, for a canvas `size` long placed at `at`.
void coveredSpan(double at, double size, double zoom, int area, int& first, int& last);

}  // namespace compare

#endif  // FADEWELL_COMPARE_VIEW_GEOMETRY_H
