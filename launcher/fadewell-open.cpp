// fadewell-open FIRST SECOND [GLUT-OPTION ...]: shows a cross-fade of two
// pictures of the user's own. Each is fitted into the raw 256 × 256 format
// in a private temporary directory, where fadewell then runs with the
// options.
//
// The arguments, the files and the display are checked here, which needs
// no libvips, so a refused one costs no start of it; the pictures are then
// converted in a child process, so a signal ends a long conversion at once
// (the child is killed) and the directory still goes.
// The launcher itself only waits: for the signals it was not started
// ignoring, for its children, and for fadewell's standard error, which it
// passes on (saying in its own words why fadewell could not start).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "loader/picture.h"
#include "loader/private_dir.h"
#include "process/display.h"
#include "process/ending_signals.h"
#include "process/glut_options.h"
#include "process/program.h"

#include <vips/vips.h>

namespace {

constexpr const char* kMe = "fadewell-open";
constexpr int kSide = 256;

void usage(FILE* to) { std::fprintf(to, "usage: %s FIRST SECOND [GLUT-OPTION ...]\n", kMe); }

std::string notAnOption(const char* arg) {
  return quotedName(arg) + " is not an option (" + kMe + " --help lists them)";
}

// Refuses (fail()s on) an argument that is no option of this program nor
// of GLUT: in the pictures' places a name that starts with '-' and names
// no file, after them anything but GLUT's options. The display fadewell
// will open: the last -display's value, as GLUT takes it ("" for none).
std::string checkArguments(int argc, char** argv) {
  for (int i = 1; i < std::min(argc, 3); ++i) {
    const char* arg = argv[i];
    struct stat st {};
    const bool own = std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0;
    if (arg[0] == '-' && arg[1] != '\0' && !own && lstat(arg, &st) != 0) fail(notAnOption(arg));
  }
  if (argc < 3) {
    usage(stderr);
    std::exit(1);
  }
  std::string display;
  for (int i = 3; i < argc; ++i) {
    // GLUT's options, which fadewell takes after the two pictures.
    const GlutOption* option = glutOption(argv[i]);
    if (option == nullptr) fail(notAnOption(argv[i]));
    if (!option->value) continue;
    if (i + 1 == argc) {
      fail(quotedName(argv[i]) + " takes a value (" + kMe + " --help lists the options)");
    }
    ++i;
    if (std::strcmp(option->name, "-display") == 0) display = argv[i];
  }
  return display;
}

// The picture fitted into the square, centred on white, bottom row first.
bool fitted(const Picture& p, std::vector<unsigned char>& raw, std::string& error) {
  const double scale =
      std::min(static_cast<double>(kSide) / p.width, static_cast<double>(kSide) / p.height);
  const int w = std::clamp(static_cast<int>(std::lround(p.width * scale)), 1, kSide);
  const int h = std::clamp(static_cast<int>(std::lround(p.height * scale)), 1, kSide);
  std::vector<unsigned char> scaled;
  const unsigned char* rgb = p.rgb.data();
  if (w != p.width || h != p.height) {
    VipsImage* in = vips_image_new_from_memory(p.rgb.data(), p.rgb.size(), p.width, p.height, 3,
                                               VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    const bool ok =
        in != nullptr && vips_resize(in, &out, static_cast<double>(w) / p.width, "vscale",
                                     static_cast<double>(h) / p.height, nullptr) == 0;
    if (in != nullptr) g_object_unref(in);
    size_t size = 0;
    void* data = ok ? vips_image_write_to_memory(out, &size) : nullptr;
    const int gotW = ok ? vips_image_get_width(out) : 0, gotH = ok ? vips_image_get_height(out) : 0;
    if (out != nullptr) g_object_unref(out);
    if (data == nullptr || gotW != w || gotH != h || size != static_cast<size_t>(w) * h * 3) {
      g_free(data);
      error = std::string("cannot fit a picture into ") + std::to_string(kSide) + " × " +
              std::to_string(kSide) + ": " + vips_error_buffer();
      vips_error_clear();
      if (!error.empty() && error.back() == '\n') error.pop_back();
      return false;
    }
    scaled.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    g_free(data);
    rgb = scaled.data();
  }
  raw.assign(static_cast<size_t>(kSide) * kSide * 3, 255);
  const int x0 = (kSide - w) / 2, y0 = (kSide - h) / 2;
  for (int y = 0; y < h; ++y) {
    std::copy_n(rgb + static_cast<size_t>(y) * w * 3, static_cast<size_t>(w) * 3,
                &raw[(static_cast<size_t>(kSide - 1 - (y0 + y)) * kSide + x0) * 3]);
  }
  return true;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wbx");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The child's work: both checked pictures decoded, fitted and written into
// `dir`.
[[noreturn]] void convert(const std::string& dir, const PictureFile (&files)[2]) {
  std::string error;
  if (!pictureLoaderStart(dir, error)) fail(error);
  for (int n = 0; n < 2; ++n) {
    Picture picture;
    std::vector<unsigned char> raw;
    if (!decodePicture(files[n], picture, error) || !fitted(picture, raw, error)) fail(error);
    const std::string out = dir + "/image" + std::to_string(n + 1) + ".raw";
    if (!writeFile(out, raw)) fail("cannot write " + out + ": " + std::strerror(errno));
  }
  pictureLoaderStop();
  std::exit(0);
}

// fadewell beside this program (its resolved path, so a symlink to the
// launcher finds it too), else the first on PATH; empty if none.
std::string findViewer(std::string& beside) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  beside = ec ? std::string("fadewell") : (self.parent_path() / "fadewell").string();
  if (!ec && access(beside.c_str(), X_OK) == 0) return beside;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/fadewell";
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return "";
}

// Writes all of `text` to standard error, as far as it goes.
void putError(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = write(2, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// fadewell's standard error, passed on line by line; but freeglut's own
// "freeglut (PROGRAM): REASON", when it is the last fadewell says before
// it fails, is told in the launcher's words, without the path.
class ErrorRelay {
 public:
  void open(int fd) { fd_ = fd; }
  int fd() const { return fd_; }

  // Takes what the pipe holds; at its end, closes it.
  void take() {
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    partial_.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
      line(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
  }

  // fadewell has ended, `failed` with a status other than 0: the rest
  // passed on, a freeglut line last as why it failed.
  void finish(bool failed) {
    while (fd_ >= 0) take();
    if (!partial_.empty()) line(partial_);
    if (held_.empty()) return;
    if (!failed) {
      putError(held_ + "\n");
      return;
    }
    const size_t end = held_.find("): ");
    putError(std::string(kMe) + ": fadewell could not start: " +
             (end == std::string::npos ? held_ : held_.substr(end + 3)) + "\n");
  }

 private:
  // A freeglut line waits for what comes next: a warning is followed by
  // more, an error by fadewell's end.
  void line(const std::string& text) {
    if (!held_.empty()) putError(held_ + "\n");
    held_.clear();
    if (text.rfind("freeglut (", 0) == 0) {
      held_ = text;
    } else {
      putError(text + "\n");
    }
  }

  int fd_ = -1;
  std::string partial_, held_;
};

// Answers --help and --version, alone on the line; false for anything else.
bool answeredOwnOption(int argc, char** argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    usage(stdout);
    std::printf(
        "       %s --help | --version\n"
        "\nShows a cross-fade of two pictures in Fadewell.\n"
        "It reads %s.\n"
        "Each picture is turned upright by its orientation tag, put on white where it\n"
        "is transparent and fitted into %d × %d on white. The exit status is fadewell's.\n"
        "\nOptions:\n"
        "  --help              this text\n"
        "  --version           the version\n"
        "After the two pictures, GLUT's options, which go to fadewell:\n"
        "  -display DISPLAY    the X display (else the DISPLAY variable's)\n"
        "  -geometry WxH+X+Y   the window's size and place\n"
        "  -iconic, -direct, -indirect, -gldebug, -sync\n",
        kMe, pictureFormats().c_str(), kSide, kSide);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (Fadewell) %s\n", kMe, FADEWELL_VERSION);
    return true;
  }
  return false;
}

// The fadewell to run; fail()s when there is none.
std::string viewerToRun() {
  std::string beside;
  const std::string viewer = findViewer(beside);
  if (viewer.empty()) {
    fail("cannot find fadewell beside " + beside.substr(0, beside.rfind('/')) + "/" + kMe +
         " or on PATH");
  }
  return viewer;
}

// Whatever the files tell without decoding, told before libvips starts or
// anything is forked, the first file's trouble first.
void checkPictures(char** argv, PictureFile (&files)[2]) {
  std::string error;
  for (int n = 0; n < 2; ++n) {
    if (!checkPicture(argv[1 + n], files[n], error)) fail(error);
  }
}

// The ending signals and the children's ends, read from `fd` instead of
// handled; `original` is the mask to give fadewell back.
struct Signals {
  int fd = -1;
  sigset_t original{};
};

// The signals to wait for are those not ignored at the start (nohup, a
// background job): an ignored one stays ignored, for fadewell too. They
// wait from before the directory is made until this process ends.
Signals waitForSignals() {
  Signals s;
  sigset_t waited = endingSignalsNotIgnored();
  sigaddset(&waited, SIGCHLD);
  // An ignored SIGCHLD would reap the children before they could be waited for.
  signal(SIGCHLD, SIG_DFL);
  sigprocmask(SIG_BLOCK, &waited, &s.original);
  s.fd = signalfd(-1, &waited, SFD_CLOEXEC);
  if (s.fd < 0) fail(std::string("cannot wait for signals: ") + std::strerror(errno));
  return s;
}

// Ends the launcher, its directory removed.
[[noreturn]] void finish(int status) {
  removePrivateDir();
  std::exit(status);
}

// Forks the conversion of both pictures into `dir`. The converter keeps
// the signals blocked: only this process takes them, and it ends the
// converter at once.
pid_t startConversion(const std::string& dir, const PictureFile (&files)[2],
                      const Signals& signals) {
  const pid_t converter = fork();
  if (converter < 0) {
    std::fprintf(stderr, "%s: cannot start the conversion: %s\n", kMe, std::strerror(errno));
    finish(1);
  }
  if (converter == 0) {
    // Nothing is left converting should this process be killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(signals.fd);
    convert(dir, files);
  }
  return converter;
}

// The next signal, fadewell's standard error passed on meanwhile (once the
// relay is open).
int nextSignal(const Signals& signals, ErrorRelay& relay) {
  for (;;) {
    pollfd ready[2] = {{signals.fd, POLLIN, 0}, {relay.fd(), POLLIN, 0}};
    if (poll(ready, relay.fd() >= 0 ? 2 : 1, -1) < 0) continue;
    if (relay.fd() >= 0 && ready[1].revents != 0) relay.take();
    signalfd_siginfo info{};
    if ((ready[0].revents & POLLIN) != 0 && read(signals.fd, &info, sizeof info) == sizeof info) {
      return static_cast<int>(info.ssi_signo);
    }
  }
}

// Waits until `child` has ended and returns its wait status; an ending
// signal meanwhile goes to `onSignal`.
template <typename OnSignal>
int awaitEnd(pid_t child, const Signals& signals, ErrorRelay& relay, OnSignal onSignal) {
  for (;;) {
    const int sig = nextSignal(signals, relay);
    if (sig != SIGCHLD) {
      onSignal(sig);
      continue;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
  }
}

// Waits for the converter to finish its work; a signal meanwhile ends it
// and the launcher, a failed conversion the launcher.
void awaitConversion(pid_t converter, const Signals& signals) {
  ErrorRelay none;  // fadewell has not started
  const int status = awaitEnd(converter, signals, none, [&](int sig) {
    kill(converter, SIGKILL);
    waitpid(converter, nullptr, 0);
    finish(128 + sig);
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "%s: the conversion of the pictures failed (signal %d)\n", kMe,
                 WTERMSIG(status));
  }
  finish(1);
}

// Both pictures fitted and written into `dir` by a child process, which
// ends at once when the launcher gets a signal.
void convertPictures(const std::string& dir, PictureFile (&files)[2], const Signals& signals) {
  const pid_t converter = startConversion(dir, files, signals);
  // The converter has its own copies of the descriptors.
  for (PictureFile& file : files) closePicture(file);
  awaitConversion(converter, signals);
}

// Starts `viewer` in `dir` with the GLUT options (argv[3] on), its
// standard error into `relay`.
pid_t startFadewell(const std::string& viewer, const std::string& dir, int argc, char** argv,
                    const Signals& signals, ErrorRelay& relay) {
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "%s: cannot start fadewell: %s\n", kMe, std::strerror(errno));
    finish(1);
  }
  const pid_t shown = fork();
  if (shown < 0) {
    std::fprintf(stderr, "%s: cannot start fadewell: %s\n", kMe, std::strerror(errno));
    finish(1);
  }
  if (shown == 0) {
    // A signal sent meanwhile is pending here and ends the child now.
    sigprocmask(SIG_SETMASK, &signals.original, nullptr);
    if (dup2(errors[1], 2) < 0) _exit(127);
    std::string why;
    if (chdir(dir.c_str()) != 0) {
      const int failed = errno;
      why = "cannot enter " + quotedName(dir) + ": " + std::strerror(failed);
    } else {
      std::vector<char*> args;
      args.push_back(const_cast<char*>(viewer.c_str()));
      for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
      args.push_back(nullptr);
      execv(viewer.c_str(), args.data());
      const int failed = errno;
      why = "cannot run " + quotedName(viewer) + ": " + std::strerror(failed);
    }
    std::fprintf(stderr, "%s: fadewell could not start: %s\n", kMe, why.c_str());
    _exit(127);
  }
  close(errors[1]);
  relay.open(errors[0]);
  return shown;
}

// Waits for fadewell to end, passing on the signals the launcher gets,
// and returns the launcher's exit status: fadewell's, or 128 + the signal
// that ended either.
int awaitFadewell(pid_t shown, const Signals& signals, ErrorRelay& relay) {
  int caught = 0;
  const int status = awaitEnd(shown, signals, relay, [&](int sig) {
    caught = sig;
    kill(shown, sig);
  });
  // freeglut's errors end fadewell with status 1 as it starts; a signal
  // passed on is no failure of fadewell's.
  relay.finish(caught == 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0);
  if (caught != 0) return 128 + caught;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  setProgramName(kMe);
  if (answeredOwnOption(argc, argv)) return 0;
  const std::string display = checkArguments(argc, argv);
  const std::string viewer = viewerToRun();
  PictureFile files[2];
  checkPictures(argv, files);
  // fadewell would find no display only after the conversion: told first.
  checkDisplay(display, DisplayNeeds::kConnection);

  const Signals signals = waitForSignals();
  const std::string dir = makePrivateDir("fadewell-open.");
  convertPictures(dir, files, signals);
  ErrorRelay relay;
  const pid_t shown = startFadewell(viewer, dir, argc, argv, signals, relay);
  finish(awaitFadewell(shown, signals, relay));
}
