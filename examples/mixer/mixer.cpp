// Mixer: a colour mixed from four vorn sliders. Red, green and blue stand
// along the right edge and stretch with the window's height; brightness runs
// along the bottom and stretches with its width. The window's background is
// (red, green, blue) × brightness, and every change is traced on standard
// output, e.g. "red 0.500000".

#include <GL/glut.h>

#include <cstdio>

#define VORN_IMPLEMENTATION
#include "vorn/vorn.h"

namespace {

float red = 1.0f;
float green = 0.5f;
float blue = 0.0f;
float brightness = 1.0f;

int frameWidth = 0;
int frameHeight = 0;

// One byte of the background: 255 × fraction × brightness, truncated.
float channel(float fraction) {
  const int byte = static_cast<int>(255.0 * fraction * brightness);
  return static_cast<float>(byte) / 255.0f;
}

void display() {
  glClearColor(channel(red), channel(green), channel(blue), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glutSwapBuffers();
  // Mesa's software GLX takes a new window size only after a swap, so the
  // first frame after a resize lands in a buffer of the old size: draw again.
  const int width = glutGet(GLUT_WINDOW_WIDTH);
  const int height = glutGet(GLUT_WINDOW_HEIGHT);
  if (width != frameWidth || height != frameHeight) {
    frameWidth = width;
    frameHeight = height;
    glutPostRedisplay();
  }
}

void reshape(int width, int height) {
  glViewport(0, 0, width, height);
  vornReshape(width, height);
}

// Each slider's update: keep the value, trace it, repaint the background.
void report(const char* name, float& value, float fraction) {
  value = fraction;
  std::printf("%s %f\n", name, static_cast<double>(fraction));
  glutPostRedisplay();
}

void setRed(float fraction) { report("red", red, fraction); }
void setGreen(float fraction) { report("green", green, fraction); }
void setBlue(float fraction) { report("blue", blue, fraction); }
void setBrightness(float fraction) { report("brightness", brightness, fraction); }

}  // namespace

int main(int argc, char** argv) {
  // Traces are read as they happen, often through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(300, 240);
  glutInitWindowPosition(150, 150);
  const int window = glutCreateWindow("Mixer");
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  // 20 wide, flush right and 4 apart; from 10 below the top to 30 above the
  // bottom, where brightness runs from x 10 to 80 before the right edge.
  vornVerticalSlider(window, -1, 10, 20, -30, red, setRed);
  vornVerticalSlider(window, -25, 10, 20, -30, green, setGreen);
  vornVerticalSlider(window, -49, 10, 20, -30, blue, setBlue);
  vornHorizontalSlider(window, 10, -1, -80, 20, brightness, setBrightness);
  glutMainLoop();
  return 0;
}
