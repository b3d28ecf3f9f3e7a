// What a panel of 150 sliders in one window costs, on the real X server and
// GL: the process's memory above the window alone, per slider, once every
// slider is laid out and has drawn its first frame, for
// - labelled sliders (vornSlider: "channel N", 0 … 255 in steps of 1,
//   value text "%.2f"),
// - the old sliders (vornHorizontalSlider), for comparison,
// - bare subwindows sharing the window's GL context, the floor;
// and the time to make the labelled ones (the vornSlider calls alone, and
// until all have drawn). Each variant runs in a fresh process, as memory is
// not given back; medians over several rounds.
//   sliders_bench [--rounds N] [--mappings]
//     --mappings  also prints, for one process of each variant, where the
//                 memory went: resident memory by mapping, before and after
//   sliders_bench --child labelled|old|bare [--mappings]
//     one process's figures (as the rounds run it; for valgrind too)
// Needs DISPLAY (see scripts/bench.sh); the window is 1260 × 740.

#define VORN_IMPLEMENTATION
#include "vorn/vorn.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <malloc.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliders = 150;
constexpr int kColumns = 5, kRows = kSliders / kColumns;
constexpr int kSliderWidth = 240, kSliderHeight = 20;  // a usual panel row
constexpr int kGap = 10, kRowPitch = kSliderHeight + 4;
constexpr int kWindowWidth = kGap + kColumns * (kSliderWidth + kGap);
constexpr int kWindowHeight = 2 * kGap + kRows * kRowPitch;
constexpr double kDeadlineMs = 60000;   // for the window and all sliders to draw
constexpr double kMemoryGoalMb = 0.25;  // a labelled slider, above the window alone
constexpr double kMakeGoalMs = 100;     // making all 150 labelled sliders

constexpr const char* kVariants[] = {"labelled", "old", "bare"};
constexpr const char* kVariantNames[] = {"labelled sliders (vornSlider)",
                                         "old sliders (vornHorizontalSlider)",
                                         "bare subwindows, one shared context"};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// ---- Memory ----

// What one process holds at one moment, kB unless named otherwise.
struct Memory {
  long rss = 0, pss = 0, anonymous = 0;
  long xShm = 0;  // resident in SysV shared memory: the images GL hands the X server
  long threads = 0;
  long long mallocBytes = 0;  // in use from malloc: its arenas and its own mmaps
};

long fieldKb(const std::string& text, const char* name) {
  const size_t at = text.find(std::string("\n") + name);
  if (at == std::string::npos) return -1;
  return std::atol(text.c_str() + at + 1 + std::strlen(name));
}

std::string readFile(const char* path) {
  std::ifstream in(path);
  std::stringstream all;
  all << "\n" << in.rdbuf();
  return all.str();
}

// Resident kB and the number of mappings, by what is mapped: a file, a
// kernel name such as [heap], or anonymous memory by its permissions.
struct Mapped {
  long rss = 0;
  int count = 0;
};
using Mappings = std::map<std::string, Mapped>;

Mappings readMappings() {
  Mappings out;
  std::ifstream in("/proc/self/smaps");
  std::string line;
  Mapped* current = nullptr;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string range, perms, offset, device, inode, name;
    words >> range >> perms;
    if (range.find('-') != std::string::npos && perms.size() == 4 &&
        range.find(':') == std::string::npos) {
      words >> offset >> device >> inode;
      std::getline(words >> std::ws, name);
      if (name.empty()) name = "[anonymous " + perms + "]";
      current = &out[name];
      ++current->count;
    } else if (current != nullptr && range == "Rss:") {
      current->rss += std::atol(perms.c_str());
    }
  }
  return out;
}

Memory readMemory() {
  Memory m;
  const std::string rollup = readFile("/proc/self/smaps_rollup");
  m.rss = fieldKb(rollup, "Rss:");
  m.pss = fieldKb(rollup, "Pss:");
  m.anonymous = fieldKb(rollup, "Anonymous:");
  m.threads = fieldKb(readFile("/proc/self/status"), "Threads:");
  for (const auto& [name, mapped] : readMappings()) {
    if (name.rfind("/SYSV", 0) == 0) m.xShm += mapped.rss;
  }
  const struct mallinfo2 info = mallinfo2();
  m.mallocBytes = static_cast<long long>(info.uordblks + info.hblkhd);
  return m;
}

void printMappings(const Mappings& before, const Mappings& after) {
  struct Row {
    std::string name;
    long rssBefore, rssAfter;
    int countBefore, countAfter;
  };
  std::vector<Row> rows;
  for (const auto& [name, a] : after) {
    const auto b = before.find(name);
    const Mapped none;
    const Mapped& was = b == before.end() ? none : b->second;
    rows.push_back({name, was.rss, a.rss, was.count, a.count});
  }
  for (const auto& [name, b] : before) {
    if (after.count(name) == 0) rows.push_back({name, b.rss, 0, b.count, 0});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    return std::labs(x.rssAfter - x.rssBefore) > std::labs(y.rssAfter - y.rssBefore);
  });
  std::printf("  resident memory by mapping, the largest changes (kB; mappings before → after):\n");
  for (size_t i = 0; i < rows.size() && i < 16; ++i) {
    const Row& r = rows[i];
    if (r.rssAfter == r.rssBefore && r.countAfter == r.countBefore) break;
    std::printf("  %+9ld  %8ld → %8ld  %4d → %4d  %s\n", r.rssAfter - r.rssBefore, r.rssBefore,
                r.rssAfter, r.countBefore, r.countAfter, r.name.c_str());
  }
}

// ---- One process: the window, then one variant's 150 subwindows ----

// The process's own state: the window, its subwindows and which have drawn.
struct Panel {
  int window = 0;
  bool windowDrawn = false;
  std::vector<int> subwindows;
  std::vector<bool> drawn;  // by window id: drawn at its laid-out size
  int drawnCount = 0;
  std::set<GLXContext> contexts;  // those the subwindows drew with
  double probeMs = 0;             // spent asking the above, not counted as drawing
} panel;

void noteDrawn(int window, int width, int height) {
  if (window < 0 || width != kSliderWidth || height != kSliderHeight) return;
  if (static_cast<size_t>(window) >= panel.drawn.size()) panel.drawn.resize(window + 1, false);
  if (panel.drawn[window]) return;
  panel.drawn[window] = true;
  ++panel.drawnCount;
}

// A subwindow's display callback: `draw`, noting that the window drew, at
// which size (each glutGet asks the X server) and with which context.
void noteDisplay(void (*draw)()) {
  const auto start = Clock::now();
  const int window = glutGetWindow();
  const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
  panel.contexts.insert(glXGetCurrentContext());
  panel.probeMs += msSince(start);
  draw();
  noteDrawn(window, width, height);
}

void sliderDisplay() { noteDisplay(_vornDisplay); }

void bareDraw() {
  glClear(GL_COLOR_BUFFER_BIT);
  glutSwapBuffers();
}

void bareDisplay() { noteDisplay(bareDraw); }

void windowDisplay() {
  glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  vornSwapBuffers();
  if (glutGet(GLUT_WINDOW_WIDTH) == kWindowWidth && glutGet(GLUT_WINDOW_HEIGHT) == kWindowHeight) {
    panel.windowDrawn = true;
  }
}

void windowReshape(int width, int height) {
  vornReshape(width, height);
  glViewport(0, 0, width, height);
}

// Runs the event loop until `done()` holds, as fast as it goes (the time
// until the sliders have drawn is measured through it); false at the deadline.
template <class Done>
bool pumpUntil(Done done) {
  const auto start = Clock::now();
  while (!done()) {
    if (msSince(start) > kDeadlineMs) return false;
    glutMainLoopEvent();
  }
  return true;
}

// Lets the frames that follow the first ones (after a resize) come.
void settle() {
  for (int i = 0; i < 20; ++i) {
    glutMainLoopEvent();
    usleep(5000);
  }
}

int columnX(int i) { return kGap + (i % kColumns) * (kSliderWidth + kGap); }
int rowY(int i) { return kGap + (i / kColumns) * kRowPitch; }

void makeLabelled() {
  for (int i = 0; i < kSliders; ++i) {
    char label[32];
    std::snprintf(label, sizeof label, "channel %d", i + 1);
    VORNoptions o = vornOptions();
    o.min = 0;
    o.max = 255;
    o.step = 1;
    o.format = "%.2f";
    o.label = label;
    panel.subwindows.push_back(
        vornSlider(panel.window, columnX(i), rowY(i), kSliderWidth, kSliderHeight, &o));
  }
}

void makeOld() {
  for (int i = 0; i < kSliders; ++i) {
    panel.subwindows.push_back(vornHorizontalSlider(panel.window, columnX(i), rowY(i), kSliderWidth,
                                                    kSliderHeight, 0.5f, nullptr));
  }
}

void makeBare() {
  glutSetWindow(panel.window);
  glutSetOption(GLUT_RENDERING_CONTEXT, GLUT_USE_CURRENT_CONTEXT);
  for (int i = 0; i < kSliders; ++i) {
    panel.subwindows.push_back(
        glutCreateSubWindow(panel.window, columnX(i), rowY(i), kSliderWidth, kSliderHeight));
    glutDisplayFunc(bareDisplay);
    glutSetWindow(panel.window);  // the next one shares the window's context
  }
  glutSetOption(GLUT_RENDERING_CONTEXT, GLUT_CREATE_NEW_CONTEXT);
}

// One process's figures, handed to the rounds as a line on standard output.
struct Result {
  Memory before, after;
  size_t contexts = 0;
  double makeMs = 0, drawnMs = 0;
  std::string renderer;
};

#define SLIDERS_BENCH_MEMORY(m) m.rss, m.pss, m.anonymous, m.xShm, m.threads, m.mallocBytes
constexpr const char* kResultLine =
    "result %ld %ld %ld %ld %ld %lld  %ld %ld %ld %ld %ld %lld  %zu %lf %lf ";

void printResult(const Result& r) {
  std::printf(kResultLine, SLIDERS_BENCH_MEMORY(r.before), SLIDERS_BENCH_MEMORY(r.after),
              r.contexts, r.makeMs, r.drawnMs);
  std::printf("%s\n", r.renderer.c_str());
  std::fflush(stdout);
}

bool parseResult(const char* line, Result& r) {
  int used = -1;
  const std::string format = std::string(kResultLine) + "%n";
  std::sscanf(line, format.c_str(), SLIDERS_BENCH_MEMORY(&r.before), SLIDERS_BENCH_MEMORY(&r.after),
              &r.contexts, &r.makeMs, &r.drawnMs, &used);
  if (used < 0) return false;
  r.renderer = line + used;
  while (!r.renderer.empty() && r.renderer.back() == '\n') r.renderer.pop_back();
  return true;
}

// Runs one variant and prints its figures on one line for the rounds.
int runChild(int argc, char** argv, const std::string& variant, bool mappings) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "sliders_bench needs an X display; run it through scripts/bench.sh\n");
    return 1;
  }
  void (*make)() = variant == "labelled" ? makeLabelled
                   : variant == "old"    ? makeOld
                   : variant == "bare"   ? makeBare
                                         : nullptr;
  if (make == nullptr) {
    std::fprintf(stderr, "sliders_bench: unknown variant \"%s\" (labelled, old, bare)\n",
                 variant.c_str());
    return 2;
  }
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(kWindowWidth, kWindowHeight);
  panel.window = glutCreateWindow("sliders benchmark");
  glutDisplayFunc(windowDisplay);
  glutReshapeFunc(windowReshape);
  const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!pumpUntil([] { return panel.windowDrawn; })) {
    std::fprintf(stderr, "sliders_bench: the %d × %d window never drew at its size\n", kWindowWidth,
                 kWindowHeight);
    return 1;
  }
  settle();
  glutSetWindow(panel.window);
  const Mappings mappedBefore = mappings ? readMappings() : Mappings();
  const Memory before = readMemory();

  const auto start = Clock::now();
  make();
  const double makeMs = msSince(start);
  for (int id : panel.subwindows) {
    if (id == 0) {
      std::fprintf(stderr, "sliders_bench: a %s subwindow was not made\n", variant.c_str());
      return 1;
    }
  }
  // The sliders' own display callbacks, noting when each has drawn; not
  // timed, and before any of them has drawn.
  const auto aside = Clock::now();
  if (variant != "bare") {
    for (int id : panel.subwindows) {
      glutSetWindow(id);
      glutDisplayFunc(sliderDisplay);
    }
  }
  glutSetWindow(panel.window);
  const double asideMs = msSince(aside);
  const bool allDrawn = pumpUntil([] { return panel.drawnCount == kSliders; });
  const double drawnMs = msSince(start) - asideMs - panel.probeMs;
  if (!allDrawn) {
    std::fprintf(stderr, "sliders_bench: %d of %d %s subwindows drew at %d × %d within %.0f s\n",
                 panel.drawnCount, kSliders, variant.c_str(), kSliderWidth, kSliderHeight,
                 kDeadlineMs / 1000);
    return 1;
  }
  // The window drawn once more, so that it holds what it held alone: the
  // buffers of its own last frame.
  panel.windowDrawn = false;
  glutPostWindowRedisplay(panel.window);
  if (!pumpUntil([] { return panel.windowDrawn; })) {
    std::fprintf(stderr, "sliders_bench: the window never drew again\n");
    return 1;
  }
  settle();
  glutSetWindow(panel.window);
  const Memory after = readMemory();
  if (mappings) {
    std::printf("%s:\n", variant.c_str());
    printMappings(mappedBefore, readMappings());
  }
  Result r;
  r.before = before;
  r.after = after;
  r.contexts = panel.contexts.size();
  r.makeMs = makeMs;
  r.drawnMs = drawnMs;
  r.renderer = renderer;
  printResult(r);
  return 0;
}

// ---- The rounds: fresh processes, medians, goals ----

// Runs this program as one variant's child; its other output passes on.
bool runRound(const char* variant, bool mappings, Result& r) {
  int out[2];
  if (pipe(out) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const char* self = "/proc/self/exe";
    if (mappings) {
      execl(self, "sliders_bench", "--child", variant, "--mappings", nullptr);
    } else {
      execl(self, "sliders_bench", "--child", variant, nullptr);
    }
    _exit(127);
  }
  close(out[1]);
  FILE* in = fdopen(out[0], "r");
  char buffer[4096];
  bool got = false;
  while (in != nullptr && std::fgets(buffer, sizeof buffer, in) != nullptr) {
    if (std::strncmp(buffer, "result ", 7) != 0) {
      std::fputs(buffer, stdout);
      continue;
    }
    got = parseResult(buffer, r);
  }
  if (in != nullptr) std::fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// MB (10^6 bytes) a subwindow from kB before and after.
double perSliderMb(long before, long after) {
  return static_cast<double>(after - before) * 1024 / 1e6 / kSliders;
}

int usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

int runRounds(int rounds, bool mappings) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "sliders_bench needs an X display; run it through scripts/bench.sh\n");
    return 1;
  }
  std::vector<Result> results[3];
  // Interleaved, so that a slow stretch of a shared machine falls on all.
  for (int round = 0; round < rounds; ++round) {
    for (int v = 0; v < 3; ++v) {
      Result r;
      if (!runRound(kVariants[v], mappings && round == 0, r)) {
        std::fprintf(stderr, "sliders_bench: the %s process failed: no figures\n", kVariants[v]);
        return 1;
      }
      results[v].push_back(r);
    }
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf(
      "\n%d sliders %d × %d in one %d × %d window on %s; %d CPUs, LP_NUM_THREADS %s;\n"
      "medians of %d fresh processes each. Memory: above the window alone once every\n"
      "subwindow has drawn, MB (10^6 bytes) a subwindow.\n\n",
      kSliders, kSliderWidth, kSliderHeight, kWindowWidth, kWindowHeight,
      results[0][0].renderer.c_str(), usableCpus(), threads != nullptr ? threads : "unset", rounds);
  std::printf("%-36s %7s %7s %7s %7s %7s %8s %7s %8s %9s\n", "", "RSS", "X shm", "PSS", "anon",
              "malloc", "contexts", "threads", "made", "drawn");
  double rss[3] = {}, shm[3] = {}, makeMs[3] = {}, drawnMs[3] = {};
  for (int v = 0; v < 3; ++v) {
    std::vector<double> rs, xs, ps, an, ma, mk, dr, th, cx;
    for (const Result& r : results[v]) {
      rs.push_back(perSliderMb(r.before.rss, r.after.rss));
      xs.push_back(perSliderMb(r.before.xShm, r.after.xShm));
      ps.push_back(perSliderMb(r.before.pss, r.after.pss));
      an.push_back(perSliderMb(r.before.anonymous, r.after.anonymous));
      ma.push_back(static_cast<double>(r.after.mallocBytes - r.before.mallocBytes) / 1e6 /
                   kSliders);
      th.push_back(static_cast<double>(r.after.threads - r.before.threads));
      cx.push_back(static_cast<double>(r.contexts));
      mk.push_back(r.makeMs);
      dr.push_back(r.drawnMs);
    }
    rss[v] = median(rs);
    shm[v] = median(xs);
    makeMs[v] = median(mk);
    drawnMs[v] = median(dr);
    std::printf("%-36s %7.3f %7.3f %7.3f %7.3f %7.3f %8.0f %+7.0f %5.1f ms %6.1f ms\n",
                kVariantNames[v], rss[v], shm[v], median(ps), median(an), median(ma), median(cx),
                median(th), makeMs[v], drawnMs[v]);
  }
  std::printf(
      "\n(X shm: resident SysV shared memory, the images handed to the X server, a part of RSS;\n"
      "anon: anonymous memory; malloc: bytes in use from malloc; contexts: the GL contexts the\n"
      "subwindows drew with; threads: threads added; made: the %d creation calls; drawn: from\n"
      "the first call until every subwindow has drawn at its size, the benchmark's own probes\n"
      "not counted.)\n\n",
      kSliders);
  // Where the window's own image was made anew and is not resident yet, RSS
  // falls by it: that fall is not the sliders' saving.
  const double labelled = rss[0] - std::min(shm[0], 0.0);
  std::printf("labelled slider: %.3f MB above the window", labelled);
  if (shm[0] < 0) {
    std::printf(
        " (RSS rose %.3f MB: the window's X image, made anew and not yet resident, hides %.3f)",
        rss[0], -shm[0]);
  }
  std::printf(", goal at most %.2f MB: %s\n", kMemoryGoalMb,
              labelled <= kMemoryGoalMb ? "met" : "missed");
  std::printf("  an old slider %.3f MB, a bare subwindow %.3f MB\n", rss[1], rss[2]);
  std::printf("making %d labelled sliders: %.1f ms, goal at most %.0f ms: %s\n", kSliders,
              makeMs[0], kMakeGoalMs, makeMs[0] <= kMakeGoalMs ? "met" : "missed");
  std::printf("  until all have drawn: %.1f ms (%s %.0f ms)\n", drawnMs[0],
              drawnMs[0] <= kMakeGoalMs ? "within" : "beyond", kMakeGoalMs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  bool mappings = false;
  std::string child;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mappings") {
      mappings = true;
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (a == "--child" && i + 1 < argc) {
      child = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: sliders_bench [--rounds N] [--mappings]\n"
                   "       sliders_bench --child labelled|old|bare [--mappings]\n");
      return 2;
    }
  }
  if (!child.empty()) return runChild(1, argv, child, mappings);
  if (rounds < 1) {
    std::fprintf(stderr, "sliders_bench: --rounds takes a number of 1 or more\n");
    return 2;
  }
  return runRounds(rounds, mappings);
}
