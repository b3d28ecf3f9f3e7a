// Cost of one frame of Fadewell's picture, measured on the real X server and
// GL: the program's own redraw (points + swap + glFinish) with its blend, the
// blend alone, the point calls with rasterisation switched off, and for
// reference glDrawPixels of the same picture and a memcpy of its bytes.
// Prints the medians and their ratios. Needs DISPLAY (see scripts/bench.sh).

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

// The program's own drawing code, so the benchmark draws exactly what it does.
#define FADEWELL_NO_MAIN
#include "viewer/fadewell.cpp"

#ifndef GL_RASTERIZER_DISCARD
#define GL_RASTERIZER_DISCARD 0x8C89
#endif

namespace {

int window = 0;  // the program's window, 256 × 276: the picture and the strip above it

// "" when GL draws into the program's window, else what it draws into.
// After glutMainLoopEvent the current window is whichever last got an
// event, often the slider (236 × 20), so each benchmark makes its own current.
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
         std::to_string(drawableHeight) + ", not the program's " + std::to_string(kSide) + " × " +
         std::to_string(kSide + kStrip);
}

// "" when the viewport is the picture's, as display() sets it.
std::string viewportProblem() {
  GLint v[4] = {};
  glGetIntegerv(GL_VIEWPORT, v);
  if (v[0] == 0 && v[1] == 0 && v[2] == kSide && v[3] == kSide) return "";
  return "the viewport is " + std::to_string(v[2]) + " × " + std::to_string(v[3]) + " at " +
         std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", not the picture's";
}

// Makes the program's window current; false, with the benchmark skipped
// as failed, when it is not the one measured.
bool onProgramWindow(benchmark::State& state) {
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

void BM_ProgramFrame(benchmark::State& state) {
  if (!onProgramWindow(state)) return;
  for (auto _ : state) {
    sliderValue = nextFraction();
    display();
    glFinish();
  }
  const std::string problem = viewportProblem();
  if (!problem.empty()) state.SkipWithError(problem.c_str());
}
BENCHMARK(BM_ProgramFrame)->Unit(benchmark::kMillisecond);

void BM_BlendOnly(benchmark::State& state) {
  for (auto _ : state) {
    blend(nextFraction());
    benchmark::DoNotOptimize(blendedImage);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlendOnly)->Unit(benchmark::kMillisecond);

// The same 65,536 colour and vertex calls, with rasterisation discarded:
// what the calls cost before a single pixel is drawn.
void BM_PointCallsOnly(benchmark::State& state) {
  if (!onProgramWindow(state)) return;
  glEnable(GL_RASTERIZER_DISCARD);
  for (auto _ : state) {
    drawPoints();
    glFinish();
  }
  glDisable(GL_RASTERIZER_DISCARD);
}
BENCHMARK(BM_PointCallsOnly)->Unit(benchmark::kMillisecond);

void BM_DrawPixelsFrame(benchmark::State& state) {
  if (!onProgramWindow(state)) return;
  for (auto _ : state) {
    blend(nextFraction());
    glViewport(0, 0, kSide, kSide);
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2i(0, 0);
    glDrawPixels(kSide, kSide, GL_RGB, GL_UNSIGNED_BYTE, blendedImage);
    glutSwapBuffers();
    glFinish();
  }
}
BENCHMARK(BM_DrawPixelsFrame)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  static unsigned char copy[kImageBytes];
  for (auto _ : state) {
    std::memcpy(copy, rawImage1, kImageBytes);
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
  const double frame = get("BM_ProgramFrame"), blendMs = get("BM_BlendOnly"),
               calls = get("BM_PointCallsOnly"), pixels = get("BM_DrawPixelsFrame"),
               copy = get("BM_Memcpy");
  if (frame <= 0 || blendMs <= 0 || pixels <= 0 || copy <= 0) return;
  std::printf(
      "\nMedians: program frame %.3f ms, blend %.3f ms, point calls without raster %.3f ms,\n"
      "         glDrawPixels frame %.3f ms, memcpy %.4f ms\n",
      frame, blendMs, calls, pixels, copy);
  std::printf(
      "Share of the program frame: blend %.1f %%, point calls %.1f %%, rasterising and swap %.1f "
      "%%\n",
      100 * blendMs / frame, 100 * calls / frame, 100 * (frame - blendMs - calls) / frame);
  std::printf(
      "Program frame / glDrawPixels frame: %.1fx; blend / memcpy: %.1fx; frame budget of 20 ms: "
      "%s\n",
      frame / pixels, blendMs / copy, frame < 20.0 ? "met" : "missed");
}

// Writes two pictures of noise to a scratch folder and loads them with the
// program's own loader.
bool loadNoise() {
  char dir[] = "/tmp/fadewell-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    std::perror("frame_bench: mkdtemp");
    return false;
  }
  std::mt19937 random(1);
  const std::string names[] = {std::string(dir) + "/image1.raw", std::string(dir) + "/image2.raw"};
  for (const std::string& name : names) {
    std::string bytes(kImageBytes, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::perror(name.c_str());
      if (f != nullptr) std::fclose(f);
      return false;
    }
    std::fclose(f);
  }
  readRawImage(names[0].c_str(), &rawImage1[0][0][0]);
  readRawImage(names[1].c_str(), &rawImage2[0][0][0]);
  for (const std::string& name : names) std::remove(name.c_str());
  rmdir(dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "frame_bench needs an X display; run it through scripts/bench.sh\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  glutInit(&argc, argv);
  // The program's window, slider and loader, on two pictures of noise.
  window = openWindow("Fadewell benchmark");
  vornHorizontalSlider(window, 10, 0, -10, kStrip, 0.0f, slider);
  if (!loadNoise()) return 1;
  for (int i = 0; i < 20; ++i) {  // map the window and let its first frames settle
    glutMainLoopEvent();
    usleep(10000);
  }
  // Each figure is for the program's window: refuse to measure another.
  std::string problem = windowProblem();
  if (problem.empty()) {
    display();
    glFinish();
    problem = viewportProblem();
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "frame_bench: %s: no figures\n", problem.c_str());
    return 1;
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter.median);
  benchmark::Shutdown();
  return 0;
}
