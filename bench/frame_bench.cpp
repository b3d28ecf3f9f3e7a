// Cost of one frame of Fadewell's picture, measured on the real X server and
// GL. The program itself, run as a process: the real fadewell's knob dragged
// a pixel at a time through XTest, each step timed from the pointer's move
// until the X server shows the new picture (the event, the slider, the blend,
// 65,536 points, the swap). Beside it, in this process, the parts of such a
// frame: the blend through the blend library (blend/) as the viewer calls
// it, by the kernel the process's vector level picks (named); a frame
// drawn the viewer's way as the GL reference (the same window size,
// projection, blend and points, then swap and glFinish); those point calls
// with rasterisation switched off; and for comparison glDrawPixels of the
// same picture and a memcpy of its bytes. Prints the medians and their
// ratios. The reference window is made as the viewer's is, with a slider
// strip and its first frames drawn by its display callback: without either,
// llvmpipe's point calls here cost about twice as much (seen, not explained).
// Needs DISPLAY (see scripts/bench.sh); FADEWELL= names another viewer
// binary to run (an older build, say).

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "bench/drag.h"
#include "blend/blend.h"
#define VORN_IMPLEMENTATION
#include "vorn/vorn.h"

#ifndef GL_RASTERIZER_DISCARD
#define GL_RASTERIZER_DISCARD 0x8C89
#endif

namespace {

constexpr int kSide = 256;  // the viewer's pictures are kSide × kSide
constexpr int kStrip = 20;  // and its slider strip is above them
constexpr size_t kImageBytes = static_cast<size_t>(kSide) * kSide * 3;

unsigned char first[kSide][kSide][3];
unsigned char second[kSide][kSide][3];
unsigned char blended[kSide][kSide][3];

int window = 0;  // this benchmark's window, the viewer's size, beside the viewer's

// "" when GL draws into this benchmark's window, else what it draws into.
// After glutMainLoopEvent the current window is whichever last got an
// event, so each benchmark makes its own current.
std::string windowProblem() {
  glutSetWindow(window);
  const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
  unsigned drawableWidth = 0, drawableHeight = 0;
  glXQueryDrawable(glXGetCurrentDisplay(), glXGetCurrentDrawable(), GLX_WIDTH, &drawableWidth);
  glXQueryDrawable(glXGetCurrentDisplay(), glXGetCurrentDrawable(), GLX_HEIGHT, &drawableHeight);
  if (glutGetWindow() == window && width == kSide && height == kSide + kStrip &&
      drawableWidth == static_cast<unsigned>(kSide) &&
      drawableHeight == static_cast<unsigned>(kSide + kStrip)) {
    return "";
  }
  return "GLUT's current window is " + std::to_string(width) + " × " + std::to_string(height) +
         ", GL's drawable " + std::to_string(drawableWidth) + " × " +
         std::to_string(drawableHeight) + ", not the viewer's " + std::to_string(kSide) + " × " +
         std::to_string(kSide + kStrip);
}

// Makes this benchmark's window current; false, with the benchmark skipped
// as failed, when it is not the one measured.
bool onOwnWindow(benchmark::State& state) {
  const std::string problem = windowProblem();
  if (!problem.empty()) state.SkipWithError(problem.c_str());
  return problem.empty();
}

// Alternates between two fractions so every frame has to blend anew, as
// during paging or dragging.
float nextFraction() {
  static int n = 0;
  return (++n & 1) ? 9.0f / 187.0f : 93.0f / 187.0f;
}

// The viewer's blend: one table for the fraction, then the bytes.
void blend(float t) {
  BlendTable table;
  blendTablePrepare(table, t);
  blendBytes(table, &first[0][0][0], &second[0][0][0], &blended[0][0][0], kImageBytes);
}

// The viewer's drawing: one point per pixel, row 0 at the bottom.
void drawPoints() {
  glBegin(GL_POINTS);
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      glColor3ubv(blended[i][j]);
      glVertex2i(j, i);
    }
  }
  glEnd();
}

// A frame as the viewer draws it, at a fraction that changes each time.
void pointFrame() {
  blend(nextFraction());
  glViewport(0, 0, kSide, kSide);
  glClear(GL_COLOR_BUFFER_BIT);
  drawPoints();
  glutSwapBuffers();
}

// ------------------------------------------------------------ the program

// The viewer running in its own folder, its knob held by `dpy`.
struct Viewer {
  pid_t pid = -1;
  std::string dir;
  Display* dpy = nullptr;
  Window win = 0;
  drag::Knob knob;
  int offset = 0;  // the knob's, pixels along
  int step = 1;    // and where it goes next: back and forth over its travel
};
Viewer viewer;

// Writes the viewer's two pictures: this benchmark's noise, but for the
// pixel drag.h reads, black in the first and white in the second, so that
// each step of the knob shows there.
bool writePictures(const std::string& dir) {
  // Raw rows go bottom first, below the 20-pixel strip.
  const size_t probe =
      (static_cast<size_t>(kSide + kStrip - 1 - drag::kProbeY) * kSide + drag::kProbeX) * 3;
  const unsigned char* pictures[] = {&first[0][0][0], &second[0][0][0]};
  for (int n = 0; n < 2; ++n) {
    std::string bytes(reinterpret_cast<const char*>(pictures[n]), kImageBytes);
    bytes.replace(probe, 3, 3, n == 0 ? '\0' : '\xff');
    const std::string path = dir + "/image" + std::to_string(n + 1) + ".raw";
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f == nullptr || std::fclose(f) != 0 || !ok) return false;
  }
  return true;
}

// Starts the viewer (FADEWELL, else the one built beside this benchmark) on
// the pictures and presses on its knob; "" or why not.
std::string startViewer() {
  const char* asked = std::getenv("FADEWELL");
  const std::string program = asked != nullptr && *asked != '\0' ? asked : FADEWELL_VIEWER;
  char dir[] = "/tmp/fadewell-frame-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return std::string("mkdtemp: ") + std::strerror(errno);
  viewer.dir = dir;
  if (!writePictures(viewer.dir)) return "cannot write the pictures in " + viewer.dir;
  viewer.pid = fork();
  if (viewer.pid < 0) return std::string("fork: ") + std::strerror(errno);
  if (viewer.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // It tells every slider event on standard output.
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || chdir(dir) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "frame_bench: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    _exit(127);
  }
  viewer.dpy = XOpenDisplay(nullptr);
  if (viewer.dpy == nullptr) return "cannot open the display for XTest";
  for (int waited = 0; waited < 60 && viewer.win == 0; ++waited) {
    int status = 0;
    if (waitpid(viewer.pid, &status, WNOHANG) == viewer.pid) {
      viewer.pid = -1;
      return program + " ended before its window showed";
    }
    viewer.win = drag::waitForViewer(viewer.dpy, 1);
  }
  if (viewer.win == 0) return "no Fadewell window showing its first picture within 60 s";
  viewer.knob = drag::pressKnob(viewer.dpy, viewer.win);
  return "";
}

void stopViewer() {
  if (viewer.dpy != nullptr) {
    drag::releaseKnob(viewer.dpy);
    XCloseDisplay(viewer.dpy);
  }
  if (viewer.pid > 0) {
    kill(viewer.pid, SIGTERM);
    waitpid(viewer.pid, nullptr, 0);
  }
  if (!viewer.dir.empty()) {
    std::remove((viewer.dir + "/image1.raw").c_str());
    std::remove((viewer.dir + "/image2.raw").c_str());
    rmdir(viewer.dir.c_str());
  }
}

// One drag step of the real program: the knob one pixel on, until the X
// server shows the picture at the new fraction.
void BM_ProgramDragFrame(benchmark::State& state) {
  for (auto _ : state) {
    if (viewer.offset + viewer.step < 0 || viewer.offset + viewer.step > drag::kSpan) {
      viewer.step = -viewer.step;
    }
    viewer.offset += viewer.step;
    drag::moveKnob(viewer.dpy, viewer.knob, viewer.offset);
    if (!drag::waitForGrey(viewer.dpy, viewer.win, drag::greyAt(viewer.offset), 10, 0)) {
      state.SkipWithError("the viewer did not show the new fraction within 10 s");
      return;
    }
  }
}
BENCHMARK(BM_ProgramDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// ------------------------------------------------------------ its parts

void BM_PointFrame(benchmark::State& state) {
  if (!onOwnWindow(state)) return;
  for (auto _ : state) {
    pointFrame();
    glFinish();
  }
}
BENCHMARK(BM_PointFrame)->Unit(benchmark::kMillisecond);

void BM_BlendOnly(benchmark::State& state) {
  for (auto _ : state) {
    blend(nextFraction());
    benchmark::DoNotOptimize(blended);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlendOnly)->Unit(benchmark::kMillisecond);

// The same 65,536 colour and vertex calls, with rasterisation discarded:
// what the calls cost before a single pixel is drawn.
void BM_PointCallsOnly(benchmark::State& state) {
  if (!onOwnWindow(state)) return;
  glEnable(GL_RASTERIZER_DISCARD);
  for (auto _ : state) {
    drawPoints();
    glFinish();
  }
  glDisable(GL_RASTERIZER_DISCARD);
}
BENCHMARK(BM_PointCallsOnly)->Unit(benchmark::kMillisecond);

void BM_DrawPixelsFrame(benchmark::State& state) {
  if (!onOwnWindow(state)) return;
  for (auto _ : state) {
    blend(nextFraction());
    glViewport(0, 0, kSide, kSide);
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2i(0, 0);
    glDrawPixels(kSide, kSide, GL_RGB, GL_UNSIGNED_BYTE, blended);
    glutSwapBuffers();
    glFinish();
  }
}
BENCHMARK(BM_DrawPixelsFrame)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  static unsigned char copy[kImageBytes];
  for (auto _ : state) {
    std::memcpy(copy, first, kImageBytes);
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// Console output as usual, plus the medians kept for the ratio table.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> median;  // milliseconds
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        median[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void printRatios(const std::map<std::string, double>& m) {
  auto get = [&](const char* name) {
    auto it = m.find(name);
    return it == m.end() ? 0.0 : it->second;
  };
  const double program = get("BM_ProgramDragFrame"), frame = get("BM_PointFrame"),
               blendMs = get("BM_BlendOnly"), calls = get("BM_PointCallsOnly"),
               pixels = get("BM_DrawPixelsFrame"), copy = get("BM_Memcpy");
  if (program <= 0 || frame <= 0 || blendMs <= 0 || pixels <= 0 || copy <= 0) return;
  std::printf(
      "\nMedians: program drag frame %.3f ms, point frame %.3f ms, blend %.3f ms,\n"
      "         point calls without raster %.3f ms, glDrawPixels frame %.3f ms, memcpy %.4f ms\n",
      program, frame, blendMs, calls, pixels, copy);
  std::printf(
      "Share of the point frame: blend %.1f %%, point calls %.1f %%, rasterising and swap %.1f "
      "%%\n",
      100 * blendMs / frame, 100 * calls / frame, 100 * (frame - blendMs - calls) / frame);
  std::printf(
      "Program drag frame / point frame: %.2fx (the event, the slider and the X server's "
      "answer)\n",
      program / frame);
  std::printf(
      "Point frame / glDrawPixels frame: %.1fx; blend (%s) / memcpy: %.1fx; frame budget of 20 "
      "ms: %s by the program\n",
      frame / pixels, blendKernelName(), blendMs / copy, program < 20.0 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "frame_bench needs an X display; run it through scripts/bench.sh\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  glutInit(&argc, argv);
  // The viewer's window lands at 150, 150 without a window manager: this
  // one beside it, so that neither hides the other.
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(kSide, kSide + kStrip);
  glutInitWindowPosition(150 + kSide + 50, 150);
  window = glutCreateWindow("Fadewell frame benchmark");
  glutDisplayFunc(pointFrame);
  glutReshapeFunc(vornReshape);
  // The viewer's projection: one unit per picture pixel, each point inside
  // its pixel by the 3/8-pixel offset.
  glClearColor(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, kSide, 0, kSide);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.375f, 0.375f, 0.0f);
  vornHorizontalSlider(window, 10, 0, -10, kStrip, 0.0f, [](float) {});
  std::mt19937 random(1);
  for (unsigned char* p : {&first[0][0][0], &second[0][0][0]}) {
    for (size_t n = 0; n < kImageBytes; ++n) p[n] = static_cast<unsigned char>(random());
  }
  for (int i = 0; i < 20; ++i) {  // map the window and let its first frames settle
    glutMainLoopEvent();
    usleep(10000);
  }
  // Each figure is for a window of the viewer's size: refuse to measure another.
  std::string problem = windowProblem();
  if (problem.empty()) problem = startViewer();
  if (!problem.empty()) {
    std::fprintf(stderr, "frame_bench: %s: no figures\n", problem.c_str());
    stopViewer();
    return 1;
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter.median);
  benchmark::Shutdown();
  stopViewer();
  return 0;
}
