// fadewell-compare against its floors, each pair measured side by side in
// one run, medians of interleaved rounds:
// - a drag frame of a 1920 × 1080 window over two 6000 × 4000 pictures at
//   100 % (the view moves every frame), against putting one window-sized
//   RGB frame on the screen the same way (glDrawPixels, swap, glFinish);
//   and, for the record, a slider frame of the same pair fitted;
// - start to first frame for two 6000 × 4000 JPEGs (the program traces its
//   zoom once the first frame is drawn), against libvips decoding the same
//   two files into memory one after the other;
// - the program's peak resident memory for that pair, less that for two
//   1 × 1 pictures, against the two decoded pictures' bytes.
// Needs DISPLAY, best a screen of at least 1920 × 1080.

#include <sys/wait.h>
#include <vips/vips.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#define FADEWELL_COMPARE_NO_MAIN
#include "compare/compare.cpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBigWidth = 6000, kBigHeight = 4000;
constexpr int kWindowWidth = 1920, kWindowHeight = 1080;
constexpr int kRounds = 7;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A photograph's worth of detail: smooth gradients, edges and grain.
void makePicture(Picture& p, int width, int height, unsigned seed) {
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  std::minstd_rand random(seed);
  unsigned char* o = p.rgb.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int grain = static_cast<int>(random() % 24);
      *o++ = static_cast<unsigned char>((x * 255 / width + grain) & 0xFF);
      *o++ = static_cast<unsigned char>(((y / 97 + x / 131) % 2 ? 200 : 60) + grain);
      *o++ = static_cast<unsigned char>((x + y + seed) / 23 % 256);
    }
  }
}

void pump(int times) {
  for (int i = 0; i < times; ++i) {
    glutMainLoopEvent();
    usleep(10000);
  }
}

void benchDrag() {
  makePicture(pictures[0], kBigWidth, kBigHeight, 1);
  makePicture(pictures[1], kBigWidth, kBigHeight, 2);
  names[0] = "first";
  names[1] = "second";
  const int screenWidth = glutGet(GLUT_SCREEN_WIDTH), screenHeight = glutGet(GLUT_SCREEN_HEIGHT);
  if (screenWidth < kWindowWidth || screenHeight < kWindowHeight) {
    std::printf("note: the screen is %d × %d, smaller than the window\n", screenWidth,
                screenHeight);
  }
  prepareCanvas([&] { openWindow(kWindowWidth, kWindowHeight); });
  glutReshapeWindow(kWindowWidth, kWindowHeight);
  pump(30);
  compare::View still;
  compare::settle(still, canvas.width, canvas.height, areaWidth, areaHeight);
  std::vector<unsigned char> flat(static_cast<size_t>(kWindowWidth) * kWindowHeight * 3, 128);
  std::vector<double> drag, floor, slide;
  int step = 0;
  for (int round = 0; round < kRounds; ++round) {
    constexpr int kFrames = 20;
    auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i, ++step) {
      // A drag: the view moves a few pixels each frame.
      view = still;
      view.left -= 3 * (step % 200);
      view.top -= 2 * (step % 200);
      compare::settle(view, canvas.width, canvas.height, areaWidth, areaHeight);
      display();
      glFinish();
    }
    drag.push_back(msSince(start) / kFrames);
    start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      glViewport(0, 0, kWindowWidth, kWindowHeight);
      glClear(GL_COLOR_BUFFER_BIT);
      glWindowPos2i(0, 0);
      glDrawPixels(kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, flat.data());
      glutSwapBuffers();
      glFinish();
    }
    floor.push_back(msSince(start) / kFrames);
    view = compare::fittedView(canvas.width, canvas.height, areaWidth, areaHeight);
    display();  // resamples once for the fitted view
    start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      look.t = static_cast<float>((i % 100 + 1) / 102.0);
      display();
      glFinish();
    }
    slide.push_back(msSince(start) / kFrames);
    look.t = 0;
  }
  const double d = median(drag), f = median(floor), s = median(slide);
  std::printf("drag frame, %d × %d window, two %d × %d pictures at 100 %%: %.2f ms\n", kWindowWidth,
              kWindowHeight, kBigWidth, kBigHeight, d);
  std::printf("floor, one %d × %d RGB frame by glDrawPixels, swap, glFinish: %.2f ms\n",
              kWindowWidth, kWindowHeight, f);
  std::printf("  drag frame / floor: %.2fx (goal at most 1.5x)\n", d / f);
  std::printf("slider frame of the same pair fitted (zoom %g): %.2f ms, %.2fx the floor\n",
              compare::fitZoom(canvas.width, canvas.height, areaWidth, areaHeight), s, s / f);
  glutDestroyWindow(window);
  pump(5);
  for (Picture& p : pictures) p = Picture();
  canvas = compare::Canvas();
  frame = compare::Frame();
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

// libvips decoding both files into memory, one after the other.
double decodeInTurn(const std::string& a, const std::string& b) {
  const auto start = Clock::now();
  for (const std::string& path : {a, b}) {
    VipsImage* image =
        vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    size_t size = 0;
    void* pixels = image != nullptr ? vips_image_write_to_memory(image, &size) : nullptr;
    if (pixels == nullptr) std::fprintf(stderr, "compare_bench: %s\n", vips_error_buffer());
    g_free(pixels);
    if (image != nullptr) g_object_unref(image);
  }
  return msSince(start);
}

long peakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Runs the program on two files until it traces its first frame; the time
// that took and its peak resident memory then.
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
    decode.push_back(decodeInTurn(a, b));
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
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "compare_bench needs an X display; run it under Xvfb\n");
    return 1;
  }
  if (VIPS_INIT(argv[0]) != 0) return 1;
  glutInit(&argc, argv);
  benchDrag();
  const bool started = benchStart();
  vips_shutdown();
  return started ? 0 : 1;
}
