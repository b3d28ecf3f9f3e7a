// A private X server for one test: an Xvfb of its own, on a display number
// it picks itself, reachable only through its local socket, and stopped
// with the test. Every test that needs a display starts one, so tests run
// side by side without seeing each other's windows, whatever DISPLAY the
// caller had.

#ifndef FADEWELL_TESTS_SUPPORT_XSERVER_H
#define FADEWELL_TESTS_SUPPORT_XSERVER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/wait.h"

namespace support {

// The screen a test gets unless it needs another.
constexpr const char* kScreen = "1280x1024x24";

class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() { stop(); }

  // Starts Xvfb with `screen` ("WIDTHxHEIGHTxDEPTH") and points DISPLAY at
  // it. "" once it takes clients, else why not.
  std::string start(const std::string& screen = kScreen) {
    stop();
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return "cannot make a pipe for Xvfb";
    // Its messages go to a file in memory, read only if it fails.
    const int log = memfd_create("xvfb-log", MFD_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // The server ends with the test, even one that crashes or is killed
      // at its timeout.
      if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 ||
          dup2(log >= 0 ? log : null, 2) < 0 || dup2(ready[1], 3) < 0) {
        _exit(127);
      }
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    if (pid < 0) {
      close(ready[0]);
      if (log >= 0) close(log);
      return "cannot fork for Xvfb";
    }
    pid_ = pid;
    // Xvfb writes its display number once it listens.
    std::string number;
    const auto until = Clock::now() + Ms(30000) * timeScale();
    bool done = false;
    while (!done && Clock::now() < until) {
      pollfd p{ready[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      const ssize_t n = read(ready[0], buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n && !done; ++i) {
        if (buf[i] == '\n') {
          done = true;
        } else {
          number += buf[i];
        }
      }
    }
    close(ready[0]);
    if (!done || number.empty()) {
      std::string why = "Xvfb did not start";
      if (log >= 0) {
        char text[4096];
        const ssize_t n = pread(log, text, sizeof text - 1, 0);
        if (n > 0) why += "; its output:\n" + std::string(text, static_cast<size_t>(n));
      }
      if (log >= 0) close(log);
      stop();
      return why;
    }
    if (log >= 0) close(log);
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    return "";
  }

  // Ends the server: SIGTERM, so it removes its lock and socket, and
  // SIGKILL if it is still there after a while.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    if (!eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, Ms(10000), Ms(5))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    display_.clear();
  }

  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace support

#endif  // FADEWELL_TESTS_SUPPORT_XSERVER_H
