// The sliders of a program whose toolkit is compiled in another file
// (main.cpp): this file only includes the header's declarations.

#include <GL/glut.h>

#include <cstdio>

#include "vorn/vorn.h"

namespace {

void balance(float value) {
  std::printf("balance %f\n", static_cast<double>(value));
  glutPostRedisplay();
}

void level(float value) {
  std::printf("level %f\n", static_cast<double>(value));
  glutPostRedisplay();
}

}  // namespace

// Balance along the bottom, 10 px from either side; level on the right
// edge from y 10 to 30 above the bottom.
void makeSliders(int window) {
  vornHorizontalSlider(window, 10, -1, -10, 20, 0.25f, balance);
  vornVerticalSlider(window, -1, 10, 20, -30, 0.75f, level);
}
