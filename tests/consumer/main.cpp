// A GLUT program of someone else's with two sliders from the installed
// toolkit, in two source files: this one compiles the toolkit, the other
// makes the sliders. Only building it matters here.
#include <GL/glut.h>
#define VORN_IMPLEMENTATION
#include <vorn/vorn.h>

extern float level;
void makeSliders(int window);

namespace {

void draw() {
  glClearColor(level, level, level, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glutSwapBuffers();
}

void reshape(int width, int height) { vornReshape(width, height); }

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  const int window = glutCreateWindow("consumer");
  glutDisplayFunc(draw);
  glutReshapeFunc(reshape);
  makeSliders(window);
  glutMainLoop();
}
