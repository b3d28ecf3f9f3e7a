// A GLUT program of someone else's with two sliders from the installed
// toolkit; only building it matters here.
#include <GL/glut.h>
#define VORN_IMPLEMENTATION
#include <vorn/vorn.h>

#include <cstdio>

namespace {

float level = 0.0f;

void changed(float value) {
  level = value;
  glutPostRedisplay();
}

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
  vornVerticalSlider(window, -21, 0, 20, -1, 0.5f, changed);
  vornHorizontalSlider(window, 0, -1, -22, 20, 0.0f, changed);
  std::puts("ready");
  glutMainLoop();
}
