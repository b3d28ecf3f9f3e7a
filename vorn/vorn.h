// vorn — sliders for GLUT programs, in one header.
//
// Usage
// -----
// Include this header wherever you use a slider. In exactly one source file
// of the program, define VORN_IMPLEMENTATION before the include: the
// toolkit is compiled there, and its state lives there.
//
//     // sliders.cpp: makes the sliders
//     #include <GL/glut.h>
//     #include "vorn/vorn.h"
//
//     float volume = 0.5f;
//     // Called with the fraction 0 … 1 and the client window current.
//     void setVolume(float value) { volume = value; glutPostRedisplay(); }
//     void makeSliders(int win) {
//       // x, y count from the parent's top-left corner. A negative x or y
//       // anchors the slider to the right or bottom edge; a negative width
//       // or height stretches it with the parent, leaving that many pixels
//       // free at the far edge.
//       vornHorizontalSlider(win, 10, 0, -10, 20, volume, setVolume);
//       vornVerticalSlider(win, -1, 30, 20, -10, 0.0f, setVolume);
//     }
//
//     // main.cpp: the window and the loop
//     #define VORN_IMPLEMENTATION
//     #include <GL/glut.h>
//     #include "vorn/vorn.h"
//
//     void makeSliders(int win);
//     void draw() { /* draw with volume */ glutSwapBuffers(); }
//     void reshape(int width, int height) {
//       vornReshape(width, height);  // lays out the sliders
//     }
//     int main(int argc, char** argv) {
//       glutInit(&argc, argv);
//       glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
//       int win = glutCreateWindow("demo");
//       glutDisplayFunc(draw);
//       glutReshapeFunc(reshape);
//       makeSliders(win);
//       glutMainLoop();
//     }
//
// The calling order: create the client window, create its sliders, call
// vornReshape from the window's reshape callback, enter glutMainLoop.
//
// A slider is a GLUT subwindow of its client window. Dragging its knob moves
// it with the pointer; pressing beside the knob moves it a page (1/25 of the
// slider) towards the pointer and repeats after half a second while held;
// the arrow keys move it a pixel, Page Up and Page Down a page, Home and End
// to the ends. After every press, drag event, repeat step and key the update
// callback gets the knob's fraction of its travel, 0 … 1, with the client
// window current, so a glutPostRedisplay() there redraws the client.
//
// Creation and layout change GLUT's current window. Each slider follows its
// own client window: vornReshape may be called from the reshape callback of
// any window with sliders. A knob keeps its fraction through resizes. A
// slider lives until the process ends or its window is destroyed.
//
// Configuration, before the include in the implementing file:
//   VORN_MALLOC(size)  allocates one slider record (default std::malloc);
//                      a null result is reported and makes no slider.
//
// Needs OpenGL, GLU and freeglut; nothing else.

#ifndef VORN_VORN_H
#define VORN_VORN_H

// One slider. Geometry fields hold the requested values as given at creation;
// negative ones are resolved against the parent at every layout.
struct VORNslider {
  int type;    // 0 horizontal, anything else vertical
  int parent;  // client window id
  int window;  // the slider's own subwindow id
  int win_x;   // left edge in the parent; negative: from the right edge
  int win_y;   // top edge in the parent; negative: from the bottom edge
  int win_w;   // width; negative: parent width minus a right margin
  int win_h;   // height; negative: parent height minus a bottom margin
  int length;  // extent along the slider's axis, in pixels
  int knob;    // knob position along the axis, bottom-left origin
  int lit;     // 1 while the pointer hovers over the knob
  void (*update)(float percent);
  VORNslider* next;
};

// Creates a vertical slider in window `parent` with its knob at fraction
// `percent` and returns its subwindow id (0 if it could not be made).
// `update` must be a function.
int vornVerticalSlider(int parent, int x, int y, int width, int height, float percent,
                       void (*update)(float));

// As vornVerticalSlider, lying along x.
int vornHorizontalSlider(int parent, int x, int y, int width, int height, float percent,
                         void (*update)(float));

// Call from a client window's reshape callback with its new size: places,
// sizes and re-projects every slider and puts each knob at its fraction.
void vornReshape(int width, int height);

#endif  // VORN_VORN_H

#if defined(VORN_IMPLEMENTATION) && !defined(VORN_IMPLEMENTATION_INCLUDED)
#define VORN_IMPLEMENTATION_INCLUDED

#include <GL/freeglut.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#ifndef VORN_MALLOC
#define VORN_MALLOC(size) std::malloc(size)
#endif

namespace {

// The knob's box starts kVornKnobBefore pixels before `knob` and is
// kVornKnobLength long; kVornBevel is the width of a bevel. The knob travels
// over kVornTravelStart … length − kVornTravelEndGap, so that its box stays
// clear of the trough's bevel.
constexpr int kVornBevel = 3;
constexpr int kVornKnobBefore = 20;
constexpr int kVornKnobLength = 43;
constexpr int kVornTravelStart = kVornKnobBefore + kVornBevel;                     // 23
constexpr int kVornTravelEndGap = kVornKnobLength - kVornKnobBefore + kVornBevel;  // 26
constexpr int kVornTravelLoss = kVornTravelStart + kVornTravelEndGap;              // 49
constexpr int kVornHitReach = 20;  // a press closer than this is on the knob
constexpr int kVornPages = 25;     // a page is length / kVornPages pixels
constexpr int kVornFirstRepeatMs = 500;
constexpr int kVornRepeatMs = 20;
constexpr int kVornDragLow = 4;  // the drag band is 4 … length − 7
constexpr int kVornDragHighGap = 6;
// Puts integer coordinates inside pixels rather than on their corners, a
// tie that each rasteriser breaks its own way.
constexpr float kVornPixelOffset = 0.375f;

// What the toolkit keeps beside each record.
struct _vornRecord : VORNslider {
  float percent;    // the knob's fraction, from which layout places it
  int frame_width;  // size of the last frame drawn (see _vornDisplay)
  int frame_height;
};

_vornRecord* _vornState(VORNslider* s) { return static_cast<_vornRecord*>(s); }

VORNslider* _vornSliders = nullptr;

// Pointer state shared by all sliders: the slider being dragged, the drag
// anchors, the direction of a held page press and the slider it pages.
VORNslider* _vornHit = nullptr;
int _vornX = 0;
int _vornY = 0;
int _vornMouseDown = 0;
VORNslider* _vornRepeat = nullptr;
// Counts presses and releases: a repeat tick acts only while the press that
// set it is the latest.
int _vornPress = 0;
// 1 from a press in a slider until its release.
int _vornButtonHeld = 0;

VORNslider* _vornFindSlider(int window) {
  for (VORNslider* s = _vornSliders; s != nullptr; s = s->next) {
    if (s->window == window) return s;
  }
  return nullptr;
}

VORNslider* _vornCurrentSlider() {
  VORNslider* s = _vornFindSlider(glutGetWindow());
  if (s == nullptr) std::puts("vorn: _vornCurrentSlider() failed!");
  return s;
}

// Upper bound first: with an empty travel (length < 49) a knob above
// length − 26 goes there and any other goes to 23.
void _vornConstrainKnob(VORNslider* s) {
  if (s->knob > s->length - kVornTravelEndGap) {
    s->knob = s->length - kVornTravelEndGap;
  } else if (s->knob < kVornTravelStart) {
    s->knob = kVornTravelStart;
  }
}

float _vornKnobPercent(const VORNslider* s) {
  const int offset = s->knob - kVornTravelStart;
  const int span = s->length - kVornTravelLoss;
  // A single-position travel (length 49) and the knob at its start are 0,
  // never 0/0 or −0.
  if (offset == 0 || span == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(offset) / static_cast<double>(span));
}

int _vornKnobPosition(const VORNslider* s, float percent) {
  const int span = s->length - kVornTravelLoss;
  double p = static_cast<double>(span) * static_cast<double>(percent);
  if (std::isnan(p)) return kVornTravelStart;
  // A knob's own fraction, rounded to float, can land a hair below its whole
  // position; lift it by more than the float rounding error (2^-24 of the
  // span) so that it truncates back to the same pixel, while any fraction
  // meant to fall between pixels still truncates down.
  if (span > 0) p += static_cast<double>(span) * 0x1p-22;
  p += kVornTravelStart;
  // Keep absurd requests (a fraction far outside 0 … 1) convertible.
  if (p > 1e9) p = 1e9;
  if (p < -1e9) p = -1e9;
  return static_cast<int>(p);
}

// Puts the knob at the slider's kept fraction of its current travel.
void _vornPlaceKnob(VORNslider* s) {
  s->knob = _vornKnobPosition(s, _vornState(s)->percent);
  _vornConstrainKnob(s);
}

// A bevel line's colour: light lines get darker and dark ones lighter as c
// grows.
void _vornBevelColour(int light, float c) {
  if (light) {
    glColor3f(0.875f - c, 0.8f - c, 0.8f - c);
  } else {
    glColor3f(c + 0.275f, c + 0.2f, c + 0.2f);
  }
}

// A box with a three-pixel bevel: raised is light above and left, dark
// below and right; sunken the other way round. `lit` brightens the face and
// the lower and right edges.
void _vornEmboss(int raised, int lit, int x, int y, int width, int height) {
  for (int i = 0; i < kVornBevel; ++i) {
    _vornBevelColour(!raised, static_cast<float>(i) / 15.0f + (lit ? 0.15f : 0.0f));
    glBegin(GL_LINE_STRIP);
    glVertex2f(static_cast<float>(x + i + 1), static_cast<float>(y + i));
    glVertex2f(static_cast<float>(x + width - i - 1), static_cast<float>(y + i));
    glVertex2f(static_cast<float>(x + width - i - 1), static_cast<float>(y + height - i));
    glEnd();
  }
  for (int i = 0; i < kVornBevel; ++i) {
    _vornBevelColour(raised, static_cast<float>(i) / 15.0f);
    glBegin(GL_LINE_STRIP);
    glVertex2f(static_cast<float>(x + i), static_cast<float>(y + i));
    glVertex2f(static_cast<float>(x + i), static_cast<float>(y + height - i - 1));
    glVertex2f(static_cast<float>(x + width - i - 1), static_cast<float>(y + height - i - 1));
    glEnd();
  }
  const float c = lit ? 0.15f : 0.0f;
  if (raised) {
    glColor3f(c + 0.575f, c + 0.5f, c + 0.5f);
  } else {
    glColor3f(c + 0.475f, c + 0.3f, c + 0.3f);
  }
  glRectf(static_cast<float>(x + 3), static_cast<float>(y + 3), static_cast<float>(x + width - 3),
          static_cast<float>(y + height - 3));
}

// Three grip grooves across the knob, each a dark line with a light one
// beside it; `across` selects vertical segments (horizontal slider).
void _vornGrooves(int knob, int across, int from, int to, float r, float gb, int first) {
  glColor3f(r, gb, gb);
  glBegin(GL_LINES);
  for (int k = knob + first; k <= knob + first + 6; k += 3) {
    if (across) {
      glVertex2f(static_cast<float>(k), static_cast<float>(from));
      glVertex2f(static_cast<float>(k), static_cast<float>(to));
    } else {
      glVertex2f(static_cast<float>(from), static_cast<float>(k));
      glVertex2f(static_cast<float>(to), static_cast<float>(k));
    }
  }
  glEnd();
}

void _vornDisplay() {
  VORNslider* s = _vornCurrentSlider();
  if (s == nullptr) return;
  const int width = glutGet(GLUT_WINDOW_WIDTH);
  const int height = glutGet(GLUT_WINDOW_HEIGHT);
  glClear(GL_COLOR_BUFFER_BIT);
  if (s->type == 0) {
    // A stretched height is drawn at the size layout gave the subwindow.
    const int h = s->win_h >= 0 ? s->win_h : height;
    _vornEmboss(0, 0, 0, 0, s->length, h);
    _vornEmboss(1, s->lit, s->knob - kVornKnobBefore, kVornBevel, kVornKnobLength, h - 6);
    _vornGrooves(s->knob, 1, 5, h - 5, 0.975f, 0.9f, -2);
    _vornGrooves(s->knob, 1, 5, h - 5, 0.175f, 0.1f, -3);
  } else {
    const int w = s->win_w >= 0 ? s->win_w : width;
    _vornEmboss(0, 0, 0, 0, w, s->length);
    _vornEmboss(1, s->lit, kVornBevel, s->knob - kVornKnobBefore, w - 6, kVornKnobLength);
    _vornGrooves(s->knob, 0, 5, w - 5, 0.175f, 0.1f, -2);
    _vornGrooves(s->knob, 0, 5, w - 5, 0.975f, 0.9f, -3);
  }
  glutSwapBuffers();
  // Mesa's software GLX takes a new window size only after a swap, so the
  // first frame after a resize lands in a buffer of the old size: draw again.
  _vornRecord* r = _vornState(s);
  if (r->frame_width != width || r->frame_height != height) {
    r->frame_width = width;
    r->frame_height = height;
    glutPostRedisplay();
  }
}

// GLUT counts y from the top; sliders count from the bottom. No − 1: GLUT's
// top row becomes the subwindow's height.
void _vornConvertY(const VORNslider* s, int& y) {
  if (s->win_h >= 0) {
    y = s->win_h - y;
  } else {
    glutSetWindow(s->parent);
    y = glutGet(GLUT_WINDOW_HEIGHT) + s->win_h - s->win_y - y;
    glutSetWindow(s->window);
  }
}

// 0 on the knob, −1 before it along the axis, 1 after it.
int _vornHitKnob(const VORNslider* s, int x, int y) {
  const int c = s->type == 0 ? x : y;
  if (s->knob - kVornHitReach < c && c < s->knob + kVornHitReach) return 0;
  return c < s->knob ? -1 : 1;
}

void _vornPage(VORNslider* s, int direction) {
  const double step = static_cast<double>(s->length) / kVornPages;
  s->knob = static_cast<int>(s->knob + direction * step);
  _vornConstrainKnob(s);
}

// Hands the knob's fraction to the client, which also keeps it for layout.
void _vornReport(VORNslider* s) {
  const float percent = _vornKnobPercent(s);
  _vornState(s)->percent = percent;
  glutSetWindow(s->parent);
  s->update(percent);
}

void _vornTimer(int press) {
  VORNslider* s = _vornRepeat;
  if (press != _vornPress || s == nullptr) return;
  const float f = _vornKnobPercent(s);
  // Stops the chain once the button is up or the knob has reached an end.
  if (_vornMouseDown == 0 || !(f > 0.0f && f < 1.0f)) return;
  _vornPage(s, _vornMouseDown);
  glutSetWindow(s->window);
  glutPostRedisplay();
  _vornReport(s);
  glutTimerFunc(kVornRepeatMs, _vornTimer, press);
}

void _vornMouse(int /*button*/, int state, int x, int y) {
  VORNslider* s = _vornCurrentSlider();
  if (s == nullptr) return;
  const bool outside =
      x < 0 || y < 0 || x >= glutGet(GLUT_WINDOW_WIDTH) || y >= glutGet(GLUT_WINDOW_HEIGHT);
  _vornConvertY(s, y);
  // Any press or release ends a drag and a held page press.
  _vornX = x;
  _vornY = y;
  _vornHit = nullptr;
  _vornMouseDown = 0;
  _vornRepeat = nullptr;
  _vornPress = _vornPress == INT_MAX ? 0 : _vornPress + 1;
  _vornButtonHeld = state == GLUT_DOWN ? 1 : 0;
  if (state != GLUT_DOWN) {
    s->lit = 0;
    // Let go outside the slider: no hover there to keep the knob lit.
    if (outside) glutPostRedisplay();
    return;
  }
  const int side = _vornHitKnob(s, x, y);
  if (side == 0) {
    _vornHit = s;
  } else {
    _vornPage(s, side);
    _vornRepeat = s;
  }
  glutPostRedisplay();
  _vornReport(s);
  _vornMouseDown = side;
  if (side != 0) glutTimerFunc(kVornFirstRepeatMs, _vornTimer, _vornPress);
}

// The knob follows the pointer by relative movement inside the band
// 4 … length − 7; outside it the knob waits, and resumes from the clamped
// anchor when the pointer comes back.
void _vornDragAxis(int& knob, int& anchor, int c, int length) {
  if (anchor < kVornDragLow) anchor = kVornDragLow;
  if (anchor > length - kVornDragHighGap) anchor = length - kVornDragHighGap;
  if (kVornDragLow - 1 < c && c < length - kVornDragHighGap) {
    knob += c - anchor;
    anchor = c;
  }
}

void _vornMotion(int x, int y) {
  VORNslider* s = _vornHit;
  if (s == nullptr) return;
  _vornConvertY(s, y);
  if (s->type == 0) {
    _vornDragAxis(s->knob, _vornX, x, s->length);
  } else {
    _vornDragAxis(s->knob, _vornY, y, s->length);
  }
  _vornConstrainKnob(s);
  glutPostRedisplay();
  _vornReport(s);
}

void _vornPassive(int x, int y) {
  VORNslider* s = _vornCurrentSlider();
  if (s == nullptr) return;
  _vornConvertY(s, y);
  s->lit = _vornHitKnob(s, x, y) == 0 ? 1 : 0;
  glutPostRedisplay();
}

// The pointer left the slider: with no button held nothing hovers any more.
void _vornEntry(int state) {
  if (state != GLUT_LEFT || _vornButtonHeld) return;
  VORNslider* s = _vornCurrentSlider();
  if (s == nullptr) return;
  s->lit = 0;
  glutPostRedisplay();
}

// Arrows move the knob a pixel (right and up towards the end of the travel),
// Page Up and Page Down a page, Home and End to the ends.
void _vornKey(int key, int /*x*/, int /*y*/) {
  VORNslider* s = _vornCurrentSlider();
  if (s == nullptr) return;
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

// freeglut calls this for every window it destroys, subwindows included
// (also for a slider whose client window goes): the slider leaves the
// registry and the pointer state. The record stays allocated, as a caller
// up the stack may still hold it.
void _vornClose() {
  const int window = glutGetWindow();
  for (VORNslider** p = &_vornSliders; *p != nullptr; p = &(*p)->next) {
    VORNslider* s = *p;
    if (s->window != window) continue;
    *p = s->next;
    if (_vornHit == s) _vornHit = nullptr;
    if (_vornRepeat == s) _vornRepeat = nullptr;
    return;
  }
}

int _vornCreateSlider(int type, int parent, int x, int y, int width, int height, float percent,
                      void (*update)(float)) {
  void* memory = VORN_MALLOC(sizeof(_vornRecord));
  if (memory == nullptr) {
    std::puts("vorn: out of memory, no slider created");
    return 0;
  }
  _vornRecord* r = new (memory) _vornRecord{};
  VORNslider* s = r;
  s->next = _vornSliders;
  _vornSliders = s;
  s->type = type;
  s->parent = parent;
  s->window = glutCreateSubWindow(parent, x, y, width, height);
  s->win_x = x;
  s->win_y = y;
  s->win_w = width;
  s->win_h = height;
  s->update = update;
  s->lit = 0;
  glutDisplayFunc(_vornDisplay);
  glutMouseFunc(_vornMouse);
  glutMotionFunc(_vornMotion);
  glutPassiveMotionFunc(_vornPassive);
  glutEntryFunc(_vornEntry);
  glutSpecialFunc(_vornKey);
  glutCloseFunc(_vornClose);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  if (type == 0) {
    s->length = width;
    if (width < 0) {
      glutSetWindow(parent);
      s->length = glutGet(GLUT_WINDOW_WIDTH) + width - x;
    }
  } else {
    s->length = height;
    if (height < 0) {
      glutSetWindow(parent);
      s->length = glutGet(GLUT_WINDOW_HEIGHT) + height - y;
    }
  }
  // Not a number counts as 0.
  r->percent = percent > 0.0f ? (percent < 1.0f ? percent : 1.0f) : 0.0f;
  _vornPlaceKnob(s);
  return s->window;
}

}  // namespace

int vornVerticalSlider(int parent, int x, int y, int width, int height, float percent,
                       void (*update)(float)) {
  return _vornCreateSlider(1, parent, x, y, width, height, percent, update);
}

int vornHorizontalSlider(int parent, int x, int y, int width, int height, float percent,
                         void (*update)(float)) {
  return _vornCreateSlider(0, parent, x, y, width, height, percent, update);
}

void vornReshape(int width, int height) {
  // GLUT makes the reshaped window current for its reshape callback; the
  // sliders of other windows are placed by their own window's size.
  const int reshaped = glutGetWindow();
  for (VORNslider* s = _vornSliders; s != nullptr; s = s->next) {
    glutSetWindow(s->parent);
    const int parentWidth = s->parent == reshaped ? width : glutGet(GLUT_WINDOW_WIDTH);
    const int parentHeight = s->parent == reshaped ? height : glutGet(GLUT_WINDOW_HEIGHT);
    const int x = s->win_x < 0 ? parentWidth - s->win_w + s->win_x + 1 : s->win_x;
    const int y = s->win_y < 0 ? parentHeight - s->win_h + s->win_y + 1 : s->win_y;
    const int w = s->win_w < 0 ? glutGet(GLUT_WINDOW_WIDTH) + s->win_w - s->win_x : s->win_w;
    const int h = s->win_h < 0 ? glutGet(GLUT_WINDOW_HEIGHT) + s->win_h - s->win_y : s->win_h;
    // X refuses a window size of 0 or less (the client dies of a BadValue
    // error); a parent too small for the margins gets a 1-pixel slider.
    const int winW = w > 0 ? w : 1;
    const int winH = h > 0 ? h : 1;
    glutSetWindow(s->window);
    glutPositionWindow(x, y);
    glutReshapeWindow(winW, winH);
    s->length = s->type == 0 ? w : h;
    _vornPlaceKnob(s);
    glViewport(0, 0, winW, winH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, winW, 0, winH);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(kVornPixelOffset, kVornPixelOffset, 0.0f);
  }
}

#endif  // VORN_IMPLEMENTATION
