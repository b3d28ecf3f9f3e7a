// Runs a program under test as a child process and talks to its window
// through the test's own X server: trace lines from its pipes, pixels
// through XGetImage, pointer and key input through XTest.

#ifndef FADEWELL_TESTS_SUPPORT_PROGRAM_H
#define FADEWELL_TESTS_SUPPORT_PROGRAM_H

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/rect.h"
#include "tests/support/wait.h"
#include "tests/support/xserver.h"
#include "tools/xwin.h"

namespace support {

struct Line {
  std::string text;
  Clock::time_point at;  // when the test read it
};

// How a child starts beyond its arguments, directory and environment.
struct Spawn {
  uid_t uid = 0;  // with `gid`, the user it runs as; 0 keeps the test's own
  gid_t gid = 0;
  std::vector<int> ignored;  // signals it starts with ignored, as under nohup
};

// The viewer as a child process. Both output pipes are drained by a thread
// from the start, so a chatty program never blocks on a full pipe.
class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() { stop(); }

  // Starts `bin` in `dir` with stdin from /dev/null. False if it could not
  // be started at all.
  bool start(const std::string& bin, const std::string& dir) { return start({bin}, dir, {}); }

  // Starts `args` (the program and its arguments) the same way, with `env`
  // ("NAME=value") added to the environment and default signal handling
  // but for `how.ignored`; a program name without a slash is looked up on
  // PATH.
  bool start(const std::vector<std::string>& args, const std::string& dir,
             const std::vector<std::string>& env, const Spawn& how = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The environment is made before the fork: the child of a threaded
    // process may not allocate.
    std::vector<std::string> vars = env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var = *e;
      const std::string name = var.substr(0, var.find('=') + 1);
      if (std::none_of(env.begin(), env.end(), [&](const std::string& v) {
            return v.compare(0, name.size(), name) == 0;
          })) {
        vars.push_back(var);
      }
    }
    std::vector<char*> envp;
    for (const std::string& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0) return false;
    if (pipe(err) != 0) {
      close(out[0]);
      close(out[1]);
      return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
      for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
      return false;
    }
    if (pid == 0) {
      if (how.uid != 0 &&
          (setgroups(0, nullptr) != 0 || setgid(how.gid) != 0 || setuid(how.uid) != 0)) {
        _exit(127);
      }
      // A test binary that crashes or is killed takes its program with it
      // (set after the user changes, which clears it).
      if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
      const int in = open("/dev/null", O_RDONLY);
      if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
          chdir(dir.c_str()) != 0) {
        _exit(127);
      }
      close(out[0]);
      close(err[0]);
      environ = envp.data();
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
      for (int sig : how.ignored) signal(sig, SIG_IGN);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    pid_ = pid;
    reader_ = std::thread([this, o = out[0], e = err[0]] { drain(o, e); });
    return true;
  }

  pid_t pid() const { return pid_; }

  bool running() {
    if (pid_ <= 0 || exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
      return false;
    }
    return true;
  }

  // Waits for the process to end on its own; its wait status in `status`.
  bool waitExit(int& status, Ms timeout) {
    if (!eventually([this] { return !running(); }, timeout, Ms(10)) || !exited_) return false;
    status = status_;
    joinReader();
    return true;
  }

  // Ends the program: SIGTERM, and SIGKILL if it is still there after
  // `grace`.
  void stop(Ms grace = Ms(10000)) {
    if (pid_ > 0 && running()) {
      kill(pid_, SIGTERM);
      int status = 0;
      if (!waitExit(status, grace)) {
        kill(pid_, SIGKILL);
        if (waitpid(pid_, &status, 0) == pid_) {
          exited_ = true;
          status_ = status;
        }
      }
    }
    joinReader();
  }

  std::vector<Line> out() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_;
  }
  std::vector<Line> err() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return err_;
  }
  // Everything written so far, partial last lines included.
  std::string outText() const { return join(out(), outTail()); }
  std::string errText() const { return join(err(), errTail()); }

  // Waits until `done(lines)` holds for the standard output lines read so far.
  bool waitOut(const std::function<bool(const std::vector<Line>&)>& done, Ms timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(out_) || closed_; }) && done(out_);
  }
  bool waitOutCount(size_t n, Ms timeout) const {
    return waitOut([n](const std::vector<Line>& l) { return l.size() >= n; }, timeout);
  }
  // Whether the standard output has closed: no line is to come.
  bool outClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }

 private:
  static std::string join(const std::vector<Line>& lines, const std::string& tail) {
    std::string all;
    for (const Line& l : lines) all += l.text + "\n";
    return all + tail;
  }
  std::string outTail() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outPartial_;
  }
  std::string errTail() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errPartial_;
  }

  void drain(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
      if (poll(fds, 2, 100) < 0) break;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open;
          continue;
        }
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        std::string& partial = i == 0 ? outPartial_ : errPartial_;
        std::vector<Line>& lines = i == 0 ? out_ : err_;
        partial.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = partial.find('\n')) != std::string::npos) {
          lines.push_back({partial.substr(0, nl), now});
          partial.erase(0, nl + 1);
        }
      }
      changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  void joinReader() {
    if (reader_.joinable()) reader_.join();
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::thread reader_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Line> out_, err_;
  std::string outPartial_, errPartial_;
  bool closed_ = false;
};

// The text of every line `program` traced from `from` on.
inline std::vector<std::string> since(const Program& program, size_t from) {
  std::vector<std::string> out;
  const auto all = program.out();
  for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].text);
  return out;
}

// What a judge of the lines traced so far says: kWaiting while what it
// awaits may still come, kCame once it has, or why the lines contradict it.
inline const std::string kWaiting = "";
inline const std::string kCame = "came";

// Quoted, for a message.
inline std::string quoted(const std::string& line) { return "\"" + line + "\""; }

// Waits until `judge` of `program`'s lines from `from` on says that what it
// awaits (`awaited`, for the message) has come. "" then; else why not: at
// once when a line contradicts it or the program has ended before it,
// else after `timeout`. Every message ends with the lines that came.
inline std::string awaitOut(
    const Program& program, size_t from,
    const std::function<std::string(const std::vector<std::string>&)>& judge,
    const std::string& awaited, Ms timeout = kDeadline) {
  std::string verdict = kWaiting;
  program.waitOut(
      [&](const std::vector<Line>& lines) {
        std::vector<std::string> got;
        for (size_t i = from; i < lines.size(); ++i) got.push_back(lines[i].text);
        verdict = judge(got);
        return verdict != kWaiting;
      },
      timeout);
  if (verdict == kCame) return "";
  std::string why = verdict;
  if (why == kWaiting) {
    why = program.outClosed()
              ? "the program ended before " + awaited
              : "no " + awaited + " within " + std::to_string(timeout.count()) + " ms";
  }
  std::string came;
  for (const std::string& l : since(program, from)) came += "\n  " + l;
  return why + "; the lines since:" + (came.empty() ? " none" : came);
}

// Waits until the lines from `from` on begin with `want`, exactly: fails at
// once at the first line that differs from the one expected in its place.
inline std::string awaitLines(const Program& program, size_t from,
                              const std::vector<std::string>& want, Ms timeout = kDeadline) {
  const auto judge = [&](const std::vector<std::string>& got) -> std::string {
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
      if (got[i] != want[i]) {
        return "line " + std::to_string(i + 1) + ": expected " + quoted(want[i]) + ", got " +
               quoted(got[i]);
      }
    }
    return got.size() >= want.size() ? kCame : kWaiting;
  };
  return awaitOut(program, from, judge, want.empty() ? std::string("no line") : quoted(want.back()),
                  timeout);
}

// Waits for `text` among the first `within` lines from `from` on, where
// other lines may come before it; fails at once when the program ends
// first, or when `within` lines have come without it.
inline std::string awaitLine(const Program& program, size_t from, const std::string& text,
                             size_t within = SIZE_MAX, Ms timeout = kDeadline) {
  const auto judge = [&](const std::vector<std::string>& got) -> std::string {
    const auto end = got.begin() + static_cast<long>(std::min(within, got.size()));
    if (std::find(got.begin(), end, text) != end) return kCame;
    if (got.size() >= within) {
      return "none of the first " + std::to_string(within) + " lines is " + quoted(text);
    }
    return kWaiting;
  };
  return awaitOut(program, from, judge, quoted(text), timeout);
}

// Depth-first search below `root` for a window whose _NET_WM_NAME (UTF-8)
// is `name`, for a program whose WM_NAME holds its title in Latin-1.
inline Window findByNetName(Display* dpy, Window root, const char* name) {
  xwin::ErrorTrap trap(dpy);
  const Atom net = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const std::function<Window(Window)> search = [&](Window w) -> Window {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, net, 0, 4096, False, utf8, &type, &format, &n, &after, &data) ==
            Success &&
        data != nullptr) {
      const bool match = std::string(reinterpret_cast<char*>(data), n) == name;
      XFree(data);
      if (match) return w;
    }
    std::vector<Window> kids;
    if (!xwin::children(dpy, w, kids)) return 0;
    for (Window kid : kids) {
      const Window found = search(kid);
      if (found != 0) return found;
    }
    return 0;
  };
  return search(root);
}

// One connection to the X server, pointed at the program's top window.
class Screen {
 public:
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen() { close(); }

  // Closes the connection; before its server stops, or Xlib would end the
  // process.
  void close() {
    if (dpy_ == nullptr) return;
    XCloseDisplay(dpy_);
    XSetErrorHandler(oldHandler_);
    dpy_ = nullptr;
    win_ = 0;
  }

  bool open() {
    // Errors that come in outside a trap (of requests sent unflushed) are
    // counted too, never fatal.
    oldHandler_ = XSetErrorHandler(xwin::countError);
    dpy_ = XOpenDisplay(nullptr);
    return dpy_ != nullptr && XTestQueryExtension(dpy_, &dummy_, &dummy_, &dummy_, &dummy_);
  }
  Display* display() const { return dpy_; }
  Window window() const { return win_; }
  Window root() const { return DefaultRootWindow(dpy_); }

  // The window whose WM_NAME, or else whose _NET_WM_NAME, is `name`.
  Window lookup(const char* name) {
    const Window w = xwin::findByName(dpy_, root(), name);
    return w != 0 ? w : findByNetName(dpy_, root(), name);
  }

  bool find(const char* name, Ms timeout) {
    return eventually([&] { return (win_ = lookup(name)) != 0; }, timeout);
  }

  // Waits until no window of that name is left (a closed client's windows go
  // away only when the server has noticed it).
  bool gone(const char* name, Ms timeout) {
    return eventually([&] { return lookup(name) == 0; }, timeout);
  }

  bool grab(xwin::Pixels& px) { return xwin::capture(dpy_, win_, px); }

  // The methods below fail, rather than end the process, when the window has
  // gone (see xwin::ErrorTrap).
  bool size(int& width, int& height) {
    xwin::ErrorTrap trap(dpy_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, win_, &a) || !trap.ok()) return false;
    width = a.width;
    height = a.height;
    return true;
  }

  // Geometry of the top window's only child, the slider's subwindow.
  bool child(XWindowAttributes& a) {
    xwin::ErrorTrap trap(dpy_);
    std::vector<Window> kids;
    if (!xwin::children(dpy_, win_, kids) || kids.size() != 1) return false;
    return XGetWindowAttributes(dpy_, kids[0], &a) && trap.ok();
  }

  // Pointer moves to (x, y) in the top window's coordinates.
  bool move(int x, int y, bool flush = true) {
    xwin::ErrorTrap trap(dpy_);
    int rx = 0, ry = 0;
    Window kid = 0;
    if (!XTranslateCoordinates(dpy_, win_, root(), x, y, &rx, &ry, &kid)) return false;
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, 0);
    if (flush) XSync(dpy_, False);
    return true;
  }
  // Pointer to a corner of the screen, away from the window.
  void park() {
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), 0, 0, 0);
    XSync(dpy_, False);
  }
  void button(bool down, bool flush = true) {
    XTestFakeButtonEvent(dpy_, 1, down ? True : False, 0);
    if (flush) XSync(dpy_, False);
  }
  // Presses and releases the key of `sym`; false if no key has it.
  bool tapKey(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code == 0) return false;
    XTestFakeKeyEvent(dpy_, code, True, 0);
    XTestFakeKeyEvent(dpy_, code, False, 0);
    XSync(dpy_, False);
    return true;
  }
  // Types the character of `sym`: as tapKey, with Shift held where `sym`
  // is its key's second symbol (XK_plus on the key of equal, which tapKey
  // alone types as '=').
  bool typeKey(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code == 0) return false;
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(dpy_, code, 1, &perCode);
    const bool shifted = syms != nullptr && perCode > 1 && syms[0] != sym && syms[1] == sym;
    if (syms != nullptr) XFree(syms);
    if (!shifted) return tapKey(sym);
    const KeyCode shift = XKeysymToKeycode(dpy_, XK_Shift_L);
    if (shift == 0) return false;
    XTestFakeKeyEvent(dpy_, shift, True, 0);
    XTestFakeKeyEvent(dpy_, code, True, 0);
    XTestFakeKeyEvent(dpy_, code, False, 0);
    XTestFakeKeyEvent(dpy_, shift, False, 0);
    XSync(dpy_, False);
    return true;
  }
  // Without `flush`, an error from a window that has gone shows at a later
  // sync().
  bool resize(int width, int height, bool flush = true) {
    XResizeWindow(dpy_, win_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    return !flush || sync();
  }
  // False if an X error came in meanwhile (open() made them countable).
  bool sync() {
    const int before = xwin::errorCount();
    XSync(dpy_, False);
    return xwin::errorCount() == before;
  }

 private:
  Display* dpy_ = nullptr;
  XErrorHandler oldHandler_ = nullptr;
  Window win_ = 0;
  int dummy_ = 0;
};

// ------------------------------------------------ shared by process tests

// The geometry of every child of the screen's window, sorted.
inline bool children(Screen& screen, std::vector<Rect>& out) {
  xwin::ErrorTrap trap(screen.display());
  std::vector<Window> kids;
  out.clear();
  if (!xwin::children(screen.display(), screen.window(), kids)) return false;
  for (Window kid : kids) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(screen.display(), kid, &a)) return false;
    out.push_back({a.x, a.y, a.width, a.height});
  }
  std::sort(out.begin(), out.end());
  return trap.ok();
}

// What every process test sets up: an X server of its own with the test's
// connection to it (the pointer parked in a corner), the program under test
// as an environment variable names it, and a private folder.
class Harness {
 public:
  Harness() = default;
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
  ~Harness() { tearDown(); }

  // "" once all is there, else why not. `variable` may be null, for a test
  // that finds its programs itself.
  std::string setUp(const char* variable = "FADEWELL_BIN",
                    const std::string& screenSize = kScreen) {
    if (variable != nullptr) {
      const char* b = std::getenv(variable);
      if (b == nullptr || *b == '\0') return std::string(variable) + " must name the program";
      bin = b;
    }
    std::string why = server.start(screenSize);
    if (!why.empty()) return why;
    if (!screen.open()) return "cannot open display " + server.display() + " with XTest";
    screen.park();
    char tmpl[] = "/tmp/fadewell-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return "cannot make a private folder in /tmp";
    dir = tmpl;
    return "";
  }

  // Closes the connection, stops the server and removes the folder. The
  // test stops its programs first.
  void tearDown() {
    screen.close();
    server.stop();
    if (!dir.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
      dir.clear();
    }
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  XServer server;
  Screen screen;  // after the server: closed before it stops
  std::string bin, dir;
};

// Starts `bin` and waits for its window `title`. "" when the window is
// there, else why not.
inline std::string launch(Program& program, Screen& screen, const std::string& bin,
                          const char* title, Ms timeout = kStartup) {
  if (!program.start(bin, ".")) return "cannot start " + bin;
  if (!screen.find(title, timeout)) {
    return std::string("no window named ") + title + "; output so far:\n" + program.outText() +
           program.errText();
  }
  return "";
}

// The same for `args` (the program and its arguments) started in `dir`
// with `env` ("NAME=value") added to its environment.
inline std::string launch(Program& program, Screen& screen, const std::vector<std::string>& args,
                          const std::string& dir, const std::vector<std::string>& env,
                          const char* title, Ms timeout = kStartup) {
  if (args.empty() || !program.start(args, dir, env)) {
    return "cannot start " + (args.empty() ? std::string("nothing") : args[0]);
  }
  if (!screen.find(title, timeout)) {
    return std::string("no window named ") + title + "; output so far:\n" + program.outText() +
           program.errText();
  }
  return "";
}

// What a process test's teardown checks: the program stopped, its window
// `title` gone with it (unless "", or the connection never opened), and
// nothing of the program's left in `tmp`, the folder it had as TMPDIR
// (unless "").
inline void expectCleanEnd(Program& program, Screen& screen, const std::string& title,
                           const std::string& tmp = "") {
  program.stop();
  if (!title.empty() && screen.display() != nullptr) {
    screen.park();
    EXPECT_TRUE(screen.gone(title.c_str(), kDeadline)) << "the window outlived its process";
  }
  if (!tmp.empty()) {
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "files left in TMPDIR";
  }
}

// Waits for the program to end on its own: with status 0, having written
// nothing on either output.
inline void expectQuietExit(Program& program) {
  int status = -1;
  ASSERT_TRUE(program.waitExit(status, kDeadline)) << "still running";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n"
                                 << program.errText();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(program.outText(), "");
  EXPECT_EQ(program.errText(), "");
}

// A signal's name for a test's: SIGINT as "Sigint".
inline std::string signalName(const testing::TestParamInfo<int>& info) {
  std::string name = "Sig";
  for (const char* c = sigabbrev_np(info.param); c != nullptr && *c != '\0'; ++c)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return name;
}

// Whether process `pid` has the file `path` open now (one of its
// descriptors in /proc leads to it).
inline bool hasOpen(pid_t pid, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path wanted = fs::weakly_canonical(path, ec);
  if (ec) return false;
  for (fs::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && fd != end;
       fd.increment(ec)) {
    std::error_code gone;
    if (fs::read_symlink(fd->path(), gone) == wanted) return true;
  }
  return false;
}

}  // namespace support

#endif  // FADEWELL_TESTS_SUPPORT_PROGRAM_H
