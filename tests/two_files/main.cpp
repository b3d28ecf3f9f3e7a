// The window, the layout and the main loop of a program whose sliders are
// made in sliders.cpp; the toolkit is compiled here.

#define VORN_IMPLEMENTATION
#include <GL/glut.h>

#include <cstdio>

#include "vorn/vorn.h"

void makeSliders(int window);

namespace {

void display() {
  glClear(GL_COLOR_BUFFER_BIT);
  glutSwapBuffers();
}

void reshape(int width, int height) {
  glViewport(0, 0, width, height);
  vornReshape(width, height);
}

}  // namespace

int main(int argc, char** argv) {
  // Traces are read as they happen, through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(240, 180);
  glutInitWindowPosition(150, 150);
  const int window = glutCreateWindow("Two files");
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  makeSliders(window);
  glutMainLoop();
  return 0;
}
