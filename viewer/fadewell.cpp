// Fadewell: cross-fades two 256 × 256 raw RGB pictures under a slider.

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>

#include "blend/blend.h"
#include "trace/lines.h"
#define VORN_IMPLEMENTATION
#include "vorn/vorn.h"

namespace {

constexpr int kSide = 256;  // the pictures are kSide × kSide
constexpr int kStrip = 20;  // height of the slider strip above the picture
constexpr size_t kImageBytes = static_cast<size_t>(kSide) * kSide * 3;

unsigned char rawImage1[kSide][kSide][3];
unsigned char rawImage2[kSide][kSide][3];
float sliderValue = 0.0f;

// The picture as last blended, and the fraction it was blended for, so a
// redraw that does not change the fraction costs no blend.
unsigned char blendedImage[kSide][kSide][3];
float blendedValue = -1.0f;

void readRawImage(const char* imageFile, unsigned char* imageArray) {
  FILE* file = std::fopen(imageFile, "rb");
  size_t got = 0;
  bool failed = file == nullptr;
  if (!failed) {
    got = std::fread(imageArray, 1, kImageBytes, file);
    // A directory opens but cannot be read: that is no picture either.
    failed = std::ferror(file) != 0;
    std::fclose(file);
  }
  if (failed) {
    std::printf("Unable to open file: %s\n", imageFile);
    std::exit(1);
  }
  if (got < kImageBytes) {
    std::fprintf(stderr, "%s: short image file, read %zu of %zu bytes; the rest stays black\n",
                 imageFile, got, kImageBytes);
  }
}

// (1 − t)·first + t·second, truncated, exactly as in double: one table for
// the fraction, then a load and an add per byte (see blend/blend.h).
void blend(float value) {
  BlendTable table;
  blendTablePrepare(table, value);
  blendBytes(table, &rawImage1[0][0][0], &rawImage2[0][0][0], &blendedImage[0][0][0], kImageBytes);
}

// One point per pixel, row 0 at the bottom.
void drawPoints() {
  glBegin(GL_POINTS);
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      glColor3ubv(blendedImage[i][j]);
      glVertex2i(j, i);
    }
  }
  glEnd();
}

void display() {
  const float t = sliderValue;
  if (t != blendedValue) {
    blend(t);
    blendedValue = t;
  }
  glViewport(0, 0, kSide, kSide);
  glClear(GL_COLOR_BUFFER_BIT);
  drawPoints();
  vornSwapBuffers();
}

void reshape(int width, int height) {
  std::printf("We got a \"reshape(%d, %d)\" event\n", width, height);
  vornReshape(width, height);
}

void slider(float value) {
  sliderValue = value;
  std::printf("We got a \"slider(%f)\" event\n", static_cast<double>(value));
  glutPostRedisplay();
}

// The top-level window: white, with a projection of one unit per picture
// pixel that never changes. The 3/8-pixel offset puts each point inside its
// pixel instead of on a corner, where rasterisers differ.
int openWindow() {
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(kSide, kSide + kStrip);
  glutInitWindowPosition(150, 150);
  const int window = glutCreateWindow("Fadewell");
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  glClearColor(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, kSide, 0, kSide);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.375f, 0.375f, 0.0f);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  traceByLines();
  glutInit(&argc, argv);
  const int window = openWindow();
  vornHorizontalSlider(window, 10, 0, -10, kStrip, 0.0f, slider);
  readRawImage("image1.raw", &rawImage1[0][0][0]);
  readRawImage("image2.raw", &rawImage2[0][0][0]);
  glutMainLoop();
  return 0;
}
