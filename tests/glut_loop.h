// Shared by the in-process toolkit tests: GLUT set-up on the test X server,
// ways to run freeglut's event loop from a test, and a client window.

#ifndef FADEWELL_TESTS_GLUT_LOOP_H
#define FADEWELL_TESTS_GLUT_LOOP_H

#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include "tests/wait.h"
#include "tests/xserver.h"
#include "vorn/vorn.h"

namespace glutloop {

// Starts the process's own X server and initialises GLUT on it once the
// tests start (not when ctest merely lists them). GLUT keeps its connection
// until the process ends, so the server runs until then and ends with it
// (XServer's parent-death signal): stopped any earlier, it would take GLUT
// down with it in the middle of the exit.
class Environment : public testing::Environment {
 public:
  explicit Environment(const char* name) : name_(name) {}
  void SetUp() override {
    static fw::XServer* server = new fw::XServer;
    const std::string why = server->start();
    if (!why.empty()) FAIL() << why;
    char* argv[] = {const_cast<char*>(name_), nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  }

 private:
  const char* name_;
};

// Runs the event loop until `done()` holds; false on timeout. The default
// deadline is generous so slow runs (valgrind) only take longer.
template <typename Done>
bool pumpUntil(Done done, int timeoutMs = 30000) {
  return fw::eventually(
      [&] {
        if (done()) return true;
        glutMainLoopEvent();
        return false;
      },
      fw::Ms(timeoutMs), fw::Ms(1));
}

// Runs the event loop for `ms` milliseconds.
inline void pumpFor(int ms) {
  const auto until = fw::Clock::now() + fw::Ms(ms);
  pumpUntil([&] { return fw::Clock::now() >= until; }, ms + 1000);
}

}  // namespace glutloop

namespace {

// A client window of the tests': blank, and laying its sliders out on every
// reshape, whose size it remembers.
int g_clientWidth = 0;
int g_clientHeight = 0;

void clientDisplay() {
  glClear(GL_COLOR_BUFFER_BIT);
  glutSwapBuffers();
}

void clientReshape(int width, int height) {
  g_clientWidth = width;
  g_clientHeight = height;
  glViewport(0, 0, width, height);
  vornReshape(width, height);
}

}  // namespace

#endif  // FADEWELL_TESTS_GLUT_LOOP_H
