/*
 * Works out where the canvas sits in the picture area, one axis at a time, in doubles. Fitting,
 * zooming and resizing each build a new view and end in settle, which bounds the position for the
 * view's final zoom. canvasPixel and coveredSpan then map between area and canvas by testing pixel
 * centres.
 */
#include "compare/view/geometry.h"

#include <algorithm>
#include <cmath>

namespace compare {

namespace {

double settleAxis(double at, double size, double zoom, int area) {
  const double extent = size * zoom;
  if (extent <= area) return (area - extent) / 2;
  // For an area of 100 and an extent of 300, the position stays within −250 … 50, where one edge
  // of the canvas meets the area's centre.
  return std::clamp(at, area / 2.0 - extent, area / 2.0);
}

}  // namespace

int levelFor(double zoom) {
  // A zoom of 0.3 gives log2(3.33) = 1.74, so level 1. Fitted zooms may lie below kMinZoom, hence
  // the clamp to kLevels.
  return zoom >= 1 ? 0 : std::clamp(static_cast<int>(std::floor(std::log2(1 / zoom))), 0, kLevels);
}

bool exactZoom(double zoom) {
  // Written as a negation so that NaN fails too.
  if (!(zoom >= kMinZoom && zoom <= kMaxZoom)) return false;
  int exponent = 0;
  return std::frexp(zoom, &exponent) == 0.5;
}

double fitZoom(int canvasWidth, int canvasHeight, int areaWidth, int areaHeight) {
  if (canvasWidth <= 0 || canvasHeight <= 0) return 1;  // nothing to fit
  const double across = static_cast<double>(std::max(areaWidth, 1)) / canvasWidth;
  const double down = static_cast<double>(std::max(areaHeight, 1)) / canvasHeight;
  return std::min(across, down);
}

double zoomStep(double zoom, int direction) {
  int exponent = 0;
  // The mantissa lies in [0.5, 1) and is 0.5 just for powers of two. Zoom 3 steps to 4 or 2; zoom
  // 4, already a power, steps to 8 or 2.
  const double mantissa = std::frexp(zoom, &exponent);  // zoom = mantissa · 2^exponent
  // The power of two at or below zoom is 2^(exponent − 1).
  double next = std::ldexp(1.0, exponent - 1);
  if (direction > 0) {
    next *= 2;
  } else if (mantissa == 0.5) {
    next /= 2;
  }
  // A fitted zoom can lie outside the range, and this clamp may then move against the direction
  // asked for; the test below catches that.
  if (next > kMaxZoom) next = kMaxZoom;
  if (next < kMinZoom) next = kMinZoom;
  // Nothing further that way.
  if ((direction > 0 && next <= zoom) || (direction < 0 && next >= zoom)) return zoom;
  return next;
}

void settle(View& view, int canvasWidth, int canvasHeight, int areaWidth, int areaHeight) {
  view.left = settleAxis(view.left, canvasWidth, view.zoom, areaWidth);
  view.top = settleAxis(view.top, canvasHeight, view.zoom, areaHeight);
  // Round after centring, which can leave a half: area 101 and extent 100 give 0.5, which becomes
  // 1.
  if (exactZoom(view.zoom)) {
    view.left = std::floor(view.left + 0.5);
    view.top = std::floor(view.top + 0.5);
  }
}

View fittedView(int canvasWidth, int canvasHeight, int areaWidth, int areaHeight) {
  View v;
  v.zoom = fitZoom(canvasWidth, canvasHeight, areaWidth, areaHeight);
  v.fitted = true;
  settle(v, canvasWidth, canvasHeight, areaWidth, areaHeight);
  return v;
}

View zoomedAt(const View& view, double zoom, double x, double y, int canvasWidth, int canvasHeight,
              int areaWidth, int areaHeight) {
  // A fresh view has fitted false, so a later resize keeps this zoom.
  View v;
  v.zoom = zoom;
  // With x = 100, left = 20 and zoom going from 2 to 4, the canvas point is 40 and left becomes
  // −60. settle may still shift it.
  v.left = x - (x - view.left) / view.zoom * zoom;
  v.top = y - (y - view.top) / view.zoom * zoom;
  settle(v, canvasWidth, canvasHeight, areaWidth, areaHeight);
  return v;
}

View resized(const View& view, int canvasWidth, int canvasHeight, int beforeWidth, int beforeHeight,
             int afterWidth, int afterHeight) {
  if (view.fitted) return fittedView(canvasWidth, canvasHeight, afterWidth, afterHeight);
  View v = view;
  v.left = afterWidth / 2.0 - (beforeWidth / 2.0 - view.left);
  v.top = afterHeight / 2.0 - (beforeHeight / 2.0 - view.top);
  settle(v, canvasWidth, canvasHeight, afterWidth, afterHeight);
  return v;
}

bool canvasPixel(const View& view, int canvasWidth, int canvasHeight, int x, int y, int& cx,
                 int& cy) {
  const double u = std::floor((x + 0.5 - view.left) / view.zoom);
  const double v = std::floor((y + 0.5 - view.top) / view.zoom);
  // Compare as doubles before the casts, so that only values in range become ints; on false, cx
  // and cy are left untouched.
  if (u < 0 || v < 0 || u >= canvasWidth || v >= canvasHeight) return false;
  cx = static_cast<int>(u);
  cy = static_cast<int>(v);
  return true;
}

void coveredSpan(double at, double size, double zoom, int area, int& first, int& last) {
  // Pixel i counts when at <= i + 0.5 < at + size · zoom. A span from 10.5 to 20.5 gives first =
  // 10, last = 20, so canvases that touch share no pixel.
  first = std::clamp(static_cast<int>(std::ceil(at - 0.5)), 0, area);
  last = std::clamp(static_cast<int>(std::ceil(at + size * zoom - 0.5)), first, area);
}

}  // namespace compare
