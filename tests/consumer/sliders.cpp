// The sliders of the consumer, made in a source file of their own: it only
// includes the header.
#include <GL/glut.h>
#include <vorn/vorn.h>

float level = 0.0f;

namespace {

void changed(float value) {
  level = value;
  glutPostRedisplay();
}

}  // namespace

void makeSliders(int window) {
  vornVerticalSlider(window, -21, 0, 20, -1, 0.5f, changed);
  vornHorizontalSlider(window, 0, -1, -22, 20, 0.0f, changed);
}
