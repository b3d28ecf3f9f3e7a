// Panel: a colour swatch over five vorn sliders that hold values of their
// own. Red, green and blue run 0 … 255 in whole steps, exposure scales
// the colour from 1/64 to 64 on a logarithmic scale, and the grey switch
// shows the colour's grey and locks the three colour sliders. Tab moves the
// keyboard focus through the sliders; q and Escape quit. Every change is
// traced on standard output, e.g. "red 128", "exposure 2", "grey on".
// --scale N makes the panel and its sliders N times as large; without it
// they follow the toolkit's automatic scale (VORN_SCALE, or the X server's
// Xft.dpi).

#include <GL/glut.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "trace/lines.h"
// The toolkit's own messages go to standard error: standard output is
// the trace.
#define VORN_MESSAGE(text) fprintf(stderr, "%s\n", (text))
#define VORN_IMPLEMENTATION
#include "vorn/vorn.h"

namespace {

// A slider's value under its name in the traces.
struct Value {
  const char* name;
  double value;
  int slider;
};

enum { kRed, kGreen, kBlue, kExposure, kValues };
constexpr int kRows = kValues + 1;  // the grey switch is the last row

struct Panel {
  double scale = 0;  // --scale's, else (0) the toolkit's automatic one
  VORNstyle style{};
  int window = 0;
  Value values[kValues] = {{"red", 230, 0}, {"green", 140, 0}, {"blue", 40, 0}, {"exposure", 1, 0}};
  double grey = 0;  // the switch: 0 off, 1 on
  int greySwitch = 0;
};

Panel panel;

// n pixels at the panel's scale, rounded, at least 1: the toolkit sizes
// its knobs and texts the same way.
int scaled(int n) { return std::max(1, static_cast<int>(std::lround(n * panel.scale))); }

// The layout at scale 1, every part scaled with the panel: the window,
// the margin around everything, a row's height and the gap between rows,
// and the label's room of every row, one for all so that the troughs line
// up.
constexpr int kWidth = 320;
constexpr int kHeight = 260;
constexpr int kMargin = 10;
constexpr int kRowHeight = 24;
constexpr int kGap = 6;
constexpr int kLabelWidth = 70;

struct Rgb {
  int red, green, blue;
};

// A channel of 0 … 255 times the exposure, rounded, at most 255.
int exposed(double channel) {
  return static_cast<int>(std::lround(std::min(255.0, channel * panel.values[kExposure].value)));
}

Rgb swatchColour() {
  const Rgb c = {exposed(panel.values[kRed].value), exposed(panel.values[kGreen].value),
                 exposed(panel.values[kBlue].value)};
  if (panel.grey == 0) return c;
  const int grey = static_cast<int>(std::lround(0.299 * c.red + 0.587 * c.green + 0.114 * c.blue));
  return {grey, grey, grey};
}

void display() {
  const VORNcolour& back = panel.style.text_background;
  glClearColor(back.red, back.green, back.blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The swatch fills what the rows leave above them, inside the margin.
  const int width = glutGet(GLUT_WINDOW_WIDTH);
  const int height = glutGet(GLUT_WINDOW_HEIGHT);
  const int margin = scaled(kMargin);
  const int bottom = margin + kRows * (scaled(kRowHeight) + scaled(kGap));
  if (width > 2 * margin && height - margin > bottom) {
    const Rgb c = swatchColour();
    glEnable(GL_SCISSOR_TEST);
    glScissor(margin, bottom, width - 2 * margin, height - margin - bottom);
    glClearColor(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  vornSwapBuffers();
}

void reshape(int width, int height) {
  glViewport(0, 0, width, height);
  vornReshape(width, height);
}

// Each value slider's change, its Value in `user_data` (bind has kept the
// value there already).
void report(double value, void* user_data) {
  std::printf("%s %g\n", static_cast<const Value*>(user_data)->name, value);
  glutPostRedisplay();
}

// Grey shows the colour's grey, so the colour sliders have nothing to say
// meanwhile.
void greyChanged(double value, void* /*user_data*/) {
  for (int c : {kRed, kGreen, kBlue}) vornSetEnabled(panel.values[c].slider, value == 0);
  std::printf("grey %s\n", value != 0 ? "on" : "off");
  glutPostRedisplay();
}

// The window's keys, and those its sliders do not take: Tab and the
// focused slider's keys first.
void keyboard(unsigned char key, int x, int y) {
  if (vornKeyboard(key, x, y)) return;
  if (key == 'q' || key == 27) std::exit(0);  // 27: Escape
}

void special(int key, int x, int y) { vornSpecial(key, x, y); }

// The top edge of row `row` (0 the top one) as vornSlider's negative y,
// counted up from the window's bottom edge.
int rowY(int row) {
  return -(1 + scaled(kMargin) + (kRows - 1 - row) * (scaled(kRowHeight) + scaled(kGap)));
}

// Makes row `row`'s slider as `o` says with the panel's geometry and style.
int makeRow(int row, VORNoptions& o) {
  o.label_width = scaled(kLabelWidth);
  o.style = &panel.style;
  const int margin = scaled(kMargin);
  return vornSlider(panel.window, margin, rowY(row), -margin, scaled(kRowHeight), &o);
}

// The same for a value row, which reports and keeps its Value.
int makeValueRow(int row, VORNoptions o) {
  Value& v = panel.values[row];
  o.value = v.value;
  o.label = v.name;
  o.changed = report;
  o.user_data = &v;
  o.bind = &v.value;
  return v.slider = makeRow(row, o);
}

bool makeSliders() {
  VORNoptions colour = vornOptions();
  colour.max = 255;
  colour.step = 1;
  colour.format = "%.0f";
  for (int c : {kRed, kGreen, kBlue}) {
    if (makeValueRow(c, colour) == 0) return false;
  }
  VORNoptions exposure = vornOptions();
  exposure.min = 1.0 / 64;
  exposure.max = 64;
  exposure.flags = VORN_LOGARITHMIC;
  exposure.format = "×%.3g";
  if (makeValueRow(kExposure, exposure) == 0) return false;
  VORNoptions grey = vornOptions();
  grey.flags = VORN_SWITCH;
  grey.label = "grey";
  grey.changed = greyChanged;
  grey.bind = &panel.grey;
  return (panel.greySwitch = makeRow(kValues, grey)) != 0;
}

void usage() { std::fputs("usage: fadewell-panel [--scale N] [glut-option ...]\n", stderr); }

// Takes --scale N (or --scale=N) out of the arguments, before glutInit
// sees them, into panel.scale; false, with a message, for anything but a
// number from 1 to 4.
bool takeScale(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* text = nullptr;
    if (std::strcmp(argv[i], "--scale") == 0) {
      if (i + 1 == argc) {
        std::fputs("fadewell-panel: --scale needs a number from 1 to 4\n", stderr);
        return false;
      }
      text = argv[++i];
    } else if (std::strncmp(argv[i], "--scale=", 8) == 0) {
      text = argv[i] + 8;
    } else {
      argv[kept++] = argv[i];
      continue;
    }
    char* end = nullptr;
    const double n = std::strtod(text, &end);
    // (strtod would skip leading blanks.)
    if (*text == '\0' || *end != '\0' || std::isspace(static_cast<unsigned char>(*text)) ||
        !(n >= 1 && n <= 4)) {
      std::fprintf(stderr, "fadewell-panel: --scale takes a number from 1 to 4, not \"%s\"\n",
                   text);
      return false;
    }
    panel.scale = n;
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  traceByLines();
  if (!takeScale(argc, argv)) {
    usage();
    return 2;
  }
  glutInit(&argc, argv);
  if (argc > 1) {
    std::fprintf(stderr, "fadewell-panel: unknown argument \"%s\"\n", argv[1]);
    usage();
    return 2;
  }
  const bool given = panel.scale > 0;
  if (!given) panel.scale = 1;
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(scaled(kWidth), scaled(kHeight));
  glutInitWindowPosition(150, 150);
  panel.window = glutCreateWindow("Panel");
  // The automatic scale is the X server's, asked once a window is there.
  if (!given) {
    panel.scale = vornStyleScale(nullptr);
    if (panel.scale != 1) glutReshapeWindow(scaled(kWidth), scaled(kHeight));
  }
  panel.style = vornDefaultStyle();
  panel.style.scale = panel.scale;
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  glutKeyboardFunc(keyboard);
  glutSpecialFunc(special);
  if (!makeSliders() || !vornForwardKeys(panel.window, keyboard, special)) {
    std::fputs("fadewell-panel: cannot make the sliders\n", stderr);
    return 1;
  }
  glutMainLoop();
  return 0;
}
