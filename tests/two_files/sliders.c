// The sliders of the test programs, in the common subset of C99 and C++11:
// this file only includes the toolkit's declarations, which main.c
// implements. One callback serves both sliders; each passes it its name.

#include <GL/glut.h>
#include <stdio.h>
#include <vorn/vorn.h>

#include "sliders.h"

// Writable names: user data is a pointer to non-const.
static char balance[] = "balance";
static char level[] = "level";

static void report(float fraction, void* name) {
  printf("%s %f\n", (const char*)name, (double)fraction);
  glutPostRedisplay();
}

// Balance along the bottom, 10 px from either side; level on the right
// edge from y 10 to 30 above the bottom.
void makeSliders(int window) {
  vornHorizontalSliderUcall(window, 10, -1, -10, 20, 0.25f, report, balance);
  vornVerticalSliderUcall(window, -1, 10, 20, -30, 0.75f, report, level);
}
