// The compare program's view maths, with no window: two pictures placed on
// one canvas, their area-averaged reductions and the reductions of their
// largest differences, the zoom and placement of the canvas in the picture
// area, and the pixels a frame shows in each mode.
//
// Coordinates: canvas pixels count from the canvas's top-left corner; area
// pixels from the picture area's top-left corner (the window below the
// slider strip). A view puts the canvas's top-left corner at (left, top) in
// the area and shows `zoom` screen pixels per canvas pixel.

#ifndef FADEWELL_COMPARE_VIEW_H
#define FADEWELL_COMPARE_VIEW_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace compare {

constexpr int kLevels = 6;             // reductions by 2, 4, … 64
constexpr double kMinZoom = 1.0 / 64;  // the wheel's range
constexpr double kMaxZoom = 32;
constexpr unsigned char kGrey = 0x40;  // the area outside the canvas
constexpr unsigned char kWhite = 255;  // the canvas where a picture does not cover it
constexpr unsigned char kMagenta[3] = {255, 0, 255};  // a differing pixel in the marks look

// The marks look's light ghost of a first picture's channel value.
inline unsigned char ghost(unsigned char v) { return static_cast<unsigned char>(191 + v / 4); }

// A rectangle of RGB pixels at (x, y) in some grid: the canvas at full
// size, or the grid of 2^k × 2^k blocks of reduction k. Outside it a
// picture's grid is white (the largest differences' grid is 0).
struct Grid {
  int x = 0, y = 0, width = 0, height = 0;
  const unsigned char* rgb = nullptr;  // width × height × 3, top row first
};

// Level 1 is not kept: it would take a quarter of each picture's bytes
// again, and is made from the pictures' rows where a frame needs it.
constexpr int kFirstKept = 2;

// One picture on the canvas: its pixels at full size (level 0, not owned)
// and its reductions (levels kFirstKept … kLevels, owned; level 1's grid
// is placed, with no pixels).
struct Layer {
  Grid level[kLevels + 1];
  std::vector<unsigned char> reduced[kLevels + 1];
};

struct Canvas {
  int width = 0, height = 0;
  Layer layer[2];  // the first picture, then the second
  // Per channel, the largest d = |first − second| over each block of
  // reductions 1 … kLevels (levels 0 and 1 hold no pixels: d there comes
  // from the pictures). Outside a grid both pictures are white, so d is 0
  // there, not white.
  Layer largest;
};

// The sources of a level's rows: the two pictures, then their largest
// differences.
constexpr int kLargestSource = 2;

// Bytes of scratch levelRow needs for n level pixels, a multiple of 16 so
// that scratch for several can be laid end to end.
inline size_t levelScratch(int n) { return (static_cast<size_t>(n) * 27 + 15) & ~size_t{15}; }

// Row `row` of level k (0 … kLevels) of `source` (0 or 1, a picture, white
// outside it; kLargestSource, the largest d, 0 outside both pictures) over
// level columns c0 … c0 + n − 1, all among the canvas's blocks of that
// level: from the kept grids, or made from the pictures (the largest d at
// level 0, and level 1). `scratch` holds levelScratch(n) bytes.
const unsigned char* levelRow(const Canvas& canvas, int source, int k, int row, int c0, int n,
                              unsigned char* scratch);

// Places two pictures of these sizes, each centred (rounded down) on a
// canvas of the larger width by the larger height, pointing at their pixels.
// The reductions are left empty: buildReductions makes them.
void placePictures(Canvas& canvas, const unsigned char* first, int firstWidth, int firstHeight,
                   const unsigned char* second, int secondWidth, int secondHeight);

// Makes layer `which`'s reductions from its full-size pixels: each block of
// reduction k holds the average, rounded to nearest with halves up, of the
// canvas pixels it covers (white outside the picture; a block cut by the
// canvas's edge averages the pixels it has). Only blocks that touch the
// picture are kept. Layers may be reduced in two threads at once.
void buildReductions(Canvas& canvas, int which);

// Makes canvas.largest from both pictures' full-size pixels (one pass over
// them, then each level from the one below), kept over the blocks that
// touch either picture, in the caller's thread. Call after placePictures;
// independent of buildReductions, so it may run beside them.
void buildLargestDifferences(Canvas& canvas);

// The value of layer `which` at canvas pixel (x, y) at full size.
const unsigned char* pixelAt(const Canvas& canvas, int which, int x, int y);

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

// Draws the area (width × height) as `view` and `look` show the canvas.
void render(const Canvas& canvas, const View& view, const Look& look, int width, int height,
            Frame& frame);

// Row `row` of the marks look at full size (canvas width × 3 bytes, RGB),
// for writing the marks as a picture.
void marksImageRow(const Canvas& canvas, int threshold, int row, unsigned char* out);

// Runs job(0) … job(count − 1) on the view's threads and the caller's,
// returning when all are done; in the caller alone while another job runs.
void inParallel(int count, const std::function<void(int)>& job);

// How many threads inParallel may use, the caller's included.
int parallelThreads();

// The frame's pixel at area pixel (x, y), y from the top.
inline const unsigned char* framePixel(const Frame& frame, int x, int y) {
  return &frame.rgb[(static_cast<size_t>(frame.height - 1 - y) * frame.width + x) * 3];
}

}  // namespace compare

#endif  // FADEWELL_COMPARE_VIEW_H
