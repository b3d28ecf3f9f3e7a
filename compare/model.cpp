#include "compare/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "compare/keys.h"
#include "compare/text.h"

namespace compare {

namespace {

void trace(Model& m, std::string lines) { m.out.traces.push_back(std::move(lines)); }

void showTitle(Model& m) {
  m.out.title = true;
  m.out.titleAfter = m.out.traces.size();
}

void redraw(Model& m) { m.out.redraw = true; }

void changeView(Model& m, const View& v) {
  m.view = v;
  showTitle(m);
  redraw(m);
}

std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// ---------------------------------------------------------------- readout

int viewWidthOf(const Model& m, int areaWidth) {
  return m.sideBySide ? std::max((areaWidth - kDivider) / 2, 0) : areaWidth;
}

// Window column x in the coordinates of the part it is over, in `px`
// (the whole area but side by side); false over the divider. `right` says
// which part.
bool inPart(const Model& m, int x, int& px, bool& right) {
  const int left = viewWidth(m);
  right = m.sideBySide && x >= left;
  px = right ? x - left - kDivider : x;
  return px >= 0;
}

// The canvas pixel under the pointer; false when the pointer is not over
// the canvas.
bool pointedPixel(const Model& m, int& cx, int& cy) {
  int x = 0;
  bool right = false;
  return m.pointerIn && overArea(m, m.pointerX, m.pointerY) && inPart(m, m.pointerX, x, right) &&
         canvasPixel(m.view, m.canvas.width, m.canvas.height, x, m.pointerY - kStrip, cx, cy);
}

// Picture `which`'s value at canvas pixel (cx, cy) as #rrggbb, or
// "outside" in the white around it, which is no pixel of it.
std::string valueAt(const Model& m, int which, int cx, int cy) {
  const Grid& g = m.canvas.layer[which].level[0];
  if (cx < g.x || cy < g.y || cx >= g.x + g.width || cy >= g.y + g.height) return "outside";
  const unsigned char* p = pixelAt(m.canvas, which, cx, cy);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", p[0], p[1], p[2]);
  return buf;
}

std::string place(int cx, int cy) {
  return "(" + std::to_string(cx) + ", " + std::to_string(cy) + ")";
}

// ---------------------------------------------------------------- texts

const char* const kDot = " \xC2\xB7 ";       // U+00B7 between the names
const char* const kDash = " \xE2\x80\x94 ";  // U+2014 between the parts
const char* const kTimes = "\xC3\x97";       // U+00D7 before the factor

std::string marksText(const Model& m) { return "marks > " + std::to_string(m.look.threshold); }

// A whole percentage of `fraction`.
std::string percentOf(double fraction) {
  return std::to_string(static_cast<int>(std::lround(fraction * 100))) + " %";
}

std::string modeText(const Model& m) {
  if (m.sideBySide) return "side by side";
  switch (m.look.mode) {
    case Mode::kFade:
      return "fade " + percentOf(m.look.t);
    case Mode::kSwipe:
      return "swipe " + percentOf(m.look.t);
    case Mode::kDifference:
      return std::string("difference ") + kTimes + std::to_string(m.look.factor);
    case Mode::kMarks:
      return marksText(m);
    case Mode::kFirst:
    case Mode::kSecond:
      break;
  }
  return "";
}

// A count with its thousands apart: "1,071".
std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// How many pixels differ at T and their share of the canvas, or that none
// does at any.
std::string differText(const Model& m) {
  const Differences& d = m.differences;
  if (d.largest == 0) return "identical";
  const uint64_t n = differingPixels(d, m.look.threshold);
  return grouped(n) + " differ (" +
         shareText(n, static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height)) + ")";
}

// The wheel's zooms exactly ("zoom 12.5 %"), a fit to a whole percentage
// ("fit 34 %"), or to two digits below 1 %.
std::string zoomText(const Model& m) {
  const double p = m.view.zoom * 100;
  char buf[32];
  if (!m.view.fitted) {
    std::snprintf(buf, sizeof buf, "zoom %g %%", p);
  } else if (p >= 1) {
    std::snprintf(buf, sizeof buf, "fit %.0f %%", p);
  } else {
    std::snprintf(buf, sizeof buf, "fit %.2g %%", p);
  }
  return buf;
}

// UTF-8 `text` with spaces up to `width` characters and at least two
// after it.
std::string padded(std::string text, size_t width) {
  const size_t characters = static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  text.append(std::max(width, characters + 2) - characters, ' ');
  return text;
}

// ---------------------------------------------------------------- help

// The slider hides while the panel shows, so that every key, click and
// wheel step reaches the window and only hides the panel.
void hidePanel(Model& m) {
  m.helpShown = false;
  m.out.help = true;
  redraw(m);
}

// Hides the panel; false when it was not shown.
bool hideHelp(Model& m) {
  if (!m.helpShown) return false;
  hidePanel(m);
  return true;
}

// ---------------------------------------------------------------- differences

// The steps of ] and [.
constexpr int kThresholds[] = {0, 1, 2, 4, 8, 16, 32, 64, 128};

void traceDifferences(Model& m, const std::string& before) {
  trace(m, before + differencesLine(m.differences, m.look.threshold) + "\n");
}

// ] (direction 1) and [: T to the next step above or below it.
void stepThreshold(Model& m, int direction) {
  int t = -1;
  for (const int step : kThresholds) {
    if (direction > 0 && step > m.look.threshold) {
      t = step;
      break;
    }
    if (direction < 0 && step < m.look.threshold) t = step;
  }
  if (t < 0) return;
  m.look.threshold = t;
  findSpots(m);
  traceDifferences(m, "threshold " + std::to_string(t) + "\n");
  showTitle(m);
  redraw(m);
}

// n (direction 1) and p: the next or previous spot, round the ends, at
// 100 % if the zoom was below, its first differing pixel at the area's
// centre pixel as far as the view may go.
void goToSpot(Model& m, int direction) {
  const int count = static_cast<int>(m.spots.size());
  if (count == 0) {
    trace(m, "spot none\n");
    return;
  }
  if (m.spot < 0) {
    m.spot = direction > 0 ? 0 : count - 1;
  } else {
    m.spot = (m.spot + direction + count) % count;
  }
  int x = 0, y = 0;
  firstDifferingIn(m.canvas, m.differences, m.spots[m.spot], m.look.threshold, x, y);
  View v = m.view;
  if (v.zoom < 1) {
    v.zoom = 1;
    v.fitted = false;
  }
  const int width = viewWidth(m);
  v.left = width / 2 + 0.5 - (x + 0.5) * v.zoom;
  v.top = m.areaHeight / 2 + 0.5 - (y + 0.5) * v.zoom;
  settle(v, m.canvas.width, m.canvas.height, width, m.areaHeight);
  trace(m, "spot " + std::to_string(m.spot + 1) + " of " + std::to_string(count) + " at " +
               place(x, y) + "\n");
  changeView(m, v);
}

// ---------------------------------------------------------------- side by side

// The view carried from an area `before` wide to one `after` wide: a
// fitted one fits again, a zoomed one keeps the canvas point at the centre.
void carryView(Model& m, int before, int after) {
  if (before <= 0 || after <= 0 || m.areaHeight <= 0) return;
  m.view =
      resized(m.view, m.canvas.width, m.canvas.height, before, m.areaHeight, after, m.areaHeight);
}

void showSideBySide(Model& m) {
  if (m.sideBySide) return;
  const int before = viewWidth(m);
  m.sideBySide = true;
  carryView(m, before, viewWidth(m));
  trace(m, "mode side by side\n");
  showTitle(m);
  redraw(m);
}

// Back to one area, in the look side by side was entered from.
void leaveSideBySide(Model& m) {
  const int before = viewWidth(m);
  m.sideBySide = false;
  carryView(m, before, viewWidth(m));
}

// ---------------------------------------------------------------- modes

// Side by side is left for any look, its own of before too.
void setMode(Model& m, Mode mode) {
  if (mode == m.look.mode && !m.sideBySide) return;
  if (m.sideBySide) leaveSideBySide(m);
  m.look.mode = mode;
  if (mode == Mode::kFade) trace(m, "mode fade\n");
  if (mode == Mode::kSwipe) trace(m, "mode swipe\n");
  if (mode == Mode::kDifference)
    trace(m, "mode difference " + std::to_string(m.look.factor) + "\n");
  if (mode == Mode::kMarks) trace(m, "mode marks\n");
  showTitle(m);
  redraw(m);
}

void stepFactor(Model& m, int direction) {
  if (m.look.mode != Mode::kDifference || m.sideBySide) return;
  const int factor = direction > 0 ? m.look.factor * 2 : m.look.factor / 2;
  if (factor < 1 || factor > 16) return;
  m.look.factor = factor;
  trace(m, "mode difference " + std::to_string(factor) + "\n");
  showTitle(m);
  redraw(m);
}

// To the end of the slider t is farther from, the knob with it; from a
// look the slider does not change, to fade (side by side stays).
void flip(Model& m) {
  const Mode mode = m.look.mode;
  if (!m.sideBySide && (mode == Mode::kDifference || mode == Mode::kMarks)) {
    setMode(m, Mode::kFade);
  }
  m.look.t = m.look.t < 0.5f ? 1.0f : 0.0f;
  m.out.slider = true;
  trace(m, m.look.t == 1.0f ? "flip second\n" : "flip first\n");
  redraw(m);
}

// ---------------------------------------------------------------- zoom and pan

// Zooms to `zoom` around the pointer's pixel, or the area's centre when
// the pointer is not over the picture (side by side: the part's).
void zoomTo(Model& m, double zoom, bool atPointer) {
  double x = viewWidth(m) / 2.0, y = m.areaHeight / 2.0;
  int px = 0;
  bool right = false;
  if (atPointer && inPart(m, m.pointerX, px, right)) {
    x = px + 0.5;
    y = m.pointerY - kStrip + 0.5;
  }
  changeView(
      m, zoomedAt(m.view, zoom, x, y, m.canvas.width, m.canvas.height, viewWidth(m), m.areaHeight));
}

void pan(Model& m, int dx, int dy) {
  View v = m.view;
  v.left += dx;
  v.top += dy;
  settle(v, m.canvas.width, m.canvas.height, viewWidth(m), m.areaHeight);
  changeView(m, v);
}

void showReadout(Model& m) { m.out.readout = true; }

// ---------------------------------------------------------------- frames

// Where a part shows canvas pixel (cx, cy): at a zoom above 1 the middle
// of its square (right of and below the middle when the side is even).
void partPlace(const Model& m, int cx, int cy, int& x, int& y) {
  x = static_cast<int>(std::floor(m.view.left + (cx + 0.5) * m.view.zoom));
  y = static_cast<int>(std::floor(m.view.top + (cy + 0.5) * m.view.zoom));
}

// A magenta cross of two 9-pixel lines centred on frame pixel (x, y),
// y from the top, cut by the frame's edges.
void drawCross(Frame& f, int x, int y) {
  auto dot = [&f](int u, int v) {
    if (u < 0 || v < 0 || u >= f.width || v >= f.height) return;
    std::memcpy(&f.rgb[(static_cast<size_t>(f.height - 1 - v) * f.width + u) * 3], kMagenta, 3);
  };
  for (int d = -4; d <= 4; ++d) {
    dot(x + d, y);
    dot(x, y + d);
  }
}

// The canvas's reductions are in place when the view needs them.
void reductionsFor(Model& m) {
  if (readsKeptLevels(m.view)) awaitReducing(m.reducing);
}

// Each part shows one picture in the same view, the grey of the ground
// between them; the pixel under the pointer in one is crossed in the other.
void renderSides(Model& m) {
  const int left = viewWidth(m), right = m.areaWidth - left - kDivider;
  Look look = m.look;
  look.mode = Mode::kFirst;
  render(m.canvas, m.view, look, left, m.areaHeight, m.frame);
  look.mode = Mode::kSecond;
  render(m.canvas, m.view, look, right, m.areaHeight, m.rightFrame);
  int cx = 0, cy = 0, x = 0;
  bool onRight = false;
  if (pointedPixel(m, cx, cy) && inPart(m, m.pointerX, x, onRight)) {
    int sx = 0, sy = 0;
    partPlace(m, cx, cy, sx, sy);
    drawCross(onRight ? m.frame : m.rightFrame, sx, sy);
  }
}

}  // namespace

Output takeOutput(Model& m) { return std::exchange(m.out, Output{}); }

std::string titleName(const std::string& path) {
  if (noPicture(path)) return "(none)";
  if (path == "-") return "standard input";
  // A shell's <(…): its number alone says nothing.
  if (path.compare(0, 8, "/dev/fd/") == 0) return path;
  return baseName(path);
}

int areaHeightOf(int height) { return std::max(height - kStrip - kBar, 0); }

bool overArea(const Model& m, int x, int y) {
  return x >= 0 && x < m.areaWidth && y >= kStrip && y < kStrip + m.areaHeight;
}

int viewWidth(const Model& m) { return viewWidthOf(m, m.areaWidth); }

std::string title(const Model& m) {
  std::string t = titleText(m.names[0]) + kDot + titleText(m.names[1]) + kDash + "Fadewell";
  if (sizesDiffer(m.differences)) t += kDash + sizesLine(m.differences);
  if (m.sideBySide) {
    // no look of the two in one
  } else if (m.look.mode == Mode::kDifference) {
    t += kDash + std::string("difference ") + kTimes + std::to_string(m.look.factor);
  } else if (m.look.mode == Mode::kMarks) {
    t += kDash + marksText(m);
  }
  int cx = 0, cy = 0;
  if (pointedPixel(m, cx, cy)) {
    t += kDash + place(cx, cy) + " " + valueAt(m, 0, cx, cy) + " / " + valueAt(m, 1, cx, cy);
  }
  return t;
}

// The mode, how many pixels differ, the zoom, the sizes when they differ
// and the readout, in columns that stay put while their values change (but
// for the longest: "difference ×16", "zoom 1.5625 %").
std::string barText(const Model& m, WatchClock::time_point now) {
  std::string t = padded(modeText(m), 12) + padded(differText(m), 12) + padded(zoomText(m), 12);
  // Before the readout, so that the readout stays put as the pointer moves.
  if (sizesDiffer(m.differences)) t += padded(sizesLine(m.differences), 0);
  const std::string trouble = watchMessage(m.watch, now);
  if (!trouble.empty()) return t + trouble;
  int cx = 0, cy = 0;
  if (pointedPixel(m, cx, cy)) {
    t += place(cx, cy) + "  " + valueAt(m, 0, cx, cy) + "  " + valueAt(m, 1, cx, cy);
  }
  return t;
}

// One line of the help panel per key, the keys in a column of their own.
std::vector<std::string> helpLines() {
  std::vector<std::string> lines = {"fadewell-compare: keys", ""};
  for (const KeyUse& k : kKeys) lines.push_back(padded(k.keys, 8) + k.does);
  return lines;
}

void firstView(Model& m, int width, int height) {
  m.areaWidth = width;
  m.areaHeight = areaHeightOf(height);
  if (m.canvas.width > m.areaWidth || m.canvas.height > m.areaHeight) {
    m.view = fittedView(m.canvas.width, m.canvas.height, m.areaWidth, m.areaHeight);
  } else {
    m.view = View{};
    settle(m.view, m.canvas.width, m.canvas.height, m.areaWidth, m.areaHeight);
  }
}

void placeCanvas(Model& m) {
  placePictures(m.canvas, m.pictures[0].rgb.data(), m.pictures[0].width, m.pictures[0].height,
                m.pictures[1].rgb.data(), m.pictures[1].width, m.pictures[1].height);
  startReducing(m.reducing, m.canvas, true);
}

// The spot last gone to stays the current one while its tile is still a
// spot; else n and p start again from the ends.
void findSpots(Model& m) {
  const int count = static_cast<int>(m.spots.size());
  const int tile = m.spot >= 0 && m.spot < count ? m.spots[m.spot] : -1;
  m.spots = spotTiles(m.differences, m.look.threshold);
  const auto at = std::find(m.spots.begin(), m.spots.end(), tile);
  m.spot = tile >= 0 && at != m.spots.end() ? static_cast<int>(at - m.spots.begin()) : -1;
}

// The same over the picture and over the slider, whose window takes the
// keys while the pointer is over it. With the help panel shown, a key
// only hides it.
void pressKey(Model& m, unsigned char key, int x, int y, bool overWindow,
              WatchClock::time_point now) {
  if (hideHelp(m)) return;
  const bool onPicture = overWindow && overArea(m, x, y);
  if (onPicture) {
    m.pointerX = x;
    m.pointerY = y;
  }
  switch (key) {
    case 'f':
      setMode(m, Mode::kFade);
      break;
    case 's':
      setMode(m, Mode::kSwipe);
      break;
    case 'd':
      setMode(m, Mode::kDifference);
      break;
    case '+':
    case '=':
      stepFactor(m, 1);
      break;
    case '-':
      stepFactor(m, -1);
      break;
    case '\t':
      flip(m);
      break;
    case '1':
      zoomTo(m, 1, onPicture);
      break;
    case '0':
      changeView(m, fittedView(m.canvas.width, m.canvas.height, viewWidth(m), m.areaHeight));
      break;
    case 'm':
      setMode(m, Mode::kMarks);
      break;
    case ']':
    case '[':
      stepThreshold(m, key == ']' ? 1 : -1);
      break;
    case 'n':
    case 'p':
      goToSpot(m, key == 'n' ? 1 : -1);
      break;
    case 'b':
      showSideBySide(m);
      break;
    case 'r':
      askReload(m.watch, now);
      break;
    case '?':
      showHelp(m);
      break;
    case 'q':
    case 'Q':
    case 27:  // Escape
      m.out.quit = true;
      break;
    default:
      break;
  }
}

// F1 shows the help; arrows over the picture move the view (over the
// slider they are its own). Modifiers are no "next key" for the help
// panel (Shift comes before every '?').
void pressSpecial(Model& m, Special key, int x, int y) {
  if (key == Special::kModifier || hideHelp(m)) return;
  if (key == Special::kF1) {
    showHelp(m);
    return;
  }
  if (!overArea(m, x, y)) return;
  switch (key) {
    case Special::kLeft:
      pan(m, kPanStep, 0);
      break;
    case Special::kRight:
      pan(m, -kPanStep, 0);
      break;
    case Special::kUp:
      pan(m, 0, kPanStep);
      break;
    case Special::kDown:
      pan(m, 0, -kPanStep);
      break;
    default:
      break;
  }
}

void showHelp(Model& m) {
  if (m.helpShown || !m.hasSlider) return;
  m.helpShown = true;
  m.out.help = true;
  redraw(m);
}

// With the help panel shown, a press of any button (the wheel too) only
// hides it.
void pressButton(Model& m, int button, int x, int y) {
  m.pointerIn = true;
  if (hideHelp(m)) return;
  m.pointerX = x;
  m.pointerY = y;
  if (!overArea(m, x, y)) return;
  if (button == kLeftButton) m.dragging = true;
  if (button == kWheelIn || button == kWheelOut) {
    zoomTo(m, zoomStep(m.view.zoom, button == kWheelIn ? 1 : -1), true);
  }
}

void releaseButton(Model& m, int button) {
  m.pointerIn = true;
  if (button == kLeftButton) m.dragging = false;
}

void movePointer(Model& m, int x, int y) {
  const int dx = x - m.pointerX, dy = y - m.pointerY;
  m.pointerX = x;
  m.pointerY = y;
  if (m.dragging && (dx != 0 || dy != 0)) {
    pan(m, dx, dy);
  } else {
    showReadout(m);
  }
}

void passPointer(Model& m, int x, int y) {
  m.pointerIn = true;
  m.pointerX = x;
  m.pointerY = y;
  showReadout(m);
}

void pointerEntered(Model& m, bool entered) {
  m.pointerIn = entered;
  showReadout(m);
}

void resize(Model& m, int width, int height) {
  const int w = std::max(width, 0), h = areaHeightOf(height);
  // Side by side the view is a part's.
  const int before = viewWidthOf(m, m.areaWidth), after = viewWidthOf(m, w);
  if (after > 0 && h > 0) {
    View v = before > 0 && m.areaHeight > 0
                 ? resized(m.view, m.canvas.width, m.canvas.height, before, m.areaHeight, after, h)
                 : fittedView(m.canvas.width, m.canvas.height, after, h);
    v.fitted = m.view.fitted;
    m.view = v;
  }
  m.areaWidth = w;
  m.areaHeight = h;
  showTitle(m);
  redraw(m);
}

void slide(Model& m, float value) {
  m.look.t = value;
  char line[64];
  std::snprintf(line, sizeof line, "slider %f\n", static_cast<double>(value));
  trace(m, line);
  redraw(m);
}

void reloaded(Model& m, int which, Picture& fresh) {
  awaitReducing(m.reducing);
  replacePicture(m.canvas, m.pictures, which, std::move(fresh), m.differences, m.view, viewWidth(m),
                 m.areaHeight, m.frame);
  m.rightFrame.resampledWidth = -1;  // side by side's other part
  findSpots(m);
  traceDifferences(m, which == 0 ? "reload first\n" : "reload second\n");
  showTitle(m);
  redraw(m);
}

void renderArea(Model& m) {
  reductionsFor(m);
  if (m.sideBySide) {
    renderSides(m);
    return;
  }
  render(m.canvas, m.view, m.look, m.areaWidth, m.areaHeight, m.frame);
}

int rightPartX(const Model& m) { return viewWidth(m) + kDivider; }

// Traced once drawn, so that the first one also says the picture is up;
// the numbers follow it, in the same write, so that no reader sees the
// first line without them.
void frameShown(Model& m) {
  if (m.view.zoom == m.tracedZoom) return;
  const bool first = m.tracedZoom == 0;
  m.tracedZoom = m.view.zoom;
  char zoom[64];
  std::snprintf(zoom, sizeof zoom, "zoom %g\n", m.view.zoom);
  std::string lines = zoom;
  if (first) lines += differencesLine(m.differences, m.look.threshold) + "\n";
  trace(m, lines);
}

}  // namespace compare
