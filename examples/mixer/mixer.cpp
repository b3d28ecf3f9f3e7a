// Mixer: a colour mixed from four vorn sliders. Red, green and blue stand
// along the right edge and stretch with the window's height; brightness runs
// along the bottom and stretches with its width. The window's background is
// (red, green, blue) × brightness, and every change is traced on standard
// output, e.g. "red 0.500000". Key r sets every slider back to where it
// started, silently; q and Escape quit.

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "trace/lines.h"
#define VORN_IMPLEMENTATION
#include "vorn/vorn.h"

namespace {

// One slider's channel: its name in the traces, its fraction at the start
// and now, and its window.
struct Channel {
  const char* name;
  float start;
  float value;
  int slider;
};

enum { kRed, kGreen, kBlue, kBrightness, kChannels };

Channel channels[kChannels] = {
    {"red", 1.0f, 1.0f, 0},
    {"green", 0.5f, 0.5f, 0},
    {"blue", 0.0f, 0.0f, 0},
    {"brightness", 1.0f, 1.0f, 0},
};

int window = 0;

// One byte of the background: 255 × fraction × brightness, truncated.
float channel(int which) {
  const int byte = static_cast<int>(255.0 * channels[which].value * channels[kBrightness].value);
  return static_cast<float>(byte) / 255.0f;
}

void display() {
  glClearColor(channel(kRed), channel(kGreen), channel(kBlue), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  vornSwapBuffers();
}

void reshape(int width, int height) {
  glViewport(0, 0, width, height);
  vornReshape(width, height);
}

// Every slider's update, its channel in `user_data`: keep the value, trace
// it, repaint the background.
void report(float fraction, void* user_data) {
  Channel* c = static_cast<Channel*>(user_data);
  c->value = fraction;
  std::printf("%s %f\n", c->name, static_cast<double>(fraction));
  glutPostRedisplay();
}

// The same wherever the pointer is: over the background or over a slider,
// whose window takes the keys then.
void keyboard(unsigned char key, int /*x*/, int /*y*/) {
  switch (key) {
    case 'r':
      for (Channel& c : channels) {
        c.value = c.start;
        vornSetFraction(c.slider, c.start);
      }
      glutPostWindowRedisplay(window);
      break;
    case 'q':
    case 27:  // Escape
      std::exit(0);
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  traceByLines();
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(300, 240);
  glutInitWindowPosition(150, 150);
  window = glutCreateWindow("Mixer");
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  glutKeyboardFunc(keyboard);
  // 20 wide, flush right and 4 apart (x −1, −25, −49); from 10 below the
  // top to 30 above the bottom, where brightness runs from x 10 to 80 before
  // the right edge.
  for (int which : {kRed, kGreen, kBlue}) {
    Channel& c = channels[which];
    c.slider = vornVerticalSliderUcall(window, -1 - 24 * which, 10, 20, -30, c.start, report, &c);
  }
  Channel& b = channels[kBrightness];
  b.slider = vornHorizontalSliderUcall(window, 10, -1, -80, 20, b.start, report, &b);
  for (const Channel& c : channels) {
    if (c.slider == 0) continue;
    glutSetWindow(c.slider);
    glutKeyboardFunc(keyboard);
  }
  glutSetWindow(window);
  glutMainLoop();
  return 0;
}
