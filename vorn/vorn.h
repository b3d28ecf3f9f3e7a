// vorn 1.2.0 — sliders for GLUT programs, in one header. MIT licence (see LICENSE).
//
// Usage
// -----
// Include this header wherever you use a slider. In exactly one source file
// of the program, C or C++, define VORN_IMPLEMENTATION before the include:
// the toolkit is compiled there, and its state lives there. The header is
// C99 and C++11; its functions have C linkage, so C and C++ files of one
// program share one toolkit.
//
//     // sliders.c: makes the sliders
//     #include <GL/glut.h>
//     #include <stdio.h>
//     #include <vorn/vorn.h>
//
//     float volume = 0.5f;
//     // Called with the fraction 0 … 1 and the client window current.
//     static void setVolume(float value) { volume = value; glutPostRedisplay(); }
//     // One function for several sliders: user_data tells them apart.
//     static void trace(float value, void* name) { printf("%s %f\n", (const char*)name, value); }
//     // user_data is a void*, which a string literal (const in C++) is not.
//     static char left[] = "left", right[] = "right";
//     void makeSliders(int win) {
//       // x, y count from the parent's top-left corner. A negative x or y
//       // anchors the slider to the right or bottom edge; a negative width
//       // or height stretches it with the parent, leaving that many pixels
//       // free at the far edge.
//       vornHorizontalSlider(win, 10, 0, -10, 20, volume, setVolume);
//       vornVerticalSliderUcall(win, -1, 30, 20, -10, 0.0f, trace, left);
//       vornVerticalSliderUcall(win, -25, 30, 20, -10, 0.0f, trace, right);
//     }
//
//     // main.c: the window and the loop
//     #define VORN_IMPLEMENTATION
//     #include <GL/glut.h>
//     #include <vorn/vorn.h>
//
//     void makeSliders(int win);
//     static void draw(void) { glutSwapBuffers(); }  // draws with volume
//     static void reshape(int width, int height) {
//       vornReshape(width, height);  // lays out the sliders
//       glViewport(0, 0, width, height);  // still this window's
//     }
//     int main(int argc, char** argv) {
//       glutInit(&argc, argv);
//       glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
//       int win = glutCreateWindow("demo");
//       glutDisplayFunc(draw);
//       glutReshapeFunc(reshape);
//       makeSliders(win);
//       glutMainLoop();
//       return 0;
//     }
//
// The calling order: create the client window, create its sliders (or make
// more at any time later), call vornReshape from the window's reshape
// callback, enter glutMainLoop.
//
// A slider is a GLUT subwindow of its client window. Dragging its knob moves
// it with the pointer; pressing beside the knob moves it a page (1/25 of the
// slider) towards the pointer and repeats after half a second while held;
// with the pointer over it, the arrow keys move it a pixel, Page Up and Page
// Down a page, Home and End to the ends. After every press, drag event,
// repeat step and key the update callback gets the knob's fraction of its
// travel, 0 … 1, with the client window current, so a glutPostRedisplay()
// there redraws the client. vornSetFraction moves a knob from code without
// calling back. A slider takes no other keys: a program that wants its own
// keys also while the pointer is over a slider registers its
// glutKeyboardFunc on the slider windows too.
//
// Mesa's software GLX takes a new window size only at a buffer swap, so the
// first frame drawn after a resize can land in a buffer of the old size:
// part of the window stays as it was. The sliders draw a second frame after
// each resize; a program's own window does the same when its display
// callback ends with vornSwapBuffers() instead of glutSwapBuffers().
//
// Every function leaves GLUT's current window as it found it. Each slider
// follows its own client window: vornReshape may be called from the reshape
// callback of any window with sliders. A knob keeps its fraction through
// resizes. A slider lives until the process ends or its window is
// destroyed. Any geometry is accepted: sizes that come out below 1 pixel or
// above the largest GL viewport are cut to those, positions to X's range.
//
// Configuration, before the include in the implementing file:
//   VORN_MALLOC(size)  allocates one slider record (default malloc); a null
//                      result is reported and makes no slider. Also the few
//                      bytes vornSwapBuffers keeps for each other window it
//                      swaps, until the process ends; without them that
//                      window gets no second frame.
//
// Needs OpenGL, GLU and freeglut; nothing else.

#ifndef VORN_VORN_H
#define VORN_VORN_H

#define VORN_VERSION_MAJOR 1
#define VORN_VERSION_MINOR 2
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
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef VORN_MALLOC
#define VORN_MALLOC(size) malloc(size)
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
static const int kVornHitReach = 20; /* a press closer than this is on the knob */
static const int kVornPages = 25;    /* a page is length / kVornPages pixels */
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

typedef struct _vornColour {
  float red, green, blue;
} _vornColour;

static const _vornColour kVornLightGroove = {0.975f, 0.9f, 0.9f};
static const _vornColour kVornDarkGroove = {0.175f, 0.1f, 0.1f};
static const _vornColour kVornKnobFace = {0.575f, 0.5f, 0.5f};
static const _vornColour kVornTroughFace = {0.475f, 0.3f, 0.3f};
static const float kVornLitGain = 0.15f; /* a lit knob is this much brighter */
static const int kVornRaised = 1;        /* the knob stands out of the trough */
static const int kVornSunken = 0;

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

/* What the toolkit keeps beside each slider; the slider comes first, so a
   record and its slider are one address. */
typedef struct _vornRecord {
  VORNslider slider;
  float percent; /* the knob's fraction, from which layout places it */
  void (*ucall)(float percent, void* user_data);
  void* user_data;
  _vornRect place;      /* the subwindow's geometry in its parent */
  _vornFrameSize frame; /* its last swap's size (see vornSwapBuffers) */
} _vornRecord;

static _vornRecord* _vornState(VORNslider* s) { return (_vornRecord*)s; }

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
} _vornPointerState;

static _vornPointerState _vornPointer;

/* Back to no button held, no drag and no paging, as after a release. */
static void _vornPointerReset(void) {
  const int press = _vornPointer.press == INT_MAX ? 0 : _vornPointer.press + 1;
  memset(&_vornPointer, 0, sizeof _vornPointer);
  _vornPointer.press = press;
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
  if (s == NULL) puts("vorn: _vornCurrentSlider() failed!");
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
  _vornPlaceKnob(s);
}

/* ---- Drawing ---- */

static void _vornSetColour(_vornColour c, float gain) {
  glColor3f(c.red + gain, c.green + gain, c.blue + gain);
}

/* A bevel line's colour: light lines get darker and dark ones lighter as c
   grows. */
static void _vornBevelColour(int light, float c) {
  if (light) {
    glColor3f(0.875f - c, 0.8f - c, 0.8f - c);
  } else {
    glColor3f(c + 0.275f, c + 0.2f, c + 0.2f);
  }
}

static void _vornVertex(int x, int y) { glVertex2f((float)x, (float)y); }

/* A box with a three-pixel bevel: raised is light above and left, dark
   below and right; sunken the other way round. `lit` brightens the face and
   the lower and right edges. */
static void _vornEmboss(int raised, int lit, _vornRect box) {
  const int left = box.x, bottom = box.y;
  const int right = box.x + box.width, top = box.y + box.height;
  int i;
  for (i = 0; i < kVornBevel; ++i) {
    _vornBevelColour(!raised, (float)i / 15.0f + (lit ? kVornLitGain : 0.0f));
    glBegin(GL_LINE_STRIP);
    _vornVertex(left + i + 1, bottom + i);
    _vornVertex(right - i - 1, bottom + i);
    _vornVertex(right - i - 1, top - i);
    glEnd();
  }
  for (i = 0; i < kVornBevel; ++i) {
    _vornBevelColour(raised, (float)i / 15.0f);
    glBegin(GL_LINE_STRIP);
    _vornVertex(left + i, bottom + i);
    _vornVertex(left + i, top - i - 1);
    _vornVertex(right - i - 1, top - i - 1);
    glEnd();
  }
  _vornSetColour(raised ? kVornKnobFace : kVornTroughFace, lit ? kVornLitGain : 0.0f);
  glRectf((float)(left + kVornBevel), (float)(bottom + kVornBevel), (float)(right - kVornBevel),
          (float)(top - kVornBevel));
}

/* A rectangle given along the slider's axis and across it, in the
   slider's own x and y. */
static _vornRect _vornAlongAcross(const VORNslider* s, int along, int across, int length,
                                  int thickness) {
  _vornRect r;
  r.x = s->type == 0 ? along : across;
  r.y = s->type == 0 ? across : along;
  r.width = s->type == 0 ? length : thickness;
  r.height = s->type == 0 ? thickness : length;
  return r;
}

/* Lines across the slider at `first`, `first` + 3 and `first` + 6 along
   it, between the groove insets of a slider `thickness` across. */
static void _vornGrooveLines(const VORNslider* s, int first, int thickness, _vornColour colour) {
  int k;
  _vornSetColour(colour, 0.0f);
  glBegin(GL_LINES);
  for (k = first; k <= first + 2 * kVornGrooveSpacing; k += kVornGrooveSpacing) {
    const _vornRect line =
        _vornAlongAcross(s, k, kVornGrooveInset, 0, thickness - 2 * kVornGrooveInset);
    _vornVertex(line.x, line.y);
    _vornVertex(line.x + line.width, line.y + line.height);
  }
  glEnd();
}

/* The sunken trough over the whole slider, the raised knob inside it and
   three grip grooves across the knob. Each groove is two lines, at
   knob − 3 + 3g and one pixel further along: dark then light in a
   horizontal slider (the light line on the right), light then dark in a
   vertical one (the light line below). */
static void _vornDrawSlider(const VORNslider* s, int thickness) {
  const _vornRect trough = _vornAlongAcross(s, 0, 0, s->length, thickness);
  const _vornRect knob = _vornAlongAcross(s, s->knob - kVornKnobBefore, kVornBevel, kVornKnobLength,
                                          thickness - 2 * kVornBevel);
  const int first = s->knob - kVornGrooveSpacing;
  const int horizontal = s->type == 0;
  _vornEmboss(kVornSunken, 0, trough);
  _vornEmboss(kVornRaised, s->lit, knob);
  _vornGrooveLines(s, horizontal ? first + 1 : first, thickness, kVornLightGroove);
  _vornGrooveLines(s, horizontal ? first : first + 1, thickness, kVornDarkGroove);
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

static void _vornDisplay(void) {
  VORNslider* s = _vornCurrentSlider();
  if (s == NULL) return;
  _vornProject(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
  glClear(GL_COLOR_BUFFER_BIT);
  _vornDrawSlider(s, s->type == 0 ? _vornState(s)->place.height : _vornState(s)->place.width);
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
  if (s->knob - kVornHitReach < c && c < s->knob + kVornHitReach) return 0;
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

static void _vornTimer(int press) {
  VORNslider* s = _vornPointer.repeat;
  int atEnd;
  if (press != _vornPointer.press || s == NULL) return;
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

static void _vornMouse(int button, int state, int x, int y) {
  VORNslider* s = _vornCurrentSlider();
  int outside, side;
  (void)button;
  if (s == NULL) return;
  outside = x < 0 || y < 0 || x >= glutGet(GLUT_WINDOW_WIDTH) || y >= glutGet(GLUT_WINDOW_HEIGHT);
  _vornConvertY(s, &y);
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
  VORNslider* s = _vornPointer.hit;
  if (s == NULL) return;
  _vornConvertY(s, &y);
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
  if (s == NULL) return;
  _vornConvertY(s, &y);
  s->lit = _vornHitKnob(s, x, y) == 0 ? 1 : 0;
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

/* Arrows move the knob a pixel (right and up towards the end of the travel),
   Page Up and Page Down a page, Home and End to the ends. */
static void _vornKey(int key, int x, int y) {
  VORNslider* s = _vornCurrentSlider();
  (void)x;
  (void)y;
  if (s == NULL) return;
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
      return;
  }
  _vornConstrainKnob(s);
  glutPostRedisplay();
  _vornReport(s);
}

/* freeglut calls this for every window it destroys, subwindows included
   (also for a slider whose client window goes): the slider leaves the
   registry, and the pointer state if it holds the press, the drag or the
   repeat. The record stays allocated, as a caller up the stack may still
   hold it. */
static void _vornClose(void) {
  const int window = glutGetWindow();
  VORNslider** p;
  for (p = &_vornSliders; *p != NULL; p = &(*p)->next) {
    VORNslider* s = *p;
    if (s->window != window) continue;
    *p = s->next;
    if (s == _vornPointer.hit || s == _vornPointer.repeat || s == _vornPointer.pressed) {
      _vornPointerReset();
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
  glutCloseFunc(_vornClose);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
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

static int _vornCreateSlider(int type, int parent, int x, int y, int width, int height,
                             float percent, void (*update)(float), void (*ucall)(float, void*),
                             void* user_data) {
  const int current = glutGetWindow();
  int window;
  VORNslider* s;
  /* A window at a size every server takes; placed below, once the parent
     is known to exist (GLUT returns 0 for a parent that is no window). */
  window = glutCreateSubWindow(parent, 0, 0, 1, 1);
  if (window == 0) {
    printf("vorn: window %d does not exist, no slider created\n", parent);
    return 0;
  }
  s = _vornNewSlider(type, parent, window, x, y, width, height, percent);
  if (s == NULL) {
    puts("vorn: out of memory, no slider created");
    glutDestroyWindow(window);
    _vornRestoreWindow(current);
    return 0;
  }
  s->update = update;
  _vornState(s)->ucall = ucall;
  _vornState(s)->user_data = user_data;
  _vornRegisterHandlers();
  _vornFindLargestViewport();
  _vornLayOut(s, 0, 0, 0);
  _vornRestoreWindow(current);
  return window;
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
  return s != NULL ? _vornState(s)->percent : -1.0f;
}

void vornSetFraction(int slider, float fraction) {
  VORNslider* s = _vornFindSlider(slider);
  if (s == NULL) {
    printf("vorn: vornSetFraction(%d): no such slider\n", slider);
    return;
  }
  _vornState(s)->percent = _vornClampFraction(fraction);
  _vornPlaceKnob(s);
  glutPostWindowRedisplay(s->window);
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
