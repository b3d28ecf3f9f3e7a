// The window, the layout and the main loop of the test programs, in the
// common subset of C99 and C++11; the toolkit is compiled here, the sliders
// are made in sliders.c.

#define VORN_IMPLEMENTATION
#include <GL/glut.h>
#include <stdio.h>
#include <vorn/vorn.h>

#include "sliders.h"

static void display(void) {
  glClear(GL_COLOR_BUFFER_BIT);
  glutSwapBuffers();
}

static void reshape(int width, int height) {
  glViewport(0, 0, width, height);
  vornReshape(width, height);
}

int main(int argc, char** argv) {
  // Traces are read as they happen, through a pipe.
  setvbuf(stdout, NULL, _IOLBF, 0);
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
