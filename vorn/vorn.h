// vorn 1.3.0 — sliders for GLUT programs, in one header. MIT licence (see LICENSE).
//
// Usage
// -----
// Include this header wherever you use a slider. In exactly one source file
// of the program, C or C++, define VORN_IMPLEMENTATION before the include:
// the toolkit is compiled there, and its state lives there. The header is
// C99 and C++11; its functions have C linkage, so C and C++ files of one
// program share one toolkit. Link GLUT, GLU, GL and, from C, -lm.
//
//     // sliders.c: makes the sliders
//     #include <GL/glut.h>
//     #include <stdio.h>
//     #include <vorn/vorn.h>
//
//     double volume = 50;  // the toolkit keeps it equal to the slider's value
//     // Called once for each change, with the client window current.
//     static void changed(double value, void* name) {
//       printf("%s %g\n", (const char*)name, value);
//       glutPostRedisplay();
//     }
//     // user_data is a void*, which a string literal (const in C++) is not.
//     static char count[] = "count", mute[] = "mute", fade[] = "fade";
//     static void trace(float value, void* name) { printf("%s %f\n", (const char*)name, value); }
//     void makeSliders(int win) {
//       // A labelled slider over 0 … 100 in whole steps, its value shown.
//       VORNoptions o = vornOptions();
//       o.min = 0, o.max = 100, o.step = 1, o.value = volume, o.bind = &volume;
//       o.label = "volume", o.format = "%.0f %%", o.label_width = 60;
//       // x, y count from the parent's top-left corner. A negative x or y
//       // anchors the slider to the right or bottom edge; a negative width
//       // or height stretches it with the parent, leaving that many pixels
//       // free at the far edge.
//       vornSlider(win, 10, 0, -35, 20, &o);
//       o = vornOptions();
//       o.min = 1, o.max = 20, o.step = 1, o.changed = changed, o.user_data = count;
//       o.label = "count", o.format = "%.0f", o.label_width = 60;
//       vornSlider(win, 10, 25, -35, 20, &o);
//       o = vornOptions();
//       o.flags = VORN_SWITCH, o.label = "mute", o.changed = changed, o.user_data = mute;
//       vornSlider(win, 10, 50, 120, 20, &o);
//       // The first kind of slider: a fraction 0 … 1 of its travel.
//       vornVerticalSliderUcall(win, -1, 0, 20, -10, 0.0f, trace, fade);
//     }
//
//     // main.c: the window and the loop
//     #define VORN_IMPLEMENTATION
//     #include <GL/glut.h>
//     #include <stdlib.h>
//     #include <vorn/vorn.h>
//
//     void makeSliders(int win);
//     static void draw(void) { glutSwapBuffers(); }  // draws with volume
//     static void reshape(int width, int height) {
//       vornReshape(width, height);  // lays out the sliders
//       glViewport(0, 0, width, height);  // still this window's
//     }
//     // Tab and the focused slider's keys work anywhere in the window.
//     static void keys(unsigned char key, int x, int y) {
//       if (!vornKeyboard(key, x, y) && key == 27) exit(0);
//     }
//     static void special(int key, int x, int y) { vornSpecial(key, x, y); }
//     int main(int argc, char** argv) {
//       glutInit(&argc, argv);
//       glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
//       int win = glutCreateWindow("demo");
//       glutDisplayFunc(draw);
//       glutReshapeFunc(reshape);
//       glutKeyboardFunc(keys);
//       glutSpecialFunc(special);
//       vornForwardKeys(win, keys, special);  // and those typed over a slider
//       makeSliders(win);
//       glutMainLoop();
//       return 0;
//     }
//
// The calling order: create the client window, create its sliders (or make
// more at any time later), call vornReshape from the window's reshape
// callback, enter glutMainLoop.
//
// A slider is a GLUT subwindow of its client window. vornSlider makes one
// from a VORNoptions record (start from vornOptions()): a value in a range
// (min … max, reversed when min > max, logarithmic with VORN_LOGARITHMIC),
// continuous or in steps, a switch (VORN_SWITCH), a label before the trough
// and the value as text after it (a checked printf format of one double),
// drawn in a VORNstyle that scales (VORN_SCALE or the X server's Xft.dpi
// when the style's scale is 0). The value is kept exactly; the knob shows
// it at the nearest pixel. Drag the knob; press beside it to move a tenth
// of the travel towards the pointer (held, it repeats after half a second
// and stops at the pointer); the wheel, the arrow keys, Page Up and Down,
// Home and End step it, reaching every step whatever the slider's length.
// `changed` is called once for each change of the value and never
// otherwise (VORN_ON_RELEASE: once a drag ends); `bind` follows the value.
// A press or Tab (through vornKeyboard) gives a slider the keyboard focus;
// vornForwardKeys hands the keys a slider does not take to the program.
// vornSetValue, vornSetLabel, vornSetEnabled and vornFocus change it from
// code, calling nobody.
//
// vornHorizontalSlider and vornVerticalSlider make the first kind of slider,
// as they always have: its update callback gets the knob's fraction 0 … 1
// after every press, drag event, repeat step and key, changed or not; one
// pixel of travel is its resolution, every button pages like the left one,
// a page is 1/25 of the slider and runs past the pointer, and the arrow
// keys move it a pixel. vornSetFraction moves its knob from code without
// calling back.
//
// Mesa's software GLX takes a new window size only at a buffer swap, so the
// first frame drawn after a resize can land in a buffer of the old size:
// part of the window stays as it was. The sliders draw a second frame after
// each resize; a program's own window does the same when its display
// callback ends with vornSwapBuffers() instead of glutSwapBuffers().
//
// Every function leaves GLUT's current window as it found it. Each slider
// follows its own client window: vornReshape may be called from the reshape
// callback of any window with sliders. A knob keeps its value through
// resizes. A slider lives until the process ends or its window is
// destroyed. Any geometry is accepted: sizes that come out below 1 pixel or
// above the largest GL viewport are cut to those, positions to X's range.
// Each slider's window has a GL context of its own.
//
// Configuration, before the include in the implementing file:
//   VORN_MALLOC(size)  allocates one slider record and the copies of a
//                      slider's label and format (default malloc); a null
//                      result is reported and makes no slider. Also the few
//                      bytes vornSwapBuffers keeps for each other window it
//                      swaps, until the process ends; without them that
//                      window gets no second frame.
//   VORN_FREE(p)       frees a label or format copy (default free).
//   VORN_MESSAGE(text) takes every message of the toolkit, one line without
//                      its newline (default puts, to standard output).
//
// Needs OpenGL, GLU and freeglut; nothing else.

#ifndef VORN_VORN_H
#define VORN_VORN_H

#define VORN_VERSION_MAJOR 1
#define VORN_VERSION_MINOR 3
#define VORN_VERSION_PATCH 0

typedef struct VORNslider VORNslider;

/* One slider. Geometry fields hold the requested values as given at
   creation; negative ones are resolved against the parent at every layout. */
struct VORNslider {
  int type;   /* 0 horizontal, anything else vertical */
  int parent; /* client window id */
  int window; /* the slider's own subwindow id */
  int win_x;  /* left edge in the parent; negative: from the right edge */
  int win_y;  /* top edge in the parent; negative: from the bottom edge */
  int win_w;  /* width; negative: parent width minus a right margin */
  int win_h;  /* height; negative: parent height minus a bottom margin */
  int length; /* extent along the slider's axis, in pixels */
  int knob;   /* knob position along the axis, bottom-left origin */
  int lit;    /* 1 while the pointer hovers over the knob */
  void (*update)(float percent);
  VORNslider* next;
};

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a vertical slider in window `parent` with its knob at fraction
   `percent` and returns its subwindow id, or 0 (with a message) if it could
   not be made. `update` gets every report; it may be NULL. */
int vornVerticalSlider(int parent, int x, int y, int width, int height, float percent,
                       void (*update)(float percent));

/* As vornVerticalSlider, lying along x. */
int vornHorizontalSlider(int parent, int x, int y, int width, int height, float percent,
                         void (*update)(float percent));

/* As the two above, with `user_data` handed to every call of `update`. */
int vornVerticalSliderUcall(int parent, int x, int y, int width, int height, float percent,
                            void (*update)(float percent, void* user_data), void* user_data);
int vornHorizontalSliderUcall(int parent, int x, int y, int width, int height, float percent,
                              void (*update)(float percent, void* user_data), void* user_data);

/* Call from a client window's reshape callback with its new size: places
   and sizes every slider and puts each knob at its fraction. */
void vornReshape(int width, int height);

/* The fraction slider `slider` holds: the one it last reported, or was made
   or set with. -1 when `slider` is no live slider's window id. */
float vornGetFraction(int slider);

/* Puts the knob at `fraction` (clamped into 0 … 1, not a number: 0), keeps
   it and redraws the slider. Does not call the update callback. */
void vornSetFraction(int slider, float fraction);

/* ---- Sliders that hold a value of their own ---- */

/* Flags of VORNoptions. */
#define VORN_VERTICAL 0x01u    /* lies along y, `min` at the bottom */
#define VORN_LOGARITHMIC 0x02u /* the knob follows log(value); min, max > 0 */
#define VORN_DISABLED 0x04u    /* greyed; pointer, wheel and keys do nothing */
#define VORN_SWITCH 0x08u      /* two values, min and max; a press flips it */
#define VORN_ON_RELEASE 0x10u  /* `changed` once a drag or held press ends */

typedef struct VORNcolour {
  float red, green, blue;
} VORNcolour;

/* The look of the sliders made by vornSlider. The bevels are derived from
   the knob's colour, as the old sliders' are. */
typedef struct VORNstyle {
  VORNcolour trough, knob, lit_knob;    /* faces; lit: the knob under the pointer */
  VORNcolour light_groove, dark_groove; /* the knob's three grip grooves */
  VORNcolour text, text_background;     /* label and value text, and their rooms */
  VORNcolour focus;                     /* the one-pixel frame of the focused slider */
  VORNcolour disabled_trough, disabled_knob, disabled_text;
  double scale; /* knob, bevels, grooves, text and frame are this much larger;
                   0: VORN_SCALE from the environment (1 … 4), else the X
                   server's Xft.dpi / 96 to the nearest half, at least 1 */
} VORNstyle;

/* What vornSlider makes. Start from vornOptions() and set what differs. */
typedef struct VORNoptions {
  double min, max;              /* the range; both 0: 0 … 1; min > max: reversed */
  double step;                  /* > 0: min, min ± k·step …, and max; 0: continuous */
  double value;                 /* the first value, clamped and snapped to a step */
  unsigned flags;               /* VORN_VERTICAL, VORN_LOGARITHMIC, VORN_DISABLED, … */
  const char* label;            /* UTF-8, drawn before the trough (copied); NULL: none */
  const char* format;           /* one %f, %e, %g or %a conversion and plain text, drawn
                                   after the trough; NULL: no value text */
  int label_width, value_width; /* the texts' rooms in pixels; 0: measured */
  void (*changed)(double value, void* user_data); /* each change; parent current */
  void* user_data;                                /* handed to `changed` */
  double* bind;                                   /* when not NULL, kept equal to the value */
  const VORNstyle* style; /* NULL: the default style (vornSetDefaultStyle) */
} VORNoptions;

/* The defaults: a horizontal slider over 0 … 1 at 0, no texts, no callback. */
VORNoptions vornOptions(void);

/* Creates a slider as `options` say (NULL: the defaults) and returns its
   subwindow id; 0, with one message, when an option is refused or the
   slider could not be made. Geometry as for vornHorizontalSlider. */
int vornSlider(int parent, int x, int y, int width, int height, const VORNoptions* options);

/* The slider's value (an old slider's fraction); NaN for an unknown id. */
double vornGetValue(int slider);

/* Clamps and snaps `value`, moves the knob, writes `bind`; calls nobody.
   1, or 0 with a message for an unknown id or NaN (an old slider takes
   the value as its fraction). */
int vornSetValue(int slider, double value);

/* Replaces a slider's label (NULL: none). 1; 0 for an unknown id, an old
   slider or no memory. */
int vornSetLabel(int slider, const char* text);

/* Enables or disables a slider made by vornSlider. 1; 0 for an unknown id
   or an old slider. */
int vornSetEnabled(int slider, int enabled);

/* Gives the keyboard focus to an enabled slider made by vornSlider (0: to
   none). 1, or 0 for a slider that cannot take it. */
int vornFocus(int slider);

/* Call from a window's own keyboard and special callbacks: Tab moves the
   focus through the window's sliders, and the focused slider takes its
   keys. 1 for a key that a slider took, 0 for one the program may use. */
int vornKeyboard(unsigned char key, int x, int y);
int vornSpecial(int key, int x, int y);

/* Keys typed over a slider of window `parent` (old or new) that the slider
   does not take go to these handlers (either may be NULL), with `parent`
   current and x, y in its coordinates. 1, or 0 with no memory. */
int vornForwardKeys(int parent, void (*keyboard)(unsigned char key, int x, int y),
                    void (*special)(int key, int x, int y));

/* The toolkit's default style (scale 0: automatic), and the one new
   sliders with no style of their own get from now on (NULL: back to the
   toolkit's). */
VORNstyle vornDefaultStyle(void);
void vornSetDefaultStyle(const VORNstyle* style);

/* The scale sliders with `style` get (NULL: the default style): its own,
   or the automatic one for scale 0; for sizing their geometry to it. */
double vornStyleScale(const VORNstyle* style);

/* Call in place of glutSwapBuffers at the end of a display callback: swaps
   the current window's buffers and, when the window's size differs from
   that of its last vornSwapBuffers (or this is its first), posts one more
   redisplay of it, which lands in a buffer of the new size. Any window,
   any number of them. */
void vornSwapBuffers(void);

#ifdef __cplusplus
}
#endif

#endif /* VORN_VORN_H */

#if defined(VORN_IMPLEMENTATION) && !defined(VORN_IMPLEMENTATION_INCLUDED)
#define VORN_IMPLEMENTATION_INCLUDED

#include <GL/freeglut.h>
#include <dlfcn.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef VORN_MALLOC
#define VORN_MALLOC(size) malloc(size)
#endif
#ifndef VORN_FREE
#define VORN_FREE(pointer) free(pointer)
#endif
#ifndef VORN_MESSAGE
#define VORN_MESSAGE(text) puts(text)
#endif

/* The knob's box starts kVornKnobBefore pixels before `knob` and is
   kVornKnobLength long; kVornBevel is the width of a bevel, and the knob's
   box sits that far inside the trough across it. The knob travels over
   kVornTravelStart … length − kVornTravelEndGap, so that its box stays clear
   of the trough's bevel. */
static const int kVornBevel = 3;
static const int kVornKnobBefore = 20;
static const int kVornKnobLength = 43;
static const int kVornTravelStart = 23;  /* kVornKnobBefore + kVornBevel */
static const int kVornTravelEndGap = 26; /* kVornKnobLength − kVornKnobBefore + kVornBevel */
static const int kVornTravelLoss = 49;   /* the two together */
static const int kVornGrooveInset = 5;   /* grooves end this far inside the trough */
static const int kVornGrooveSpacing = 3;
static const int kVornPages = 25; /* a page is length / kVornPages pixels */
static const unsigned kVornFirstRepeatMs = 500;
static const unsigned kVornRepeatMs = 20;
static const int kVornDragLow = 4; /* the drag band is 4 … length − 7 */
static const int kVornDragHighGap = 6;
/* X positions are 16-bit signed. */
static const int kVornPositionMin = -32768;
static const int kVornPositionMax = 32767;
/* Puts integer coordinates inside pixels rather than on their corners, a
   tie that each rasteriser breaks its own way. */
static const float kVornPixelOffset = 0.375f;

/* Sliders made by vornSlider: a page is a tenth of the travel, a step of a
   continuous slider a hundredth; texts are 12 pixels high at scale 1. */
static const double kVornPageFraction = 0.1;
static const double kVornStepFraction = 0.01;
static const int kVornTextPad = 4;
static const int kVornTextSize = 12;
static const double kVornMaxScale = 4.0;
static const int kVornFormatDigits = 3; /* at most in a format's width or precision */
#define VORN_TEXT_MAX 256               /* bytes of a value text, and of a message */

typedef VORNcolour _vornColour;

static const int kVornRaised = 1; /* the knob stands out of the trough */
static const int kVornSunken = 0;

/* The colours one slider is drawn with. A bevel's line i (0 the outermost)
   is light_bevel − i/(5·bevel) or dark_bevel + i/(5·bevel); a lit knob's
   lower and right lines add lit_gain. */
typedef struct _vornLook {
  _vornColour trough, knob, lit_knob, light_groove, dark_groove;
  _vornColour light_bevel, dark_bevel, lit_gain;
} _vornLook;

/* What the old sliders have always looked like, and the default style's
   colours: a lit knob is 0.15 brighter. */
static const _vornLook kVornClassicLook = {
    {0.475f, 0.3f, 0.3f}, {0.575f, 0.5f, 0.5f},  {0.575f + 0.15f, 0.5f + 0.15f, 0.5f + 0.15f},
    {0.975f, 0.9f, 0.9f}, {0.175f, 0.1f, 0.1f},  {0.875f, 0.8f, 0.8f},
    {0.275f, 0.2f, 0.2f}, {0.15f, 0.15f, 0.15f},
};

/* Sizes in pixels at one scale. */
typedef struct _vornMetrics {
  int bevel, knob_length, knob_before, groove_spacing, groove_inset, groove_width;
  int pad, frame, text_size;
} _vornMetrics;

/* A rectangle in a window: x, y of its bottom-left corner in slider
   coordinates, or of its top-left corner in the parent. */
typedef struct _vornRect {
  int x, y, width, height;
} _vornRect;

/* The size of a window's last swap by vornSwapBuffers. */
typedef struct _vornFrameSize {
  int width, height;
} _vornFrameSize;

/* The same for a window that is no slider, in a list. */
typedef struct _vornWindowFrame {
  int window;
  _vornFrameSize frame;
  struct _vornWindowFrame* next;
} _vornWindowFrame;

/* A slider made by vornSlider: its value and how it is shown. */
typedef struct _vornValued {
  double min, max, value;
  double step;  /* signed towards max; 0: continuous (a switch: max − min) */
  double steps; /* the range in steps, maybe not whole */
  double last;  /* the index of max */
  unsigned flags;
  int enabled;
  char* label;                  /* Latin-1, as drawn; NULL: none */
  char* format;                 /* checked; NULL: no value text */
  int label_width, value_width; /* as asked; 0: measured */
  int value_text_width;         /* the widest value text, measured once */
  void (*changed)(double value, void* user_data);
  void* user_data;
  double* bind;
  VORNstyle style;
  _vornMetrics metrics;
  void* font;           /* a GLUT bitmap font, or NULL for the stroke font */
  _vornRect label_room; /* slider coordinates, set at each layout */
  _vornRect value_room;
  int trough_start, trough_length; /* along the axis */
  int travel_start, travel_span;
  int order; /* creation order, for Tab */
} _vornValued;

/* What the toolkit keeps beside each slider; the slider comes first, so a
   record and its slider are one address. */
typedef struct _vornRecord {
  VORNslider slider;
  float percent; /* the knob's fraction, from which layout places it */
  void (*ucall)(float percent, void* user_data);
  void* user_data;
  _vornRect place;      /* the subwindow's geometry in its parent */
  _vornFrameSize frame; /* its last swap's size (see vornSwapBuffers) */
  int valued;           /* made by vornSlider: `v` holds its value */
  _vornValued v;        /* else only v.metrics counts, at scale 1 */
} _vornRecord;

static _vornRecord* _vornState(VORNslider* s) { return (_vornRecord*)s; }
static _vornValued* _vornValueOf(VORNslider* s) {
  return s != NULL && _vornState(s)->valued ? &_vornState(s)->v : NULL;
}

static VORNslider* _vornSliders = NULL;

/* The last swap's size of each window that is no slider: freeglut never
   reuses a window id, so an entry of a destroyed window is never matched
   again. */
static _vornWindowFrame* _vornFrames = NULL;

/* The largest window side that GL can draw to, per axis; 0 until asked. */
static int _vornLargest[2] = {0, 0};

/* Pointer state shared by all sliders. */
typedef struct _vornPointerState {
  VORNslider* hit;     /* the slider being dragged */
  int x, y;            /* drag anchors, slider coordinates */
  int mouse_down;      /* paging direction of the held press: −1, 0 or 1 */
  VORNslider* repeat;  /* the slider that held page press pages */
  VORNslider* pressed; /* the slider a button is held in */
  int press;           /* counts presses, releases and resets: a repeat tick acts only
                          while the press that set it is the latest */
  /* Sliders made by vornSlider: */
  int grab;          /* the pointer's place along the axis at the press */
  int at;            /* and now (paging stops there) */
  double grab_value; /* the value at the press */
  double grab_place; /* the knob's exact place then */
} _vornPointerState;

static _vornPointerState _vornPointer;

/* Back to no button held, no drag and no paging, as after a release. */
static void _vornPointerReset(void) {
  const int press = _vornPointer.press == INT_MAX ? 0 : _vornPointer.press + 1;
  memset(&_vornPointer, 0, sizeof _vornPointer);
  _vornPointer.press = press;
}

/* Ends the press, drag or repeat that slider `s` holds, if any. */
static void _vornLetGo(const VORNslider* s) {
  if (s == _vornPointer.hit || s == _vornPointer.repeat || s == _vornPointer.pressed) {
    _vornPointerReset();
  }
}

/* The slider with the keyboard focus, the number of sliders made by
   vornSlider so far, and whether a key is being handed on to a program. */
static VORNslider* _vornFocused = NULL;
static int _vornMade = 0;
static int _vornForwarding = 0;

/* A window's handlers for the keys its sliders do not take. */
typedef struct _vornForward {
  int window;
  void (*keyboard)(unsigned char key, int x, int y);
  void (*special)(int key, int x, int y);
  struct _vornForward* next;
} _vornForward;

static _vornForward* _vornForwards = NULL;

static _vornForward* _vornForwardOf(int window) {
  _vornForward* f = _vornForwards;
  while (f != NULL && f->window != window) f = f->next;
  return f;
}

/* Every toolkit message goes through VORN_MESSAGE, one line each. */
static void _vornSay(const char* format, ...) {
  char text[VORN_TEXT_MAX];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  VORN_MESSAGE(text);
}

/* GLUT calls must reach the window they mean; every public function leaves
   the current window as it found it. */
static void _vornRestoreWindow(int window) {
  if (window != 0 && glutGetWindow() != window) glutSetWindow(window);
}

static VORNslider* _vornFindSlider(int window) {
  VORNslider* s;
  for (s = _vornSliders; s != NULL; s = s->next) {
    if (s->window == window) return s;
  }
  return NULL;
}

static VORNslider* _vornCurrentSlider(void) {
  VORNslider* s = _vornFindSlider(glutGetWindow());
  if (s == NULL) VORN_MESSAGE("vorn: _vornCurrentSlider() failed!");
  return s;
}

/* ---- Knob geometry ---- */

/* Upper bound first: with an empty travel (length < 49) a knob above
   length − 26 goes there and any other goes to 23. */
static void _vornConstrainKnob(VORNslider* s) {
  if (s->knob > s->length - kVornTravelEndGap) {
    s->knob = s->length - kVornTravelEndGap;
  } else if (s->knob < kVornTravelStart) {
    s->knob = kVornTravelStart;
  }
}

static float _vornKnobPercent(const VORNslider* s) {
  const int offset = s->knob - kVornTravelStart;
  const int span = s->length - kVornTravelLoss;
  /* A single-position travel (length 49) and the knob at its start are 0,
     never 0/0 or −0. */
  if (offset == 0 || span == 0) return 0.0f;
  return (float)((double)offset / (double)span);
}

static int _vornKnobPosition(const VORNslider* s, float percent) {
  const int span = s->length - kVornTravelLoss;
  double p = (double)span * (double)percent;
  if (p != p) return kVornTravelStart; /* not a number */
  /* A knob's own fraction, rounded to float, can land a hair below its whole
     position; lift it by more than the float rounding error (2^-24 of the
     span) so that it truncates back to the same pixel, while any fraction
     meant to fall between pixels still truncates down. */
  if (span > 0) p += (double)span / 4194304.0; /* 2^-22 */
  p += kVornTravelStart;
  /* Keep absurd requests (a fraction far outside 0 … 1) convertible. */
  if (p > 1e9) p = 1e9;
  if (p < -1e9) p = -1e9;
  return (int)p;
}

static float _vornClampFraction(float percent) {
  /* Not a number fails both tests and counts as 0. */
  return percent > 0.0f ? (percent < 1.0f ? percent : 1.0f) : 0.0f;
}

/* Puts the knob at the slider's kept fraction of its current travel. */
static void _vornPlaceKnob(VORNslider* s) {
  s->knob = _vornKnobPosition(s, _vornState(s)->percent);
  _vornConstrainKnob(s);
}

/* ---- Geometry in the parent ---- */

static int _vornClamp(long long value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return (int)value;
}

/* Where slider `s` goes in its parent. Negative requests anchor to the far
   edge of a parent `anchorWidth` × `anchorHeight` or stretch with one of
   `width` × `height` (the size GLUT reports). Computed wide, so that no
   request overflows; the result is what X and GL accept. */
static _vornRect _vornResolve(const VORNslider* s, int anchorWidth, int anchorHeight, int width,
                              int height) {
  const long long x = s->win_x < 0 ? (long long)anchorWidth - s->win_w + s->win_x + 1 : s->win_x;
  const long long y = s->win_y < 0 ? (long long)anchorHeight - s->win_h + s->win_y + 1 : s->win_y;
  const long long w = s->win_w < 0 ? (long long)width + s->win_w - s->win_x : s->win_w;
  const long long h = s->win_h < 0 ? (long long)height + s->win_h - s->win_y : s->win_h;
  _vornRect r;
  r.x = _vornClamp(x, kVornPositionMin, kVornPositionMax);
  r.y = _vornClamp(y, kVornPositionMin, kVornPositionMax);
  r.width = _vornClamp(w, 1, _vornLargest[0]);
  r.height = _vornClamp(h, 1, _vornLargest[1]);
  return r;
}

/* Asks GL once, in the current window's context, how large a viewport it
   draws: a window beyond that would be hit-tested where nothing is drawn. */
static void _vornFindLargestViewport(void) {
  GLint dims[2] = {0, 0};
  int axis;
  if (_vornLargest[0] > 0) return;
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  for (axis = 0; axis < 2; ++axis) {
    _vornLargest[axis] = _vornClamp(dims[axis] > 0 ? dims[axis] : 4096, 1, kVornPositionMax);
  }
}

/* ---- Values of the sliders made by vornSlider ---- */

static double _vornClampValue(const _vornValued* v, double value) {
  const double low = v->min < v->max ? v->min : v->max;
  const double high = v->min < v->max ? v->max : v->min;
  return value < low ? low : (value > high ? high : value);
}

/* Where `value` lies along the travel, 0 at min and 1 at max. */
static double _vornFractionOf(const _vornValued* v, double value) {
  double p;
  if (v->flags & VORN_LOGARITHMIC) {
    p = log(value / v->min) / log(v->max / v->min);
  } else {
    p = (value - v->min) / (v->max - v->min);
  }
  return p > 0.0 ? (p < 1.0 ? p : 1.0) : 0.0;
}

/* The continuous value at fraction `p` of the travel; the ends exactly. */
static double _vornValueAtFraction(const _vornValued* v, double p) {
  if (!(p > 0.0)) return v->min;
  if (p >= 1.0) return v->max;
  if (v->flags & VORN_LOGARITHMIC) return _vornClampValue(v, v->min * pow(v->max / v->min, p));
  return _vornClampValue(v, v->min + p * (v->max - v->min));
}

/* Stepped values are min + k·step, and max at the last index. */
static double _vornValueAtIndex(const _vornValued* v, double index) {
  if (index <= 0.0) return v->min;
  if (index >= v->last) return v->max;
  return v->min + index * v->step;
}

static double _vornIndexOf(const _vornValued* v, double value) {
  double k;
  if (value == v->max) return v->last;
  k = floor((value - v->min) / v->step + 0.5);
  return k < 0.0 ? 0.0 : (k > v->last ? v->last : k);
}

/* The value the slider takes for `value`: clamped, and the nearest step. */
static double _vornSnap(const _vornValued* v, double value) {
  double k, below, above;
  value = _vornClampValue(v, value);
  if (v->step == 0.0) return value;
  k = floor((value - v->min) / v->step);
  below = _vornValueAtIndex(v, k);
  above = _vornValueAtIndex(v, k + 1.0);
  return fabs(value - below) <= fabs(above - value) ? below : above;
}

/* `count` steps (continuous: hundredths of the travel) towards max, or
   towards min when negative. */
static double _vornStepped(const _vornValued* v, double count) {
  if (v->step != 0.0) return _vornValueAtIndex(v, _vornIndexOf(v, v->value) + count);
  return _vornValueAtFraction(v, _vornFractionOf(v, v->value) + count * kVornStepFraction);
}

/* A page in `direction`: a tenth of the travel, in whole steps (at least one). */
static double _vornPaged(const _vornValued* v, int direction) {
  double count;
  if (v->step == 0.0) {
    return _vornValueAtFraction(
        v, _vornFractionOf(v, v->value) + (double)direction * kVornPageFraction);
  }
  count = floor(v->steps * kVornPageFraction + 0.5);
  if (count < 1.0) count = 1.0;
  return _vornStepped(v, (double)direction * count);
}

/* The knob's exact place along the axis for `value`, and the value (snapped)
   at a place. */
static double _vornPlaceOf(const _vornValued* v, double value) {
  return (double)v->travel_start + _vornFractionOf(v, value) * (double)v->travel_span;
}

static double _vornValueAtPlace(const _vornValued* v, double place) {
  if (v->travel_span <= 0) return v->value;
  return _vornSnap(
      v, _vornValueAtFraction(v, (place - (double)v->travel_start) / (double)v->travel_span));
}

/* The knob's pixel for a valued slider's value: the nearest to its place. */
static int _vornKnobFor(const _vornValued* v) {
  return v->travel_start + (int)floor(_vornFractionOf(v, v->value) * (double)v->travel_span + 0.5);
}

static int _vornFinite(double d) { return d == d && d - d == 0.0; }

/* Checks a value text's format: exactly one %f, %e, %g or %a conversion,
   with flags and up to three digits of width and of precision, beside
   plain text and %%. Nothing else is ever handed to snprintf. */
static int _vornFormatIsSafe(const char* format) {
  int conversions = 0;
  const char* p = format;
  while (*p != '\0') {
    int digits;
    if (*p++ != '%') continue;
    if (*p == '%') {
      ++p;
      continue;
    }
    while (*p != '\0' && strchr("-+ #0", *p) != NULL) ++p;
    for (digits = 0; *p >= '0' && *p <= '9'; ++p) ++digits;
    if (digits > kVornFormatDigits) return 0;
    if (*p == '.') {
      for (++p, digits = 0; *p >= '0' && *p <= '9'; ++p) ++digits;
      if (digits > kVornFormatDigits) return 0;
    }
    if (*p == '\0' || strchr("fega", *p) == NULL) return 0;
    ++p;
    ++conversions;
  }
  return conversions == 1;
}

/* UTF-8 to the Latin-1 that GLUT's fonts draw: '?' for a character they do
   not have, a control character or a byte that is no UTF-8. Writes at most
   `size` − 1 bytes and a NUL. */
static void _vornLatin1(const char* utf8, char* out, size_t size) {
  const unsigned char* p = (const unsigned char*)utf8;
  size_t n = 0;
  while (*p != 0 && n + 1 < size) {
    unsigned long c = *p;
    int extra =
        c >= 0xF0 && c <= 0xF4 ? 3 : (c >= 0xE0 && c <= 0xEF ? 2 : (c >= 0xC2 && c <= 0xDF));
    int i, ok = c < 0x80 || extra > 0;
    if (c >= 0x80) c &= 0x3Fu >> extra;
    for (i = 1; ok && i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) {
        ok = 0;
      } else {
        c = (c << 6) | (p[i] & 0x3Fu);
      }
    }
    /* Overlong forms, surrogates and code points past U+10FFFF are no UTF-8. */
    if (ok && ((extra == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
               (extra == 3 && (c < 0x10000 || c > 0x10FFFF)))) {
      ok = 0;
    }
    if (!ok) extra = 0;
    out[n++] = ok && c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0) && c <= 0xFF ? (char)c : '?';
    p += 1 + extra;
  }
  out[n] = '\0';
}

/* A copy of `text` with VORN_MALLOC, as drawn (Latin-1); NULL for none or
   when there is no memory (then *failed is set). */
static char* _vornCopyLabel(const char* text, int* failed) {
  size_t size;
  char* copy;
  *failed = 0;
  if (text == NULL) return NULL;
  size = strlen(text) + 1;
  copy = (char*)VORN_MALLOC(size);
  if (copy == NULL) {
    *failed = 1;
    return NULL;
  }
  _vornLatin1(text, copy, size);
  return copy;
}

/* The value as its text shows it, Latin-1. */
static void _vornValueText(const _vornValued* v, double value, char* out, size_t size) {
  char utf8[VORN_TEXT_MAX];
  snprintf(utf8, sizeof utf8, v->format, value);
  _vornLatin1(utf8, out, size);
}

/* ---- Style, scale and text ---- */

static _vornColour _vornRgb(float red, float green, float blue) {
  _vornColour c;
  c.red = red;
  c.green = green;
  c.blue = blue;
  return c;
}

/* Halfway from `c` to the grey of its brightness. */
static _vornColour _vornGreyed(_vornColour c) {
  const float grey = 0.299f * c.red + 0.587f * c.green + 0.114f * c.blue;
  return _vornRgb((c.red + grey) / 2.0f, (c.green + grey) / 2.0f, (c.blue + grey) / 2.0f);
}

static VORNstyle _vornToolkitStyle(void) {
  VORNstyle s;
  memset(&s, 0, sizeof s);
  s.trough = kVornClassicLook.trough;
  s.knob = kVornClassicLook.knob;
  s.lit_knob = kVornClassicLook.lit_knob;
  s.light_groove = kVornClassicLook.light_groove;
  s.dark_groove = kVornClassicLook.dark_groove;
  s.text = _vornRgb(0.1f, 0.1f, 0.1f);
  s.text_background = _vornRgb(0.9f, 0.9f, 0.9f);
  s.focus = _vornRgb(0.2f, 0.4f, 0.9f);
  s.disabled_trough = _vornGreyed(s.trough);
  s.disabled_knob = _vornGreyed(s.knob);
  s.disabled_text = _vornGreyed(s.text);
  s.scale = 0.0;
  return s;
}

static int _vornHasDefaultStyle = 0;
static VORNstyle _vornDefault;

/* What a slider without a style of its own gets. */
static VORNstyle _vornCurrentStyle(void) {
  return _vornHasDefaultStyle ? _vornDefault : _vornToolkitStyle();
}

/* The scale the X server asks for: its Xft.dpi resource over 96, to the
   nearest half, at least 1; 1 without one. Xlib is reached through the
   symbols freeglut has loaded, so that no X header reaches the program. */
static double _vornServerScale(void) {
  void* program = dlopen(NULL, RTLD_LAZY);
  void* display_symbol = program != NULL ? dlsym(program, "glXGetCurrentDisplay") : NULL;
  void* resources_symbol = program != NULL ? dlsym(program, "XResourceManagerString") : NULL;
  void* (*display)(void);
  char* (*resources)(void*);
  const char* text;
  double scale = 1.0;
  if (display_symbol != NULL && resources_symbol != NULL) {
    memcpy(&display, &display_symbol, sizeof display);
    memcpy(&resources, &resources_symbol, sizeof resources);
    text = display() != NULL ? resources(display()) : NULL;
    for (; text != NULL && *text != '\0';
         text = strchr(text, '\n'), text = text ? text + 1 : NULL) {
      if (strncmp(text, "Xft.dpi:", 8) == 0) {
        const double dpi = strtod(text + 8, NULL);
        if (_vornFinite(dpi) && dpi > 0.0) scale = floor(dpi / 96.0 * 2.0 + 0.5) / 2.0;
        break;
      }
    }
  }
  if (program != NULL) dlclose(program);
  return scale < 1.0 ? 1.0 : (scale > kVornMaxScale ? kVornMaxScale : scale);
}

/* Scale 0: VORN_SCALE when it is a number (held to 1 … 4), else the
   server's; found once. */
static double _vornAutoScale = 0.0;
static double _vornAutomaticScale(void) {
  const char* env = getenv("VORN_SCALE");
  if (_vornAutoScale > 0.0) return _vornAutoScale;
  if (env != NULL && *env != '\0') {
    char* end;
    const double scale = strtod(env, &end);
    if (*end == '\0' && scale == scale) {
      _vornAutoScale = scale < 1.0 ? 1.0 : (scale > kVornMaxScale ? kVornMaxScale : scale);
      return _vornAutoScale;
    }
  }
  _vornAutoScale = _vornServerScale();
  return _vornAutoScale;
}

static int _vornScaled(double scale, int pixels) {
  const int n = (int)floor((double)pixels * scale + 0.5);
  return n < 1 ? 1 : n;
}

static _vornMetrics _vornMetricsFor(double scale) {
  _vornMetrics m;
  m.bevel = _vornScaled(scale, kVornBevel);
  m.knob_length = _vornScaled(scale, kVornKnobLength);
  m.knob_before = _vornScaled(scale, kVornKnobBefore);
  m.groove_spacing = _vornScaled(scale, kVornGrooveSpacing);
  m.groove_inset = _vornScaled(scale, kVornGrooveInset);
  m.groove_width = _vornScaled(scale, 1);
  m.pad = _vornScaled(scale, kVornTextPad);
  m.frame = _vornScaled(scale, 1);
  m.text_size = _vornScaled(scale, kVornTextSize);
  return m;
}

/* GLUT's bitmap fonts where one has the size (Latin-1), else its stroke
   font (ASCII). */
static void* _vornFontFor(int size) {
  if (size == 12) return GLUT_BITMAP_HELVETICA_12;
  if (size == 18) return GLUT_BITMAP_HELVETICA_18;
  if (size == 24) return GLUT_BITMAP_TIMES_ROMAN_24;
  return NULL;
}

/* The height of capitals, from which texts are centred, and the stroke
   font's units a pixel (its capitals are about 100 units high). */
static int _vornCapHeight(int size) { return (int)floor(0.72 * (double)size + 0.5); }
static double _vornStrokeScale(int size) { return (double)_vornCapHeight(size) / 100.0; }

/* The stroke font has ASCII only: '?' for the rest of Latin-1. */
static int _vornStrokeChar(char c) { return (unsigned char)c < 0x7F ? (unsigned char)c : '?'; }

static int _vornCharWidth(const _vornValued* v, unsigned char c) {
  if (v->font != NULL) return glutBitmapWidth(v->font, c);
  return (int)floor((double)glutStrokeWidth(GLUT_STROKE_ROMAN, _vornStrokeChar((char)c)) *
                        _vornStrokeScale(v->metrics.text_size) +
                    0.5);
}

/* A text's width in pixels; `digits` counts every digit as the widest, so
   that a value's room does not depend on which digits it shows. */
static int _vornTextWidth(const _vornValued* v, const char* text, int digits) {
  int width = 0, widest = 0;
  unsigned char c;
  if (digits) {
    for (c = '0'; c <= '9'; ++c) {
      const int w = _vornCharWidth(v, c);
      if (w > widest) widest = w;
    }
  }
  for (; *text != '\0'; ++text) {
    const unsigned char t = (unsigned char)*text;
    width += digits && t >= '0' && t <= '9' ? widest : _vornCharWidth(v, t);
  }
  return width;
}

/* The widest value text over the range, from values spread along the
   travel, both ends among them, and as many again between them, whose
   digits run on as a dragged value's do. */
static int _vornWidestValue(const _vornValued* v) {
  int i, widest = 0;
  for (i = 0; i <= 201; ++i) {
    char text[VORN_TEXT_MAX];
    const double p =
        i % 2 == 0 ? (double)(i / 2) / 100.0 : ((double)(i / 2) + 0.6180339887) / 100.0;
    int w;
    _vornValueText(v, _vornSnap(v, _vornValueAtFraction(v, p)), text, sizeof text);
    w = _vornTextWidth(v, text, 1);
    if (w > widest) widest = w;
  }
  return widest;
}

/* Why `o` makes no slider, or NULL; fills `v` from it when it does. */
static const char* _vornRefusal(const VORNoptions* o, _vornValued* v, char* why, size_t size) {
  const unsigned known =
      VORN_VERTICAL | VORN_LOGARITHMIC | VORN_DISABLED | VORN_SWITCH | VORN_ON_RELEASE;
  const VORNstyle style = o->style != NULL ? *o->style : _vornCurrentStyle();
  memset(v, 0, sizeof *v);
  v->min = o->min;
  v->max = o->max;
  if (o->min == 0.0 && o->max == 0.0) v->max = 1.0;
  if (o->flags & ~known) {
    snprintf(why, size, "vorn: vornSlider: unknown flags 0x%x", o->flags & ~known);
    return why;
  }
  if (!_vornFinite(v->min) || !_vornFinite(v->max))
    return "vorn: vornSlider: min and max must be finite numbers";
  if (v->min == v->max) return "vorn: vornSlider: min and max are equal";
  if (!_vornFinite(o->step) || o->step < 0.0)
    return "vorn: vornSlider: step must be 0 or a positive finite number";
  if ((o->flags & VORN_LOGARITHMIC) && !(v->min > 0.0 && v->max > 0.0))
    return "vorn: vornSlider: a logarithmic slider needs min and max above 0";
  if (o->value != o->value) return "vorn: vornSlider: value is not a number";
  if (o->label_width < 0 || o->value_width < 0)
    return "vorn: vornSlider: label_width and value_width must be 0 or more";
  if (!(style.scale == 0.0 || (style.scale >= 1.0 && style.scale <= kVornMaxScale)))
    return "vorn: vornSlider: the style's scale must be 0 (automatic) or 1 to 4";
  if (o->format != NULL && !_vornFormatIsSafe(o->format)) {
    return "vorn: vornSlider: the format must hold exactly one %f, %e, %g or %a conversion "
           "(flags, width and precision as up to 3 digits each) beside plain text and %%";
  }
  v->flags = o->flags;
  v->enabled = (o->flags & VORN_DISABLED) == 0;
  if (o->flags & VORN_SWITCH) {
    v->step = v->max - v->min;
    v->steps = 1.0;
    v->last = 1.0;
  } else if (o->step > 0.0) {
    const double n = floor(fabs(v->max - v->min) / o->step);
    v->step = v->max > v->min ? o->step : -o->step;
    v->steps = fabs(v->max - v->min) / o->step;
    /* A range of whole steps ends at max itself, not at a sum that may
       miss it by a rounding error. */
    v->last = v->steps - n <= 1e-9 * (n > 1.0 ? n : 1.0) ? n : n + 1.0;
    if (v->last < 1.0) v->last = 1.0;
  }
  v->label_width = o->label_width;
  v->value_width = o->value_width;
  v->changed = o->changed;
  v->user_data = o->user_data;
  v->bind = o->bind;
  v->style = style;
  v->style.scale = vornStyleScale(&style);
  v->metrics = _vornMetricsFor(v->style.scale);
  v->font = _vornFontFor(v->metrics.text_size);
  v->value = _vornSnap(v, o->value);
  return NULL;
}

static _vornRect _vornRectOf(int x, int y, int width, int height) {
  _vornRect r;
  r.x = x;
  r.y = y;
  r.width = width;
  r.height = height;
  return r;
}

/* The rooms of a slider made by vornSlider along its length: label, trough
   and value text, the travel in the trough and the knob at the value. */
static void _vornArrange(VORNslider* s) {
  _vornRecord* r = _vornState(s);
  _vornValued* v = &r->v;
  const _vornMetrics* m = &v->metrics;
  const int horizontal = s->type == 0;
  const int thickness = horizontal ? r->place.height : r->place.width;
  const int line = m->text_size + 2 * m->pad;
  const int least = m->knob_length + 2 * m->bevel; /* the trough keeps the knob whole */
  const int short_trough = 2 * m->knob_length + 2 * m->bevel;
  int label = 0, value = 0, room = s->length - least;
  if (v->label != NULL) {
    label = v->label_width > 0 ? v->label_width
                               : (horizontal ? _vornTextWidth(v, v->label, 0) + 2 * m->pad : line);
  }
  if (v->format != NULL) {
    value = v->value_width > 0 ? v->value_width
                               : (horizontal ? v->value_text_width + 2 * m->pad : line);
  }
  if (room < 0) room = 0;
  if (label + value > room) {
    label = (int)((long long)label * room / ((long long)label + value));
    value = room - label;
  }
  v->trough_start = horizontal ? label : value;
  v->trough_length = s->length - label - value;
  if ((v->flags & VORN_SWITCH) && v->trough_length > short_trough) v->trough_length = short_trough;
  v->label_room = horizontal ? _vornRectOf(0, 0, label, thickness)
                             : _vornRectOf(0, s->length - label, thickness, label);
  v->value_room = horizontal ? _vornRectOf(s->length - value, 0, value, thickness)
                             : _vornRectOf(0, 0, thickness, value);
  v->travel_start = v->trough_start + m->knob_before + m->bevel;
  v->travel_span = v->trough_length - m->knob_length - 2 * m->bevel;
  if (v->travel_span < 0) v->travel_span = 0;
  s->knob = _vornKnobFor(v);
}

/* Fits the knob (and a valued slider's rooms) to the slider's length. */
static void _vornFit(VORNslider* s) {
  if (_vornState(s)->valued) {
    _vornArrange(s);
  } else {
    _vornPlaceKnob(s);
  }
}

/* Places slider `s` in its parent, by the parent's size as GLUT reports
   it; a parent that is `reshaped` to `width` × `height` anchors by those.
   Moves and sizes the subwindow, fits length and knob, and leaves the
   subwindow current. */
static void _vornLayOut(VORNslider* s, int reshaped, int width, int height) {
  _vornRect place;
  int parentWidth, parentHeight;
  glutSetWindow(s->parent);
  parentWidth = glutGet(GLUT_WINDOW_WIDTH);
  parentHeight = glutGet(GLUT_WINDOW_HEIGHT);
  if (s->parent != reshaped) {
    width = parentWidth;
    height = parentHeight;
  }
  place = _vornResolve(s, width, height, parentWidth, parentHeight);
  _vornState(s)->place = place;
  glutSetWindow(s->window);
  glutPositionWindow(place.x, place.y);
  glutReshapeWindow(place.width, place.height);
  s->length = s->type == 0 ? place.width : place.height;
  _vornFit(s);
}

/* ---- Drawing ---- */

static void _vornSetColour(_vornColour c) { glColor3f(c.red, c.green, c.blue); }

/* A bevel line's colour at offset c: light lines get darker and dark ones
   lighter as c grows; `lit` adds the look's lit gain. */
static void _vornBevelColour(const _vornLook* look, int light, float c, int lit) {
  const float r = lit ? c + look->lit_gain.red : c;
  const float g = lit ? c + look->lit_gain.green : c;
  const float b = lit ? c + look->lit_gain.blue : c;
  if (light) {
    glColor3f(look->light_bevel.red - r, look->light_bevel.green - g, look->light_bevel.blue - b);
  } else {
    glColor3f(r + look->dark_bevel.red, g + look->dark_bevel.green, b + look->dark_bevel.blue);
  }
}

static void _vornVertex(int x, int y) { glVertex2f((float)x, (float)y); }

static void _vornFill(_vornRect r) {
  glRectf((float)r.x, (float)r.y, (float)(r.x + r.width), (float)(r.y + r.height));
}

/* A box with a bevel `bevel` lines wide: raised is light above and left,
   dark below and right; sunken the other way round. `lit` brightens the
   face and the lower and right edges. */
static void _vornEmboss(const _vornLook* look, int bevel, int raised, int lit, _vornRect box) {
  const int left = box.x, bottom = box.y;
  const int right = box.x + box.width, top = box.y + box.height;
  int i;
  for (i = 0; i < bevel; ++i) {
    _vornBevelColour(look, !raised, (float)i / (float)(5 * bevel), lit);
    glBegin(GL_LINE_STRIP);
    _vornVertex(left + i + 1, bottom + i);
    _vornVertex(right - i - 1, bottom + i);
    _vornVertex(right - i - 1, top - i);
    glEnd();
  }
  for (i = 0; i < bevel; ++i) {
    _vornBevelColour(look, raised, (float)i / (float)(5 * bevel), 0);
    glBegin(GL_LINE_STRIP);
    _vornVertex(left + i, bottom + i);
    _vornVertex(left + i, top - i - 1);
    _vornVertex(right - i - 1, top - i - 1);
    glEnd();
  }
  _vornSetColour(raised ? (lit ? look->lit_knob : look->knob) : look->trough);
  _vornFill(
      _vornRectOf(left + bevel, bottom + bevel, box.width - 2 * bevel, box.height - 2 * bevel));
}

/* A rectangle given along the slider's axis and across it, in the
   slider's own x and y. */
static _vornRect _vornAlongAcross(const VORNslider* s, int along, int across, int length,
                                  int thickness) {
  return s->type == 0 ? _vornRectOf(along, across, length, thickness)
                      : _vornRectOf(across, along, thickness, length);
}

/* Grooves across the slider at `first`, one spacing and two spacings
   further along, between the groove insets of a slider `thickness` across. */
static void _vornGrooves(const VORNslider* s, const _vornMetrics* m, int first, int thickness,
                         _vornColour colour) {
  int k;
  _vornSetColour(colour);
  for (k = first; k <= first + 2 * m->groove_spacing; k += m->groove_spacing) {
    _vornFill(
        _vornAlongAcross(s, k, m->groove_inset, m->groove_width, thickness - 2 * m->groove_inset));
  }
}

/* The sunken trough over `length` pixels from `start`, the raised knob
   inside it and three grip grooves across the knob. Each groove is two
   lines, at knob − spacing + g·spacing and one line further along: dark
   then light in a horizontal slider (the light line on the right), light
   then dark in a vertical one (the light line below). */
static void _vornDrawTrack(const VORNslider* s, const _vornLook* look, const _vornMetrics* m,
                           int start, int length, int thickness, int lit) {
  const _vornRect trough = _vornAlongAcross(s, start, 0, length, thickness);
  const _vornRect knob = _vornAlongAcross(s, s->knob - m->knob_before, m->bevel, m->knob_length,
                                          thickness - 2 * m->bevel);
  const int first = s->knob - m->groove_spacing;
  const int horizontal = s->type == 0;
  _vornEmboss(look, m->bevel, kVornSunken, 0, trough);
  _vornEmboss(look, m->bevel, kVornRaised, lit, knob);
  _vornGrooves(s, m, horizontal ? first + m->groove_width : first, thickness, look->light_groove);
  _vornGrooves(s, m, horizontal ? first : first + m->groove_width, thickness, look->dark_groove);
}

/* One unit a pixel, origin at the bottom-left corner of a window of this
   size. */
static void _vornProject(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, width, 0, height);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(kVornPixelOffset, kVornPixelOffset, 0.0f);
}

/* Draws Latin-1 `text` in `room`, cut to it: `align` −1 starts it a pad
   inside the room's left edge, 1 ends it a pad inside the right one, 0
   centres it; across, its capitals are centred. */
static void _vornDrawText(const _vornValued* v, const char* text, _vornRect room, int align) {
  const _vornMetrics* m = &v->metrics;
  const int width = _vornTextWidth(v, text, 0);
  const int x = align < 0   ? room.x + m->pad
                : align > 0 ? room.x + room.width - m->pad - width
                            : room.x + (room.width - width) / 2;
  const int y = room.y + (room.height - _vornCapHeight(m->text_size)) / 2;
  const char* p;
  if (room.width <= 0 || room.height <= 0) return;
  glScissor(room.x, room.y, room.width, room.height);
  glEnable(GL_SCISSOR_TEST);
  if (v->font != NULL) {
    /* A raster position inside the window, moved from there: one outside
       it would draw nothing. */
    glRasterPos2i(0, 0);
    glBitmap(0, 0, 0.0f, 0.0f, (float)x, (float)y, NULL);
    for (p = text; *p != '\0'; ++p) glutBitmapCharacter(v->font, (unsigned char)*p);
  } else {
    const float k = (float)_vornStrokeScale(m->text_size);
    glLineWidth((float)m->groove_width);
    glTranslatef((float)x, (float)y, 0.0f);
    glScalef(k, k, 1.0f);
    for (p = text; *p != '\0'; ++p) glutStrokeCharacter(GLUT_STROKE_ROMAN, _vornStrokeChar(*p));
    glLineWidth(1.0f); /* the bevels are lines one pixel wide */
    glLoadIdentity();
    glTranslatef(kVornPixelOffset, kVornPixelOffset, 0.0f);
  }
  glDisable(GL_SCISSOR_TEST);
}

/* The look of a slider made by vornSlider, as it is now. */
static _vornLook _vornLookOf(const VORNslider* s) {
  const _vornValued* v = &_vornState((VORNslider*)s)->v;
  const VORNstyle* st = &v->style;
  const _vornColour knob = v->enabled ? st->knob : st->disabled_knob;
  const _vornColour lit = v->enabled ? st->lit_knob : st->disabled_knob;
  _vornLook look;
  look.trough = v->enabled ? st->trough : st->disabled_trough;
  /* A switch that is on shows it in its trough. */
  if ((v->flags & VORN_SWITCH) && v->value == v->max && v->enabled) look.trough = st->focus;
  look.knob = knob;
  look.lit_knob = lit;
  look.light_groove = st->light_groove;
  look.dark_groove = st->dark_groove;
  look.light_bevel = _vornRgb(knob.red + 0.3f, knob.green + 0.3f, knob.blue + 0.3f);
  look.dark_bevel = _vornRgb(knob.red - 0.3f, knob.green - 0.3f, knob.blue - 0.3f);
  look.lit_gain = _vornRgb(lit.red - knob.red, lit.green - knob.green, lit.blue - knob.blue);
  return look;
}

/* A slider made by vornSlider in its window of `width` × `height`. */
static void _vornDrawValued(VORNslider* s, int width, int height) {
  const _vornValued* v = &_vornState(s)->v;
  const _vornMetrics* m = &v->metrics;
  const _vornLook look = _vornLookOf(s);
  const int thickness = s->type == 0 ? _vornState(s)->place.height : _vornState(s)->place.width;
  const _vornColour text = v->enabled ? v->style.text : v->style.disabled_text;
  const _vornColour back = v->style.text_background;
  glClearColor(back.red, back.green, back.blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  _vornDrawTrack(s, &look, m, v->trough_start, v->trough_length, thickness, s->lit && v->enabled);
  _vornSetColour(text);
  if (v->label != NULL) _vornDrawText(v, v->label, v->label_room, s->type == 0 ? -1 : 0);
  if (v->format != NULL) {
    char value[VORN_TEXT_MAX];
    _vornValueText(v, v->value, value, sizeof value);
    _vornDrawText(v, value, v->value_room, s->type == 0 ? 1 : 0);
  }
  if (_vornFocused == s) {
    const int f = m->frame;
    _vornSetColour(v->style.focus);
    _vornFill(_vornRectOf(0, 0, width, f));
    _vornFill(_vornRectOf(0, height - f, width, f));
    _vornFill(_vornRectOf(0, 0, f, height));
    _vornFill(_vornRectOf(width - f, 0, f, height));
  }
}

static void _vornDisplay(void) {
  VORNslider* s = _vornCurrentSlider();
  const _vornRecord* r;
  if (s == NULL) return;
  r = _vornState(s);
  _vornProject(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
  if (r->valued) {
    _vornDrawValued(s, r->place.width, r->place.height);
  } else {
    glClear(GL_COLOR_BUFFER_BIT);
    _vornDrawTrack(s, &kVornClassicLook, &r->v.metrics, 0, s->length,
                   s->type == 0 ? r->place.height : r->place.width, s->lit);
  }
  vornSwapBuffers();
}

/* Where the size of `window`'s last swap is kept: a slider's in its record,
   any other's in _vornFrames, a new entry at its first swap. NULL when
   there is no memory for one. */
static _vornFrameSize* _vornFrameOf(int window) {
  VORNslider* s = _vornFindSlider(window);
  _vornWindowFrame* w;
  if (s != NULL) return &_vornState(s)->frame;
  for (w = _vornFrames; w != NULL; w = w->next) {
    if (w->window == window) return &w->frame;
  }
  w = (_vornWindowFrame*)VORN_MALLOC(sizeof(_vornWindowFrame));
  if (w == NULL) return NULL;
  memset(w, 0, sizeof *w);
  w->window = window;
  w->next = _vornFrames;
  _vornFrames = w;
  return &w->frame;
}

/* ---- Pointer and keys ---- */

/* GLUT counts y from the top; sliders count from the bottom. No − 1: GLUT's
   top row becomes the subwindow's height. */
static void _vornConvertY(VORNslider* s, int* y) { *y = _vornState(s)->place.height - *y; }

/* 0 on the knob, −1 before it along the axis, 1 after it. */
static int _vornHitKnob(const VORNslider* s, int x, int y) {
  const int c = s->type == 0 ? x : y;
  /* A press closer than the knob's start is on it. */
  const int reach = _vornState((VORNslider*)s)->v.metrics.knob_before;
  if (s->knob - reach < c && c < s->knob + reach) return 0;
  return c < s->knob ? -1 : 1;
}

static void _vornPage(VORNslider* s, int direction) {
  const double step = (double)s->length / (double)kVornPages;
  s->knob = (int)((double)s->knob + (double)direction * step);
  _vornConstrainKnob(s);
}

/* Hands the knob's fraction to the client, which also keeps it for layout. */
static void _vornReport(VORNslider* s) {
  _vornRecord* r = _vornState(s);
  const float percent = _vornKnobPercent(s);
  r->percent = percent;
  glutSetWindow(s->parent);
  if (r->ucall != NULL) {
    r->ucall(percent, r->user_data);
  } else if (s->update != NULL) {
    s->update(percent);
  }
}

/* A valued slider's value becomes `value` (already snapped): the knob
   moves and is redrawn, and `bind` follows; nobody is called. */
static void _vornPut(VORNslider* s, double value) {
  _vornValued* v = _vornValueOf(s);
  v->value = value;
  s->knob = _vornKnobFor(v);
  if (v->bind != NULL) *v->bind = value;
  glutPostWindowRedisplay(s->window);
}

/* Calls `changed` with the parent window current. */
static void _vornNotify(VORNslider* s) {
  _vornValued* v = _vornValueOf(s);
  if (v->changed == NULL) return;
  glutSetWindow(s->parent);
  v->changed(v->value, v->user_data);
}

/* Gives a valued slider `value`: the knob moves and is redrawn, `bind` is
   written and, unless a change by the pointer waits for the release,
   `changed` is called. 1 when the value changed. */
static int _vornChange(VORNslider* s, double value, int byPointer) {
  _vornValued* v = _vornValueOf(s);
  if (value == v->value) return 0;
  _vornPut(s, value);
  if (!(byPointer && (v->flags & VORN_ON_RELEASE))) _vornNotify(s);
  return 1;
}

/* One page in `direction`, stopping at the value under the pointer once
   the knob would pass it. 1 when the value changed. */
static int _vornPageTowards(VORNslider* s, int direction) {
  const _vornValued* v = _vornValueOf(s);
  const double at = (double)_vornPointer.at;
  const double now = _vornPlaceOf(v, v->value);
  double value = _vornPaged(v, direction);
  double place = _vornPlaceOf(v, value);
  if (direction > 0 ? place > at : place < at) {
    value = _vornValueAtPlace(v, at);
    place = _vornPlaceOf(v, value);
  }
  if (direction > 0 ? place < now : place > now) value = v->value;
  return _vornChange(s, value, 1);
}

static void _vornTimer(int press) {
  VORNslider* s = _vornPointer.repeat;
  int atEnd;
  if (press != _vornPointer.press || s == NULL) return;
  if (_vornState(s)->valued) {
    /* Ends with the first tick that moves nothing: the knob is at the
       pointer or at the end. */
    if (_vornPointer.mouse_down == 0 || !_vornValueOf(s)->enabled ||
        !_vornPageTowards(s, _vornPointer.mouse_down)) {
      return;
    }
    glutTimerFunc(kVornRepeatMs, _vornTimer, press);
    return;
  }
  /* Stops the chain once the button is up or the knob stands at the end it
     pages towards (a key may have sent it to the other one). */
  atEnd = _vornPointer.mouse_down > 0 ? s->knob >= s->length - kVornTravelEndGap
                                      : s->knob <= kVornTravelStart;
  if (_vornPointer.mouse_down == 0 || atEnd) return;
  _vornPage(s, _vornPointer.mouse_down);
  glutSetWindow(s->window);
  glutPostRedisplay();
  _vornReport(s);
  glutTimerFunc(kVornRepeatMs, _vornTimer, press);
}

/* The keyboard focus moves to `s` (NULL: to none); both are redrawn. */
static void _vornSetFocus(VORNslider* s) {
  if (_vornFocused == s) return;
  if (_vornFocused != NULL) glutPostWindowRedisplay(_vornFocused->window);
  _vornFocused = s;
  if (s != NULL) glutPostWindowRedisplay(s->window);
}

/* The buttons of a valued slider: the left one drags, pages and flips, the
   wheel steps, the others do nothing. `c` is the pointer along the axis. */
static void _vornValueMouse(VORNslider* s, int button, int state, int c, int inside) {
  _vornValued* v = _vornValueOf(s);
  int side, press;
  if (button == GLUT_LEFT_BUTTON && state != GLUT_DOWN) {
    const int held = _vornPointer.pressed == s;
    const double before = _vornPointer.grab_value;
    _vornPointerReset();
    s->lit = inside && v->enabled && _vornHitKnob(s, c, c) == 0;
    glutPostWindowRedisplay(s->window);
    if (held && (v->flags & VORN_ON_RELEASE) && v->value != before) _vornNotify(s);
    return;
  }
  if (state != GLUT_DOWN || !v->enabled) return;
  if (button == 3 || button == 6) { /* wheel up, and right */
    _vornChange(s, _vornStepped(v, 1.0), 0);
    return;
  }
  if (button == 4 || button == 5) {
    _vornChange(s, _vornStepped(v, -1.0), 0);
    return;
  }
  if (button != GLUT_LEFT_BUTTON) return;
  _vornPointerReset();
  _vornPointer.pressed = s;
  _vornPointer.grab = _vornPointer.at = c;
  _vornPointer.grab_value = v->value;
  _vornSetFocus(s);
  if (v->flags & VORN_SWITCH) {
    _vornChange(s, v->value == v->max ? v->min : v->max, 1);
    return;
  }
  side = _vornHitKnob(s, c, c);
  if (side == 0) {
    _vornPointer.hit = s;
    _vornPointer.grab_place = _vornPlaceOf(v, v->value);
    return;
  }
  press = _vornPointer.press;
  _vornPointer.repeat = s;
  _vornPointer.mouse_down = side;
  _vornPageTowards(s, side);
  glutTimerFunc(kVornFirstRepeatMs, _vornTimer, press);
}

static void _vornMouse(int button, int state, int x, int y) {
  VORNslider* s = _vornCurrentSlider();
  int outside, side;
  if (s == NULL) return;
  outside = x < 0 || y < 0 || x >= glutGet(GLUT_WINDOW_WIDTH) || y >= glutGet(GLUT_WINDOW_HEIGHT);
  _vornConvertY(s, &y);
  if (_vornState(s)->valued) {
    _vornValueMouse(s, button, state, s->type == 0 ? x : y, !outside);
    return;
  }
  /* Any press or release ends a drag and a held page press. */
  _vornPointerReset();
  _vornPointer.x = x;
  _vornPointer.y = y;
  if (state != GLUT_DOWN) {
    s->lit = 0;
    /* Let go outside the slider: no hover there to keep the knob lit. */
    if (outside) glutPostRedisplay();
    return;
  }
  _vornPointer.pressed = s;
  side = _vornHitKnob(s, x, y);
  if (side == 0) {
    _vornPointer.hit = s;
  } else {
    _vornPage(s, side);
    _vornPointer.repeat = s;
  }
  glutPostRedisplay();
  _vornReport(s);
  _vornPointer.mouse_down = side;
  if (side != 0) glutTimerFunc(kVornFirstRepeatMs, _vornTimer, _vornPointer.press);
}

/* The knob follows the pointer by relative movement inside the band
   4 … length − 7; outside it the knob waits, and resumes from the clamped
   anchor when the pointer comes back. */
static void _vornDragAxis(int* knob, int* anchor, int c, int length) {
  if (*anchor < kVornDragLow) *anchor = kVornDragLow;
  if (*anchor > length - kVornDragHighGap) *anchor = length - kVornDragHighGap;
  if (kVornDragLow - 1 < c && c < length - kVornDragHighGap) {
    *knob += c - *anchor;
    *anchor = c;
  }
}

static void _vornMotion(int x, int y) {
  VORNslider* s = _vornPointer.hit != NULL ? _vornPointer.hit : _vornPointer.repeat;
  _vornValued* v = _vornValueOf(s);
  if (s == NULL) return;
  _vornConvertY(s, &y);
  if (v != NULL) {
    const int c = s->type == 0 ? x : y;
    /* A held page press stops where the pointer is now; a drag keeps the
       grab's offset, and back at the grab it is the grabbed value. */
    _vornPointer.at = c;
    if (_vornPointer.hit != s) return;
    _vornChange(s,
                c == _vornPointer.grab ? _vornPointer.grab_value
                                       : _vornValueAtPlace(v, _vornPointer.grab_place +
                                                                  (double)(c - _vornPointer.grab)),
                1);
    return;
  }
  if (_vornPointer.hit != s) return;
  if (s->type == 0) {
    _vornDragAxis(&s->knob, &_vornPointer.x, x, s->length);
  } else {
    _vornDragAxis(&s->knob, &_vornPointer.y, y, s->length);
  }
  _vornConstrainKnob(s);
  glutPostRedisplay();
  _vornReport(s);
}

static void _vornPassive(int x, int y) {
  VORNslider* s = _vornCurrentSlider();
  _vornValued* v;
  int lit;
  if (s == NULL) return;
  _vornConvertY(s, &y);
  v = _vornValueOf(s);
  lit = _vornHitKnob(s, x, y) == 0 && (v == NULL || v->enabled);
  if (v != NULL && lit == s->lit) return;
  s->lit = lit;
  glutPostRedisplay();
}

/* The pointer left the slider: with no button held nothing hovers any more. */
static void _vornEntry(int state) {
  VORNslider* s;
  if (state != GLUT_LEFT || _vornPointer.pressed != NULL) return;
  s = _vornCurrentSlider();
  if (s == NULL) return;
  s->lit = 0;
  glutPostRedisplay();
}

/* A key for a valued slider: 1 when it takes it. `special` tells GLUT's
   special keys from characters. */
static int _vornValueKey(VORNslider* s, int special, int key) {
  _vornValued* v = _vornValueOf(s);
  double value;
  if (!v->enabled) return 0;
  if (!special) {
    if (!(v->flags & VORN_SWITCH) || (key != ' ' && key != '\r')) return 0;
    value = v->value == v->max ? v->min : v->max;
  } else {
    switch (key) {
      case GLUT_KEY_RIGHT:
      case GLUT_KEY_UP:
        value = _vornStepped(v, 1.0);
        break;
      case GLUT_KEY_LEFT:
      case GLUT_KEY_DOWN:
        value = _vornStepped(v, -1.0);
        break;
      case GLUT_KEY_PAGE_UP:
        value = _vornPaged(v, 1);
        break;
      case GLUT_KEY_PAGE_DOWN:
        value = _vornPaged(v, -1);
        break;
      case GLUT_KEY_HOME:
        value = v->min;
        break;
      case GLUT_KEY_END:
        value = v->max;
        break;
      default:
        return 0;
    }
  }
  _vornChange(s, value, 0);
  return 1;
}

/* Tab in `window`: the focus moves to its next enabled valued slider in
   creation order after the focused one, and to none past the last. 0 when
   the window has none. */
static int _vornFocusNext(int window) {
  const _vornValued* focused = _vornValueOf(_vornFocused);
  const int after = focused != NULL && _vornFocused->parent == window ? focused->order : -1;
  VORNslider *s, *next = NULL;
  int any = 0;
  for (s = _vornSliders; s != NULL; s = s->next) {
    const _vornValued* v = _vornValueOf(s);
    if (v == NULL || !v->enabled || s->parent != window) continue;
    any = 1;
    if (v->order > after && (next == NULL || v->order < _vornValueOf(next)->order)) next = s;
  }
  if (any) _vornSetFocus(next);
  return any;
}

/* A key the slider `s` does not take goes to its parent's handlers. */
static void _vornForwardKey(VORNslider* s, int special, int key, int x, int y) {
  const _vornRect place = _vornState(s)->place;
  const _vornForward* f = _vornForwardOf(s->parent);
  if (f == NULL || (special ? f->special == NULL : f->keyboard == NULL)) return;
  glutSetWindow(s->parent);
  _vornForwarding = 1;
  if (special) {
    f->special(key, x + place.x, y + place.y);
  } else {
    f->keyboard((unsigned char)key, x + place.x, y + place.y);
  }
  _vornForwarding = 0;
}

/* Arrows move the knob a pixel (right and up towards the end of the travel),
   Page Up and Page Down a page, Home and End to the ends. */
static void _vornKey(int key, int x, int y) {
  VORNslider* s = _vornCurrentSlider();
  if (s == NULL) return;
  if (_vornState(s)->valued) {
    if (!_vornValueKey(s, 1, key)) _vornForwardKey(s, 1, key, x, y);
    return;
  }
  switch (key) {
    case GLUT_KEY_RIGHT:
    case GLUT_KEY_UP:
      ++s->knob;
      break;
    case GLUT_KEY_LEFT:
    case GLUT_KEY_DOWN:
      --s->knob;
      break;
    case GLUT_KEY_PAGE_UP:
      _vornPage(s, 1);
      break;
    case GLUT_KEY_PAGE_DOWN:
      _vornPage(s, -1);
      break;
    case GLUT_KEY_HOME:
      s->knob = kVornTravelStart;
      break;
    case GLUT_KEY_END:
      s->knob = s->length - kVornTravelEndGap;
      break;
    default:
      _vornForwardKey(s, 1, key, x, y);
      return;
  }
  _vornConstrainKnob(s);
  glutPostRedisplay();
  _vornReport(s);
}

/* Characters: Tab moves the focus and a switch flips on Space and Return;
   the rest go to the program. */
static void _vornKeyboardKey(unsigned char key, int x, int y) {
  VORNslider* s = _vornCurrentSlider();
  if (s == NULL) return;
  if (_vornState(s)->valued) {
    if (key == '\t') {
      _vornFocusNext(s->parent);
      return;
    }
    if (_vornValueKey(s, 0, key)) return;
  }
  _vornForwardKey(s, 0, key, x, y);
}

/* freeglut calls this for every window it destroys, subwindows included
   (also for a slider whose client window goes): the slider leaves the
   registry, the focus and the pointer state if it holds the press, the drag
   or the repeat. The record stays allocated, as a caller up the stack may
   still hold it; a valued slider's texts are freed. */
static void _vornClose(void) {
  const int window = glutGetWindow();
  VORNslider** p;
  for (p = &_vornSliders; *p != NULL; p = &(*p)->next) {
    VORNslider* s = *p;
    _vornValued* v = _vornValueOf(s);
    if (s->window != window) continue;
    *p = s->next;
    _vornLetGo(s);
    if (s == _vornFocused) _vornFocused = NULL;
    if (v != NULL) {
      if (v->label != NULL) VORN_FREE(v->label);
      if (v->format != NULL) VORN_FREE(v->format);
      v->label = v->format = NULL;
    }
    return;
  }
}

/* ---- Creation ---- */

/* The handlers of a new slider's subwindow, the current window. */
static void _vornRegisterHandlers(void) {
  glutDisplayFunc(_vornDisplay);
  glutMouseFunc(_vornMouse);
  glutMotionFunc(_vornMotion);
  glutPassiveMotionFunc(_vornPassive);
  glutEntryFunc(_vornEntry);
  glutSpecialFunc(_vornKey);
  glutKeyboardFunc(_vornKeyboardKey);
  glutCloseFunc(_vornClose);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
}

/* A 1 × 1 subwindow of `parent` (placed later), current; 0 when the parent
   is no window. Its context is GLUT's default, which the sliders' drawing
   needs, whatever version or profile the program asks for its own windows;
   the program's settings are put back. */
static int _vornSubWindow(int parent) {
  const int major = glutGet(GLUT_INIT_MAJOR_VERSION), minor = glutGet(GLUT_INIT_MINOR_VERSION);
  const int profile = glutGet(GLUT_INIT_PROFILE), flags = glutGet(GLUT_INIT_FLAGS);
  int window;
  glutInitContextVersion(1, 0);
  glutInitContextProfile(0);
  glutInitContextFlags(0);
  window = glutCreateSubWindow(parent, 0, 0, 1, 1);
  glutInitContextVersion(major, minor);
  glutInitContextProfile(profile);
  glutInitContextFlags(flags);
  return window;
}

/* A new record for the slider in `window`, linked into the registry; NULL
   when there is no memory for it. */
static VORNslider* _vornNewSlider(int type, int parent, int window, int x, int y, int width,
                                  int height, float percent) {
  _vornRecord* r = (_vornRecord*)VORN_MALLOC(sizeof(_vornRecord));
  VORNslider* s;
  if (r == NULL) return NULL;
  memset(r, 0, sizeof *r);
  r->percent = _vornClampFraction(percent);
  r->v.metrics = _vornMetricsFor(1.0);
  s = &r->slider;
  s->type = type;
  s->parent = parent;
  s->window = window;
  s->win_x = x;
  s->win_y = y;
  s->win_w = width;
  s->win_h = height;
  s->next = _vornSliders;
  _vornSliders = s;
  return s;
}

/* A slider's window in `parent` and its record, linked into the registry,
   the window current; NULL, with its message, when the parent is no window
   or there is no memory. The window is made at a size every server takes
   and placed by the first layout, once the parent is known to exist (GLUT
   returns 0 for a parent that is no window). */
static VORNslider* _vornMakeSlider(int type, int parent, int x, int y, int width, int height,
                                   float percent) {
  const int window = _vornSubWindow(parent);
  VORNslider* s;
  if (window == 0) {
    _vornSay("vorn: window %d does not exist, no slider created", parent);
    return NULL;
  }
  s = _vornNewSlider(type, parent, window, x, y, width, height, percent);
  if (s == NULL) {
    VORN_MESSAGE("vorn: out of memory, no slider created");
    glutDestroyWindow(window);
  }
  return s;
}

/* A new slider, its window current: its handlers and its first layout. */
static void _vornStart(VORNslider* s) {
  _vornRegisterHandlers();
  _vornFindLargestViewport();
  _vornLayOut(s, 0, 0, 0);
}

static int _vornCreateSlider(int type, int parent, int x, int y, int width, int height,
                             float percent, void (*update)(float), void (*ucall)(float, void*),
                             void* user_data) {
  const int current = glutGetWindow();
  VORNslider* s = _vornMakeSlider(type, parent, x, y, width, height, percent);
  if (s == NULL) {
    _vornRestoreWindow(current);
    return 0;
  }
  s->update = update;
  _vornState(s)->ucall = ucall;
  _vornState(s)->user_data = user_data;
  _vornStart(s);
  _vornRestoreWindow(current);
  return s->window;
}

int vornVerticalSlider(int parent, int x, int y, int width, int height, float percent,
                       void (*update)(float percent)) {
  return _vornCreateSlider(1, parent, x, y, width, height, percent, update, NULL, NULL);
}

int vornHorizontalSlider(int parent, int x, int y, int width, int height, float percent,
                         void (*update)(float percent)) {
  return _vornCreateSlider(0, parent, x, y, width, height, percent, update, NULL, NULL);
}

int vornVerticalSliderUcall(int parent, int x, int y, int width, int height, float percent,
                            void (*update)(float percent, void* user_data), void* user_data) {
  return _vornCreateSlider(1, parent, x, y, width, height, percent, NULL, update, user_data);
}

int vornHorizontalSliderUcall(int parent, int x, int y, int width, int height, float percent,
                              void (*update)(float percent, void* user_data), void* user_data) {
  return _vornCreateSlider(0, parent, x, y, width, height, percent, NULL, update, user_data);
}

VORNoptions vornOptions(void) {
  VORNoptions o;
  memset(&o, 0, sizeof o);
  return o;
}

VORNstyle vornDefaultStyle(void) { return _vornToolkitStyle(); }

double vornStyleScale(const VORNstyle* style) {
  const VORNstyle s = style != NULL ? *style : _vornCurrentStyle();
  return s.scale > 0.0 ? s.scale : _vornAutomaticScale();
}

void vornSetDefaultStyle(const VORNstyle* style) {
  _vornHasDefaultStyle = style != NULL;
  if (style != NULL) _vornDefault = *style;
}

int vornSlider(int parent, int x, int y, int width, int height, const VORNoptions* options) {
  const int current = glutGetWindow();
  const VORNoptions o = options != NULL ? *options : vornOptions();
  char why[VORN_TEXT_MAX];
  const char* refusal;
  _vornValued v;
  _vornRecord* r;
  VORNslider* s;
  int failed = 0;
  refusal = _vornRefusal(&o, &v, why, sizeof why);
  if (refusal != NULL) {
    VORN_MESSAGE(refusal);
    return 0;
  }
  v.label = _vornCopyLabel(o.label, &failed);
  if (!failed && o.format != NULL) {
    v.format = (char*)VORN_MALLOC(strlen(o.format) + 1);
    if (v.format == NULL) {
      failed = 1;
    } else {
      strcpy(v.format, o.format);
    }
  }
  if (failed) VORN_MESSAGE("vorn: out of memory, no slider created");
  s = failed ? NULL
             : _vornMakeSlider(o.flags & VORN_VERTICAL ? 1 : 0, parent, x, y, width, height, 0.0f);
  if (s == NULL) {
    if (v.label != NULL) VORN_FREE(v.label);
    if (v.format != NULL) VORN_FREE(v.format);
    _vornRestoreWindow(current);
    return 0;
  }
  r = _vornState(s);
  r->valued = 1;
  r->v = v;
  r->v.order = _vornMade++;
  if (v.format != NULL) r->v.value_text_width = _vornWidestValue(&r->v);
  _vornStart(s);
  if (r->v.bind != NULL) *r->v.bind = r->v.value;
  _vornRestoreWindow(current);
  return s->window;
}

void vornReshape(int width, int height) {
  /* GLUT makes the reshaped window current for its reshape callback; the
     sliders of other windows are placed by their own window's size. */
  const int reshaped = glutGetWindow();
  VORNslider* s;
  for (s = _vornSliders; s != NULL; s = s->next) _vornLayOut(s, reshaped, width, height);
  _vornRestoreWindow(reshaped);
}

float vornGetFraction(int slider) {
  VORNslider* s = _vornFindSlider(slider);
  const _vornValued* v = _vornValueOf(s);
  if (v != NULL) return (float)_vornFractionOf(v, v->value);
  return s != NULL ? _vornState(s)->percent : -1.0f;
}

void vornSetFraction(int slider, float fraction) {
  VORNslider* s = _vornFindSlider(slider);
  const _vornValued* v = _vornValueOf(s);
  if (s == NULL) {
    _vornSay("vorn: vornSetFraction(%d): no such slider", slider);
    return;
  }
  if (v != NULL) {
    _vornPut(s, _vornSnap(v, _vornValueAtFraction(v, (double)_vornClampFraction(fraction))));
    return;
  }
  _vornState(s)->percent = _vornClampFraction(fraction);
  _vornPlaceKnob(s);
  glutPostWindowRedisplay(s->window);
}

double vornGetValue(int slider) {
  VORNslider* s = _vornFindSlider(slider);
  const _vornValued* v = _vornValueOf(s);
  if (s == NULL) return NAN;
  return v != NULL ? v->value : (double)_vornState(s)->percent;
}

int vornSetValue(int slider, double value) {
  VORNslider* s = _vornFindSlider(slider);
  if (s == NULL) {
    _vornSay("vorn: vornSetValue(%d): no such slider", slider);
    return 0;
  }
  if (value != value) {
    _vornSay("vorn: vornSetValue(%d): the value is not a number", slider);
    return 0;
  }
  if (_vornValueOf(s) != NULL) {
    _vornPut(s, _vornSnap(_vornValueOf(s), value));
  } else {
    vornSetFraction(slider, value < 0.0 ? 0.0f : (value > 1.0 ? 1.0f : (float)value));
  }
  return 1;
}

/* The valued slider `slider`, or NULL with a message from `caller`. */
static VORNslider* _vornValuedSlider(int slider, const char* caller) {
  VORNslider* s = _vornFindSlider(slider);
  if (s == NULL) {
    _vornSay("vorn: %s(%d): no such slider", caller, slider);
  } else if (!_vornState(s)->valued) {
    _vornSay("vorn: %s(%d): not made by vornSlider", caller, slider);
    s = NULL;
  }
  return s;
}

int vornSetLabel(int slider, const char* text) {
  VORNslider* s = _vornValuedSlider(slider, "vornSetLabel");
  _vornValued* v = _vornValueOf(s);
  char* copy;
  int failed;
  if (s == NULL) return 0;
  copy = _vornCopyLabel(text, &failed);
  if (failed) {
    _vornSay("vorn: vornSetLabel(%d): out of memory", slider);
    return 0;
  }
  if (v->label != NULL) VORN_FREE(v->label);
  v->label = copy;
  _vornArrange(s);
  glutPostWindowRedisplay(s->window);
  return 1;
}

int vornSetEnabled(int slider, int enabled) {
  VORNslider* s = _vornValuedSlider(slider, "vornSetEnabled");
  _vornValued* v = _vornValueOf(s);
  if (s == NULL) return 0;
  v->enabled = enabled != 0;
  if (!v->enabled) {
    if (_vornFocused == s) _vornSetFocus(NULL);
    _vornLetGo(s);
    s->lit = 0;
  }
  glutPostWindowRedisplay(s->window);
  return 1;
}

int vornFocus(int slider) {
  VORNslider* s = slider == 0 ? NULL : _vornValuedSlider(slider, "vornFocus");
  if (slider != 0 && s == NULL) return 0;
  if (s != NULL && !_vornValueOf(s)->enabled) {
    _vornSay("vorn: vornFocus(%d): the slider is disabled", slider);
    return 0;
  }
  _vornSetFocus(s);
  return 1;
}

/* Whether a slider takes a key that came to the current window's own
   callback: the slider the window is (a program may register its
   callbacks there too), else the window's focused slider; Tab moves the
   focus. Not a key handed on from a slider the pointer is over, which has
   had its chance. */
static int _vornFocusTakes(int special, int key) {
  VORNslider* over = _vornFindSlider(glutGetWindow());
  const int window = over != NULL ? over->parent : glutGetWindow();
  if (!special && key == '\t') return _vornFocusNext(window);
  if (over != NULL) return _vornState(over)->valued && _vornValueKey(over, special, key);
  if (_vornForwarding || _vornFocused == NULL || _vornFocused->parent != window) return 0;
  return _vornValueKey(_vornFocused, special, key);
}

int vornKeyboard(unsigned char key, int x, int y) {
  (void)x;
  (void)y;
  return _vornFocusTakes(0, key);
}

int vornSpecial(int key, int x, int y) {
  (void)x;
  (void)y;
  return _vornFocusTakes(1, key);
}

int vornForwardKeys(int parent, void (*keyboard)(unsigned char key, int x, int y),
                    void (*special)(int key, int x, int y)) {
  _vornForward* f = _vornForwardOf(parent);
  if (f == NULL) {
    f = (_vornForward*)VORN_MALLOC(sizeof(_vornForward));
    if (f == NULL) {
      _vornSay("vorn: vornForwardKeys(%d): out of memory", parent);
      return 0;
    }
    f->window = parent;
    f->next = _vornForwards;
    _vornForwards = f;
  }
  f->keyboard = keyboard;
  f->special = special;
  return 1;
}

void vornSwapBuffers(void) {
  const int width = glutGet(GLUT_WINDOW_WIDTH);
  const int height = glutGet(GLUT_WINDOW_HEIGHT);
  _vornFrameSize* f = _vornFrameOf(glutGetWindow());
  glutSwapBuffers();
  if (f == NULL || (f->width == width && f->height == height)) return;
  f->width = width;
  f->height = height;
  glutPostRedisplay();
}

#endif /* VORN_IMPLEMENTATION */
