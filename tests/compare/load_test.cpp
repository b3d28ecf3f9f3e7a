// fadewell-compare's loading, as a user meets it: a picture file that
// another process cuts short, grows, rewrites or replaces while the program
// reads it, and every signal that ends a process coming during the load.
// Whatever happens, the program shows the picture it checked or refuses it
// with its one line, is never killed by a fault, and leaves nothing in its
// TMPDIR.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/black_png.h"
#include "tests/support/changed_file.h"
#include "tests/support/pictures.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;
using support::kDeadline;
using support::kStartup;
using support::Ms;
using support::Quarters;
using support::Rgb;

constexpr int kStrip = 20;
const std::string kMe = "fadewell-compare: ";

// The picture that changes: large enough that its load takes a while, in
// flat quarters that a fitted view shows unchanged; and what it may be
// changed into.
constexpr int kWidth = 3000, kHeight = 2000;
const Quarters kBefore = {{200, 30, 30}, {30, 180, 60}, {40, 60, 200}, {20, 20, 20}};
const Quarters kAfter = {{180, 120, 90}, {90, 140, 170}, {200, 190, 80}, {110, 90, 120}};

std::string quarteredPpm(const Quarters& q, const std::string& name, std::string& error) {
  return support::cachedBesideTheTests(
      name,
      [&](const std::string& f) {
        return support::writePpm(f, support::quartered(kWidth, kHeight, q));
      },
      error);
}

// The same as a PNG whose data is stored, not compressed: as large as the
// PPM, so that the same cuts land in its pixels.
std::string quarteredPng(const Quarters& q, const std::string& name, std::string& error) {
  return support::cachedBesideTheTests(
      name,
      [&](const std::string& f) {
        return support::saveVips(f, support::quartered(kWidth, kHeight, q), "pngsave",
                                 "compression=0");
      },
      error);
}

// A picture whose decoding takes long enough to signal into.
std::string slowPng(std::string& error) {
  return support::cachedBlackPng("load-6000x4000.png", 6000, 4000, error);
}

bool inMask(pid_t pid, const std::string& field, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (sig - 1) & 1) != 0;
  }
  return false;
}

class Load : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(harness_.setUp(), "");
    ASSERT_TRUE(fs::create_directory(tmp()));
    ASSERT_EQ(support::writePng(path("second.png"), support::pattern(64, 48, 3)), "");
  }

  void TearDown() override {
    program_.stop();
    screen_.park();
    EXPECT_TRUE(support::eventually([&] { return shownName().empty(); }, kDeadline))
        << "the window outlived its process";
    // Nothing of the program's is left in its TMPDIR, however it ended.
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
  }

  std::string path(const std::string& name) const { return harness_.path(name); }
  std::string tmp() const { return path("tmp"); }
  std::vector<std::string> leftInTmp() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp())) left.push_back(e.path().filename());
    return left;
  }
  // What the program made in TMPDIR so far. (Under memcheck, valgrind
  // makes and at once removes files of its own there as it starts the
  // program: "valgrind_…".)
  std::vector<std::string> madeInTmp() const {
    std::vector<std::string> made = leftInTmp();
    made.erase(std::remove_if(made.begin(), made.end(),
                              [](const std::string& n) { return n.rfind("valgrind_", 0) == 0; }),
               made.end());
    return made;
  }
  // The name of the program's window, the one top-level window with a
  // name on the test's own server; "" while there is none. (What the title
  // says is the compare tests' business.)
  std::string shownName() {
    Display* d = screen_.display();
    xwin::ErrorTrap trap(d);
    std::vector<Window> top;
    if (!xwin::children(d, screen_.root(), top)) return "";
    for (const Window w : top) {
      char* name = nullptr;
      if (XFetchName(d, w, &name) && name != nullptr) {
        const std::string found = name;
        XFree(name);
        if (!found.empty()) return found;
      }
    }
    return "";
  }

  // Waits for the program's window, or its end; true for the window, then
  // the screen's.
  bool windowShown() {
    std::string name;
    support::eventually(
        [&] {
          name = shownName();
          return !name.empty() || !program_.running();
        },
        kStartup, Ms(10));
    return !name.empty() && screen_.find(name.c_str(), kDeadline);
  }

  // Starts the program on `first` (in the test's folder) and second.png.
  void start(const std::string& first, const support::Spawn& how = {}) {
    ASSERT_TRUE(
        program_.start({harness_.bin, first, "second.png"}, harness_.dir, {"TMPDIR=" + tmp()}, how))
        << "cannot start " << harness_.bin;
  }

  // Starts the program on the slow PNG, linked as slow.png.
  void startSlow() {
    std::string error;
    const std::string slow = slowPng(error);
    ASSERT_NE(slow, "") << error;
    fs::create_symlink(slow, path("slow.png"));
    ASSERT_NO_FATAL_FAILURE(start("slow.png"));
  }

  // Waits until the private folder is there (its loader starting), or the
  // program has ended.
  bool folderMade() {
    EXPECT_TRUE(support::eventually([&] { return !madeInTmp().empty() || !program_.running(); },
                                    kStartup, Ms(1)));
    const std::vector<std::string> left = madeInTmp();
    if (left.empty()) return false;
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("fadewell-compare-", 0), 0u) << left[0];
    return true;
  }

  // Which of the quarter sets the fitted window shows, each quarter
  // whole around its centre: 0, 1, or −1 (with `why`) for neither.
  int shownQuarters(const std::vector<Quarters>& sets, std::string& why) {
    int width = 0, height = 0;
    xwin::Pixels px;
    if (!screen_.size(width, height) || !screen_.grab(px)) {
      why = "cannot read the window";
      return -1;
    }
    const int areaHeight = height - kStrip;
    const double scale =
        std::min(static_cast<double>(width) / kWidth, static_cast<double>(areaHeight) / kHeight);
    const double left = (width - kWidth * scale) / 2, top = (areaHeight - kHeight * scale) / 2;
    for (size_t set = 0; set < sets.size(); ++set) {
      why.clear();
      for (int q = 0; q < 4 && why.empty(); ++q) {
        const int cx = static_cast<int>(left + kWidth * scale * (1 + 2 * (q % 2)) / 4);
        const int cy = kStrip + static_cast<int>(top + kHeight * scale * (1 + 2 * (q / 2)) / 4);
        const Rgb want = sets[set][q];
        for (int y = cy - 20; y <= cy + 20 && why.empty(); ++y) {
          for (int x = cx - 20; x <= cx + 20 && why.empty(); ++x) {
            const unsigned char* p = px.at(x, y);
            if (p[0] != want.r || p[1] != want.g || p[2] != want.b) {
              why = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                    std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
            }
          }
        }
      }
      if (why.empty()) return static_cast<int>(set);
    }
    return -1;
  }

  support::Harness harness_;
  support::Screen& screen_ = harness_.screen;
  support::Program program_;
  std::string next_;                   // the next picture's bytes, for a change to write
  std::string nextName_ = "next.ppm";  // and its file
};

// ------------------------------------------------------------ changing files

// What happens to the file, and when: right as the program has it open
// (still checking it), once its loader starts, and a little later (while
// it reads, decodes, or has done both). A change may put the bytes of
// the next picture, the other quarters, into the file or in its place.
struct ChangeCase {
  const char* name;
  std::function<std::string(Load&, const std::string& file)> change;  // "" or why not
  bool atOpen;  // else once the private folder is there
  int laterMs;
  bool mayBeRefused;      // "changed while it was read"; else the picture checked is shown
  bool mayBeUndecodable;  // or a decoder's reason, when the check saw it cut
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// The file that changes: a PPM (read by libvips) or a PNG (by libspng).
struct FileKind {
  const char* prefix;  // of the cases' names
  const char* extension;
  const char* format;  // as messages name it
  std::string (*write)(const Quarters&, const std::string& name, std::string& error);
};

void PrintTo(const FileKind& k, std::ostream* os) { *os << k.format; }

class Changing : public Load,
                 public testing::WithParamInterface<std::tuple<FileKind, ChangeCase>> {};

TEST_P(Changing, ShowsThePictureCheckedOrRefusesIt) {
  const FileKind& kind = std::get<0>(GetParam());
  const ChangeCase& c = std::get<1>(GetParam());
  const std::string big = std::string("big") + kind.extension;
  nextName_ = std::string("next") + kind.extension;
  std::string error;
  const std::string before =
      kind.write(kBefore, std::string("load-before") + kind.extension, error);
  ASSERT_NE(before, "") << error;
  const std::string after = kind.write(kAfter, std::string("load-after") + kind.extension, error);
  ASSERT_NE(after, "") << error;
  fs::copy_file(before, path(big));
  fs::copy_file(after, path(nextName_));
  next_ = support::readBytes(after);
  ASSERT_NO_FATAL_FAILURE(start(big));
  if (c.atOpen) {
    ASSERT_TRUE(support::eventually(
        [&] { return support::hasOpen(program_.pid(), path(big)) || !program_.running(); },
        kStartup, Ms(1)));
  } else {
    ASSERT_TRUE(folderMade()) << "the load was over first: " << program_.errText();
  }
  // Not a wait for an outcome: the change lands this far into the load.
  std::this_thread::sleep_for(Ms(c.laterMs));
  ASSERT_EQ(c.change(*this, path(big)), "");

  if (!windowShown()) {
    int status = 0;
    ASSERT_TRUE(program_.waitExit(status, kDeadline));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(program_.outText(), "");
    const std::string err = program_.errText();
    const std::string changed = kMe + "\"" + big + "\" changed while it was read\n";
    const std::string undecodable =
        kMe + "\"" + big + "\" is a " + kind.format + " picture that cannot be decoded: ";
    support::expectChangedOrUndecodable(err, changed, undecodable, c.mayBeRefused,
                                        c.mayBeUndecodable);
    return;
  }
  ASSERT_TRUE(program_.waitOut(
      [](const std::vector<support::Line>& l) {
        return !l.empty() && l.front().text.rfind("zoom ", 0) == 0;
      },
      kStartup))
      << program_.outText() << program_.errText();
  // The picture as it was checked, whole: never a part of the change.
  std::string why;
  int shown = -1;
  support::eventually(
      [&] {
        shown = shownQuarters({kBefore, kAfter}, why);
        return shown >= 0;
      },
      kDeadline, Ms(50));
  EXPECT_EQ(shown, 0) << why;
  EXPECT_EQ(program_.errText(), "");
}

std::string cut(const std::string& file, off_t size) {
  return truncate(file.c_str(), size) == 0 ? "" : "cannot truncate " + file;
}

std::string grow(Load&, const std::string& file) {
  std::ofstream f(file, std::ios::binary | std::ios::app);
  f << std::string(1 << 20, '\x55');
  return f.good() ? "" : "cannot grow " + file;
}

// The next picture's bytes written over the file's, in place.
std::string rewrite(Load& t, const std::string& file) {
  const std::string& bytes = t.next_;
  const int fd = open(file.c_str(), O_WRONLY);
  const bool ok =
      fd >= 0 && pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) close(fd);
  return ok ? "" : "cannot rewrite " + file;
}

// The next picture put in its place, under its name.
std::string replace(Load& t, const std::string& file) {
  return std::rename(t.path(t.nextName_).c_str(), file.c_str()) == 0 ? "" : "cannot rename";
}

ChangeCase cutTo(const char* name, off_t size, bool atOpen, int laterMs) {
  return {name,   [size](Load&, const std::string& f) { return cut(f, size); },
          atOpen, laterMs,
          true,   atOpen};
}

INSTANTIATE_TEST_SUITE_P(
    Files, Changing,
    testing::Combine(
        testing::Values(FileKind{"", ".ppm", "PNM", quarteredPpm},
                        FileKind{"Png", ".png", "PNG", quarteredPng}),
        testing::Values(cutTo("CutShortAsItIsChecked", 1000000, true, 0),
                        cutTo("CutShortAsTheLoaderStarts", 1000000, false, 0),
                        cutTo("CutShortSoonAfter", 1000000, false, 10),
                        cutTo("CutShortLater", 1000000, false, 30),
                        cutTo("CutShortNearTheEnd", 1000000, false, 80),
                        cutTo("Emptied", 0, false, 10),
                        ChangeCase{"Grown", grow, false, 10, true, false},
                        ChangeCase{"GrownLater", grow, false, 40, true, false},
                        ChangeCase{"Rewritten", rewrite, false, 0, true, false},
                        ChangeCase{"RewrittenLater", rewrite, false, 30, true, false},
                        ChangeCase{"RewrittenNearTheEnd", rewrite, false, 80, true, false},
                        // The open file is the old one, whole: always shown.
                        ChangeCase{"Replaced", replace, false, 0, false, false},
                        ChangeCase{"ReplacedLater", replace, false, 30, false, false})),
    [](const testing::TestParamInfo<std::tuple<FileKind, ChangeCase>>& info) {
      return std::string(std::get<0>(info.param).prefix) + std::get<1>(info.param).name;
    });

// ------------------------------------------------------------ signals

class Signals : public Load, public testing::WithParamInterface<int> {};

// Signalled while it loads, the program ends by that signal (status
// 128 + n in a shell), before any window, its private folder gone.
TEST_P(Signals, DuringTheLoadEndTheProgramAndRemoveTheFolder) {
  ASSERT_NO_FATAL_FAILURE(startSlow());
  ASSERT_TRUE(folderMade()) << "the program ended first: " << program_.errText();
  kill(program_.pid(), GetParam());
  int status = 0;
  ASSERT_TRUE(program_.waitExit(status, kDeadline)) << "the program went on";
  ASSERT_TRUE(WIFSIGNALED(status))
      << "exited with " << WEXITSTATUS(status) << ": " << program_.errText();
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_EQ(program_.outText(), "");
  EXPECT_EQ(program_.errText(), "");
  EXPECT_EQ(shownName(), "");
}

INSTANTIATE_TEST_SUITE_P(Each, Signals,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ),
                         support::signalName);

// Signals the program was started with ignored (nohup, a background job)
// stay ignored through the load and after it: sent during the load, they
// do nothing, and the window comes.
TEST_F(Load, SignalsIgnoredAtTheStartStayIgnored) {
  const std::vector<int> all = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
  std::string error;
  const std::string before = quarteredPpm(kBefore, "load-before.ppm", error);
  ASSERT_NE(before, "") << error;
  fs::create_symlink(before, path("big.ppm"));
  support::Spawn how;
  how.ignored = all;
  ASSERT_NO_FATAL_FAILURE(start("big.ppm", how));
  ASSERT_TRUE(folderMade()) << "the program ended first: " << program_.errText();
  for (const int sig : all) kill(program_.pid(), sig);
  ASSERT_TRUE(windowShown()) << program_.errText();
  ASSERT_TRUE(program_.waitOutCount(1, kStartup)) << program_.errText();
  EXPECT_TRUE(program_.running());
  EXPECT_EQ(program_.errText(), "");
  for (const int sig : all) EXPECT_TRUE(inMask(program_.pid(), "SigIgn", sig)) << sig;
  // SIGTERM is ignored: the fixture's stop ends it with SIGKILL.
  program_.stop(Ms(0));
}

// ------------------------------------------------------------ reducing

// A thread of a process: its name and its nice value.
struct Task {
  std::string name;
  int nice = 0;
};

// Every thread of process `pid` now, by thread id (none once it has
// ended).
std::map<pid_t, Task> tasks(pid_t pid) {
  std::map<pid_t, Task> out;
  std::error_code ec;
  for (fs::directory_iterator t("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && t != end;
       t.increment(ec)) {
    std::ifstream file(t->path() / "stat");
    std::string stat;
    if (!std::getline(file, stat)) continue;  // ended meanwhile
    // "tid (name) state …": the nice value is field 19 of proc(5).
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    int n = 2;
    while (n < 19 && fields >> field) ++n;
    if (n < 19) continue;
    out[std::stoi(t->path().filename().string())] = {stat.substr(open + 1, close - open - 1),
                                                     std::stoi(field)};
  }
  return out;
}

// The reductions, built after the load while the window opens, run in
// threads that yield to every other (nice 19), so that the window's
// thread and its frames go first.
TEST_F(Load, TheReductionsRunNiced) {
  ASSERT_NO_FATAL_FAILURE(startSlow());
  const pid_t pid = program_.pid();
  // The program's own threads bear its main thread's name (libvips's,
  // llvmpipe's and Mesa's name theirs): each of them seen niced, with
  // its nice value. Fitted into the screen at a zoom of 1/4 or less, the
  // first frame waits for the reductions: they are over by its line.
  std::map<pid_t, int> niced;
  ASSERT_TRUE(support::eventually(
      [&] {
        const bool drawn = !program_.out().empty();
        const std::map<pid_t, Task> now = tasks(pid);
        const auto main = now.find(pid);
        if (main == now.end()) return true;
        for (const auto& [tid, task] : now) {
          if (task.name == main->second.name && task.nice != 0) niced[tid] = task.nice;
        }
        return drawn;
      },
      kStartup, Ms(1)))
      << "no first frame: " << program_.errText();
  ASSERT_FALSE(program_.out().empty()) << "the program ended: " << program_.errText();
  double zoom = 0;
  const std::string first = program_.out()[0].text;
  ASSERT_EQ(std::sscanf(first.c_str(), "zoom %lf", &zoom), 1) << first;
  ASSERT_LE(zoom, 0.25) << "a first frame that needs no reductions";
  // Mesa's disk cache thread nices itself before it takes its name: a
  // thread named otherwise by now is not the program's.
  const std::map<pid_t, Task> after = tasks(pid);
  ASSERT_EQ(after.count(pid), 1u) << "the program ended: " << program_.errText();
  for (auto t = niced.begin(); t != niced.end();) {
    const auto now = after.find(t->first);
    const bool renamed = now != after.end() && now->second.name != after.at(pid).name;
    t = renamed ? niced.erase(t) : std::next(t);
  }
  EXPECT_FALSE(niced.empty()) << "no thread of the program's ran niced";
  for (const auto& [tid, nice] : niced) EXPECT_EQ(nice, 19) << "thread " << tid;
  EXPECT_EQ(program_.errText(), "");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (VIPS_INIT(argv[0]) != 0) return 1;
  vips_cache_set_max(0);
  return RUN_ALL_TESTS();
}
