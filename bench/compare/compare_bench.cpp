// fadewell-compare against its floors, each pair measured side by side in
// one run, medians of interleaved rounds:
// - a drag frame of a 1920 × 1080 window over two 6000 × 4000 pictures at
//   100 % (the view moves every frame), against putting one window-sized
//   RGB frame of new bytes on the screen the same way (glDrawPixels, swap,
//   glFinish); and, for the record, the same drag in the difference and the
//   marks looks (to cost no more than the fade's), the drag frame's pixels
//   alone, the same floor with unchanged bytes (Mesa's glDrawPixels then
//   skips most of its work), a slider frame of the same pair fitted and a
//   fitted frame resampled anew;
// - start to first frame for two 6000 × 4000 JPEGs (the program traces its
//   zoom once the first frame is drawn), against libvips decoding the same
//   two files into memory one after the other;
// - the program's peak resident memory for that pair, less that for two
//   1 × 1 pictures, against the two decoded pictures' bytes.
// Needs DISPLAY with a screen of at least 1920 × 1080 (scripts/bench.sh
// gives it 1920 × 1200); refuses to measure a window of another size.
//   compare_bench [drag] [start]   (both parts without an argument)

#define GL_GLEXT_PROTOTYPES
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/compare/measure.h"
#include "compare/desktop.h"
#include "compare/draw.h"
#include "compare/model.h"
#include "process/program.h"

#define VORN_IMPLEMENTATION
#include "vorn/vorn.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBigWidth = 6000, kBigHeight = 4000;
constexpr int kWindowWidth = 1920, kWindowHeight = 1080;
constexpr int kRounds = 7;
constexpr int kDragRounds = 15;  // the frames are short and the machine shared

using compare::kBar;
using compare::kMinWidth;
using compare::kStrip;
using measure::median;
using measure::msSince;

// The program's model and its top window.
struct App {
  compare::Model model;
  int window = 0;
};

App app;
compare::Model& model = app.model;

void makePicture(Picture& p, int width, int height, unsigned seed) {
  p.width = width;
  p.height = height;
  measure::photograph(p.rgb, width, height, 3, seed);
}

void pump(int times) {
  for (int i = 0; i < times; ++i) {
    glutMainLoopEvent();
    usleep(10000);
  }
}

[[noreturn]] void wrongWindow(const char* what, int width, int height) {
  std::fprintf(stderr, "compare_bench: %s is %d × %d, not the program's %d × %d: no figures\n",
               what, width, height, kWindowWidth, kWindowHeight);
  std::exit(1);
}

// Makes the program's window current and checks that GL draws a window of
// the size the figures are for: after glutMainLoopEvent the current window
// is whichever last got an event, often the slider strip (1900 × 20).
void useProgramWindow() {
  glutSetWindow(app.window);
  if (glutGetWindow() != app.window) wrongWindow("the current window", 0, 0);
  const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
  if (width != kWindowWidth || height != kWindowHeight) {
    wrongWindow("GLUT's current window", width, height);
  }
  unsigned drawableWidth = 0, drawableHeight = 0;
  glXQueryDrawable(glXGetCurrentDisplay(), glXGetCurrentDrawable(), GLX_WIDTH, &drawableWidth);
  glXQueryDrawable(glXGetCurrentDisplay(), glXGetCurrentDrawable(), GLX_HEIGHT, &drawableHeight);
  if (drawableWidth != kWindowWidth || drawableHeight != kWindowHeight) {
    wrongWindow("GL's drawable", static_cast<int>(drawableWidth), static_cast<int>(drawableHeight));
  }
  if (model.areaWidth != kWindowWidth || model.areaHeight != kWindowHeight - kStrip - kBar) {
    wrongWindow("the picture area between the strip and the bar", model.areaWidth,
                model.areaHeight + kStrip + kBar);
  }
}

// The viewport of the frame just drawn covers the whole window.
void checkViewport() {
  GLint v[4] = {};
  glGetIntegerv(GL_VIEWPORT, v);
  if (v[0] != 0 || v[1] != 0) wrongWindow("the viewport (not at 0, 0)", v[2], v[3]);
  if (v[2] != kWindowWidth || v[3] != kWindowHeight) wrongWindow("the viewport", v[2], v[3]);
}

// A frame as the program draws it, the model's traces dropped.
void display() {
  compare::drawWindow(model, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT),
                      compare::barText(model, compare::WatchClock::now()));
  vornSwapBuffers();
  compare::frameShown(model);
  compare::takeOutput(model);
}

// The program's window on a bare screen of this size: the size it computes,
// its display, the slider along the strip.
void openWindow(int screenWidth, int screenHeight) {
  const compare::Box w = compare::firstWindow(
      compare::bareScreen(screenWidth, screenHeight), compare::Geometry{},
      std::max(kMinWidth, model.canvas.width), model.canvas.height + kStrip + kBar);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowSize(w.width, w.height);
  glutInitWindowPosition(w.x, w.y);
  app.window = glutCreateWindow(compare::title(model).c_str());
  compare::firstView(model, w.width, w.height);
  glutDisplayFunc(display);
  glutReshapeFunc([](int width, int height) {
    vornReshape(width, height);
    compare::resize(model, width, height);
    compare::takeOutput(model);
  });
  vornHorizontalSlider(app.window, 10, 0, -10, kStrip, 0.0f, [](float value) {
    compare::slide(model, value);
    compare::takeOutput(model);
  });
  glutSetWindow(app.window);
}

void benchDrag() {
  makePicture(model.pictures[0], kBigWidth, kBigHeight, 1);
  makePicture(model.pictures[1], kBigWidth, kBigHeight, 2);
  model.names[0] = "first";
  model.names[1] = "second";
  const int screenWidth = glutGet(GLUT_SCREEN_WIDTH), screenHeight = glutGet(GLUT_SCREEN_HEIGHT);
  if (screenWidth < kWindowWidth || screenHeight < kWindowHeight) {
    std::fprintf(stderr, "compare_bench: the screen is %d × %d, smaller than the window\n",
                 screenWidth, screenHeight);
    std::exit(1);
  }
  compare::placeCanvas(model);
  openWindow(kWindowWidth, kWindowHeight);
  compare::findSpots(model);
  compare::awaitReducing(model.reducing);  // not beside the frames measured
  glutReshapeWindow(kWindowWidth, kWindowHeight);
  pump(30);
  useProgramWindow();
  display();
  glFinish();
  checkViewport();
  if (model.frame.width != model.areaWidth || model.frame.height != model.areaHeight) {
    wrongWindow("the frame drawn", model.frame.width, model.frame.height + kStrip + kBar);
  }
  compare::View still;
  compare::settle(still, model.canvas.width, model.canvas.height, model.areaWidth,
                  model.areaHeight);
  int step = 0;
  // A drag: the view moves a few pixels each frame.
  auto dragStep = [&] {
    model.view = still;
    model.view.left -= 3 * (step % 200);
    model.view.top -= 2 * (step % 200);
    ++step;
    compare::settle(model.view, model.canvas.width, model.canvas.height, model.areaWidth,
                    model.areaHeight);
  };
  std::vector<unsigned char> flat(static_cast<size_t>(kWindowWidth) * kWindowHeight * 3, 128);
  auto putFlat = [&] {
    glViewport(0, 0, kWindowWidth, kWindowHeight);
    glClear(GL_COLOR_BUFFER_BIT);
    glWindowPos2i(0, 0);
    glDrawPixels(kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, flat.data());
    glutSwapBuffers();
    glFinish();
  };
  // Milliseconds a frame over `frames` calls of `one`, after which the
  // viewport must still be the window's.
  auto timed = [&](int frames, auto one) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) one(i);
    const double ms = msSince(start) / frames;
    checkViewport();
    return ms;
  };
  constexpr int kFrames = 20;
  std::vector<double> drag, pixels, floor, same, slide, refit;
  std::vector<double> inLook[2];  // the same drag in the difference and the marks looks
  const compare::Mode looks[2] = {compare::Mode::kDifference, compare::Mode::kMarks};
  for (int round = 0; round < kDragRounds; ++round) {
    model.look.t = 0.5f;  // at 0 or 1 the fade shows one picture alone
    drag.push_back(timed(kFrames, [&](int) {
      dragStep();
      display();
      glFinish();
    }));
    for (int n = 0; n < 2; ++n) {
      model.look.mode = looks[n];
      inLook[n].push_back(timed(kFrames, [&](int) {
        dragStep();
        display();
        glFinish();
      }));
    }
    model.look.mode = compare::Mode::kFade;
    // The same frames' pixels, without GL.
    pixels.push_back(timed(kFrames, [&](int) {
      dragStep();
      compare::render(model.canvas, model.view, model.look, model.areaWidth, model.areaHeight,
                      model.frame);
    }));
    // Every frame of a drag is new, and Mesa's glDrawPixels keeps the last
    // picture drawn from the same place: unchanged bytes are not uploaded
    // again. So the floor's first byte changes every frame.
    floor.push_back(timed(kFrames, [&](int i) {
      flat[0] = static_cast<unsigned char>(i);
      putFlat();
    }));
    same.push_back(timed(kFrames, [&](int) { putFlat(); }));
    model.view = compare::fittedView(model.canvas.width, model.canvas.height, model.areaWidth,
                                     model.areaHeight);
    display();  // resamples once for the fitted view
    slide.push_back(timed(kFrames, [&](int i) {
      model.look.t = static_cast<float>((i % 100 + 1) / 102.0);
      display();
      glFinish();
    }));
    // As the first frame or one during a resize: both pictures resampled anew.
    refit.push_back(timed(kFrames / 4, [&](int) {
      model.frame.resampledWidth = -1;
      display();
      glFinish();
    }));
    model.look.t = 0;
  }
  const double d = median(drag), p = median(pixels), f = median(floor), u = median(same),
               s = median(slide), r = median(refit);
  std::printf("drag frame, %d × %d window, two %d × %d pictures at 100 %%: %.2f ms\n", kWindowWidth,
              kWindowHeight, kBigWidth, kBigHeight, d);
  std::printf("  the same drag in the difference look: %.2f ms, in the marks look: %.2f ms\n",
              median(inLook[0]), median(inLook[1]));
  std::printf("  of which its pixels alone (compare::render, no GL): %.2f ms\n", p);
  std::printf("floor, one new %d × %d RGB frame by glDrawPixels, swap, glFinish: %.2f ms\n",
              kWindowWidth, kWindowHeight, f);
  std::printf("  drag frame / floor: %.2fx (goal at most 1.5x)\n", d / f);
  std::printf("the same frame again, bytes unchanged: %.2f ms; drag frame / it: %.2fx\n", u, d / u);
  const double fit =
      compare::fitZoom(model.canvas.width, model.canvas.height, model.areaWidth, model.areaHeight);
  std::printf("slider frame of the same pair fitted (zoom %g): %.2f ms, %.2fx the floor\n", fit, s,
              s / f);
  std::printf("fitted frame resampled anew (the first frame, a resize): %.2f ms, %.2fx the floor\n",
              r, r / f);
  glutDestroyWindow(app.window);
  pump(5);
  for (Picture& p : model.pictures) p = Picture();
  model.canvas = compare::Canvas();
  model.frame = compare::Frame();
}

// Saves `p` in the format its name's suffix says, options in brackets.
bool save(const Picture& p, const std::string& path) {
  VipsImage* image = vips_image_new_from_memory(p.rgb.data(), p.rgb.size(), p.width, p.height, 3,
                                                VIPS_FORMAT_UCHAR);
  if (image == nullptr) return false;
  const bool ok = vips_image_write_to_file(image, path.c_str(), nullptr) == 0;
  g_object_unref(image);
  return ok;
}

// The peak resident memory of a process since it started its program
// (exec starts it anew, where wait4's count keeps the forking parent's).
long peakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Runs the program on two files until it traces its first frame, the time
// that took; then a second more, for what it builds after that frame,
// and its peak resident memory over the whole run.
bool startProgram(const std::string& a, const std::string& b, double& ms, long& kb) {
  int out[2];
  if (pipe(out) != 0) return false;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(FADEWELL_COMPARE_PROGRAM, FADEWELL_COMPARE_PROGRAM, a.c_str(), b.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string got;
  char c = 0;
  while (got.rfind("zoom ", 0) != 0 && read(out[0], &c, 1) == 1) {
    if (c == '\n') {
      if (got.rfind("zoom ", 0) == 0) break;
      got.clear();
    } else {
      got += c;
    }
  }
  ms = msSince(start);
  sleep(1);
  kb = peakKb(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  return got.rfind("zoom ", 0) == 0;
}

bool benchStart() {
  char dir[] = "/tmp/fadewell-compare-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  const std::string a = std::string(dir) + "/a.jpg", b = std::string(dir) + "/b.jpg";
  const std::string tinyA = std::string(dir) + "/tiny-a.png",
                    tinyB = std::string(dir) + "/tiny-b.png";
  bool ok = true;
  {
    Picture p;
    makePicture(p, kBigWidth, kBigHeight, 3);
    ok = ok && save(p, a + "[Q=90]");
    makePicture(p, kBigWidth, kBigHeight, 4);
    ok = ok && save(p, b + "[Q=90]");
    makePicture(p, 1, 1, 5);
    ok = ok && save(p, tinyA) && save(p, tinyB);
  }
  std::vector<double> program, decode;
  std::vector<double> peak, tinyPeak;
  for (int round = 0; ok && round < kRounds; ++round) {
    double ms = 0;
    long kb = 0, tinyKb = 0;
    ok = startProgram(a, b, ms, kb);
    program.push_back(ms);
    peak.push_back(static_cast<double>(kb));
    decode.push_back(measure::decodeInTurn(a, b, "compare_bench"));
    double tinyMs = 0;
    ok = ok && startProgram(tinyA, tinyB, tinyMs, tinyKb);
    tinyPeak.push_back(static_cast<double>(tinyKb));
  }
  for (const std::string& f : {a, b, tinyA, tinyB}) std::remove(f.c_str());
  rmdir(dir);
  if (!ok) {
    std::fprintf(stderr, "compare_bench: the program did not start (%s)\n",
                 FADEWELL_COMPARE_PROGRAM);
    return false;
  }
  const double p = median(program), d = median(decode);
  std::printf("start to first frame, two %d × %d JPEGs: %.0f ms\n", kBigWidth, kBigHeight, p);
  std::printf("libvips decoding the two into memory one after the other: %.0f ms\n", d);
  std::printf("  start / decode: %.2fx (goal at most 1.2x)\n", p / d);
  const double bytes = 2.0 * kBigWidth * kBigHeight * 3;
  const double extra = (median(peak) - median(tinyPeak)) * 1024;
  std::printf("peak resident memory: %.0f MB, with two 1 × 1 pictures %.0f MB\n",
              median(peak) / 1024, median(tinyPeak) / 1024);
  std::printf(
      "  the difference, %.0f MB, / the decoded pictures' %.0f MB: %.2fx (goal at most 1.5x)\n",
      extra / 1e6, bytes / 1e6, extra / bytes);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setProgramName("compare_bench");
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "compare_bench needs an X display; run it under Xvfb\n");
    return 1;
  }
  if (VIPS_INIT(argv[0]) != 0) return 1;
  glutInit(&argc, argv);
  // Either part alone by name; both without one.
  bool drag = argc == 1, start = argc == 1;
  for (int i = 1; i < argc; ++i) {
    const std::string part = argv[i];
    if (part == "drag") {
      drag = true;
    } else if (part == "start") {
      start = true;
    } else {
      std::fprintf(stderr, "usage: compare_bench [drag] [start]\n");
      return 2;
    }
  }
  if (drag) benchDrag();
  const bool started = !start || benchStart();
  vips_shutdown();
  return started ? 0 : 1;
}
