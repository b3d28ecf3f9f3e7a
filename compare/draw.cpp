#define GL_GLEXT_PROTOTYPES
#include "compare/draw.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <vector>

#include "compare/text.h"

namespace compare {

namespace {

struct Colour {
  unsigned char r, g, b;
};
// The white the strip shows beside the slider, also the bar's and the
// help panel's ground.
constexpr Colour kLight{255, 255, 255};
constexpr Colour kInk{0x20, 0x20, 0x20};
constexpr Colour kAreaGrey{kGrey, kGrey, kGrey};

void* const kFont = GLUT_BITMAP_8_BY_13;
constexpr int kCharWidth = 8;
constexpr int kGlyphTop = 10;    // rows above the baseline a glyph may fill
constexpr int kBaseline = 5;     // in the bar, from its bottom: a glyph fills 3 … 15
constexpr int kTextLeft = 4;     // the bar's text from the window's left edge
constexpr int kLineHeight = 15;  // the help panel's lines
constexpr int kPanelMargin = 8;

// A rectangle in GL's window coordinates, from the bottom-left corner.
struct GlRect {
  int x, y, width, height;
};

GlRect overlap(const GlRect& a, const GlRect& b) {
  const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int top = std::min(a.y + a.height, b.y + b.height);
  return {x, y, std::max(right - x, 0), std::max(top - y, 0)};
}

// A scissored clear: exact on every rasteriser.
void fill(const GlRect& b, Colour c) {
  if (b.width <= 0 || b.height <= 0) return;
  glEnable(GL_SCISSOR_TEST);
  glScissor(b.x, b.y, b.width, b.height);
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// UTF-8 `text` from (x, baseline) in GLUT's Latin-1 bitmap font, each
// character whole or not at all: the characters that would cross `clip`'s
// right edge are left out, and nothing is drawn outside it.
void drawText(const std::string& text, int x, int baseline, const GlRect& clip, Colour c) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(clip.x, clip.y, std::max(clip.width, 0), std::max(clip.height, 0));
  glColor3ub(c.r, c.g, c.b);
  glWindowPos2i(x, baseline);
  for (const char ch : latin1(text)) {
    if (x + kCharWidth > clip.x + clip.width) break;
    glutBitmapCharacter(kFont, static_cast<unsigned char>(ch));
    x += kCharWidth;
  }
  glDisable(GL_SCISSOR_TEST);
}

void drawFrame(const Frame& f, int x) {
  if (f.width <= 0 || f.height <= 0) return;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glWindowPos2i(x, kBar);
  glDrawPixels(f.width, f.height, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
}

// The picture area's pixels, computed for this view, above the bar.
void drawArea(Model& m) {
  renderArea(m);
  drawFrame(m.frame, 0);
  if (m.sideBySide) drawFrame(m.rightFrame, rightPartX(m));
}

// The strip's ground, seen beside the slider (and all along it while the
// help panel hides the slider).
void drawStrip(int width, int height) { fill({0, height - kStrip, width, kStrip}, kLight); }

void drawBar(int width, const std::string& text) {
  const GlRect bar{0, 0, width, kBar};
  fill(bar, kLight);
  drawText(text, kTextLeft, kBaseline, bar, kInk);
}

// The panel centred over the picture area, dark text on light inside a
// dark line; what does not fit into the area is cut.
void drawHelp(const Model& m) {
  const std::vector<std::string> lines = helpLines();
  size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  const int width = static_cast<int>(longest) * kCharWidth + 2 * kPanelMargin;
  const int height = static_cast<int>(lines.size()) * kLineHeight + 2 * kPanelMargin;
  const GlRect area{0, kBar, m.areaWidth, m.areaHeight};
  const int left = std::max((m.areaWidth - width) / 2, 0);
  const int top = area.y + area.height - std::max((m.areaHeight - height) / 2, 0);
  const GlRect panel{left, top - height, width, height};
  fill(overlap(panel, area), kInk);
  fill(overlap({panel.x + 1, panel.y + 1, width - 2, height - 2}, area), kLight);
  int baseline = top - kPanelMargin - kGlyphTop - 1;
  for (const std::string& l : lines) {
    drawText(l, left + kPanelMargin, baseline, overlap(panel, area), kInk);
    baseline -= kLineHeight;
  }
}

}  // namespace

void drawWindow(Model& m, int width, int height, const std::string& bar) {
  glViewport(0, 0, width, height);
  fill({0, 0, width, height}, kAreaGrey);
  drawArea(m);
  drawStrip(width, height);
  drawBar(width, bar);
  if (m.helpShown) drawHelp(m);
}

}  // namespace compare
