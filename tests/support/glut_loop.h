// Shared by the in-process toolkit tests: GLUT set-up on the test X server,
// ways to run freeglut's event loop from a test, and a client window.

#ifndef FADEWELL_TESTS_SUPPORT_GLUT_LOOP_H
#define FADEWELL_TESTS_SUPPORT_GLUT_LOOP_H

#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <vector>

#include "tests/support/wait.h"
#include "tests/support/xserver.h"
#include "vorn/vorn.h"

namespace support {

// Starts the process's own X server and initialises GLUT on it once the
// tests start (not when ctest merely lists them). GLUT keeps its connection
// until the process ends, so the server runs until then and ends with it
// (XServer's parent-death signal): stopped any earlier, it would take GLUT
// down with it in the middle of the exit.
class Environment : public testing::Environment {
 public:
  explicit Environment(const char* name) : name_(name) {}
  void SetUp() override {
    static XServer* server = new XServer;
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
  return eventually(
      [&] {
        if (done()) return true;
        glutMainLoopEvent();
        return false;
      },
      Ms(timeoutMs), Ms(1));
}

// As above, with a deadline such as kDeadline.
template <typename Done>
bool pumpUntil(Done done, Ms timeout) {
  return pumpUntil(done, static_cast<int>(timeout.count()));
}

// Runs the event loop for `ms` milliseconds.
inline void pumpFor(int ms) {
  const auto until = Clock::now() + Ms(ms);
  pumpUntil([&] { return Clock::now() >= until; }, ms + 1000);
}

// Probes: timers of the test's own. freeglut runs due timers in the order
// they fall due, those due at the same time in the order they were set, so
// once a probe has fired every timer set before it to fall due no later has
// run too, however slow the machine. Each probe has a slot of its own: one
// left over from an earlier test marks only its own.
inline std::vector<bool>& probesFired() {
  static std::vector<bool> fired;
  return fired;
}
inline void markProbe(int probe) { probesFired()[static_cast<size_t>(probe)] = true; }

// Sets a probe `wait` from now; true from `probeFired` once it has fired.
inline int probeAfter(Ms wait) {
  probesFired().push_back(false);
  const int probe = static_cast<int>(probesFired().size() - 1);
  glutTimerFunc(static_cast<unsigned>(wait.count()), markProbe, probe);
  return probe;
}
inline bool probeFired(int probe) { return probesFired()[static_cast<size_t>(probe)]; }

// Runs the event loop until `probe` has fired; false if it does not by the
// deadline.
inline bool pumpUntilFired(int probe) {
  return pumpUntil([&] { return probeFired(probe); }, kDeadline);
}

// Runs the event loop until a probe set `wait` from now has fired: every
// timer already set to fall due by then has run.
inline bool pumpPast(Ms wait) { return pumpUntilFired(probeAfter(wait)); }

}  // namespace support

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

#endif  // FADEWELL_TESTS_SUPPORT_GLUT_LOOP_H
