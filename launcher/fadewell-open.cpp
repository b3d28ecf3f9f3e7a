// fadewell-open FIRST SECOND [ARG ...]: shows a cross-fade of two pictures
// of the user's own. Each is fitted into the raw 256 × 256 format in a
// private temporary directory, where fadewell then runs with the ARGs.
//
// The files are checked here, which needs no libvips, so a refused one
// costs no start of it; the pictures are then converted in a child process,
// so a signal ends a long conversion at once (the child is killed) and the
// directory still goes.
// The launcher itself only waits: for the signals it was not started
// ignoring, and for its children.

#include <signal.h>
#include <sys/prctl.h>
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

#include <vips/vips.h>

namespace {

constexpr const char* kMe = "fadewell-open";
constexpr int kSide = 256;
constexpr int kForwarded[] = {SIGINT, SIGTERM, SIGHUP};

void usage(FILE* to) { std::fprintf(to, "usage: %s FIRST SECOND [FADEWELL-ARG ...]\n", kMe); }

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kMe, message.c_str());
  std::exit(1);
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

std::string privateDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  pattern += "/fadewell-open.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr)
    fail("cannot make a temporary directory in " + pattern.substr(0, pattern.rfind('/')) + ": " +
         std::strerror(errno));
  return name.data();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    usage(stdout);
    std::printf(
        "\nShows a cross-fade of two pictures in Fadewell. Each picture (JPEG, PNG, GIF,\n"
        "WebP, TIFF, HEIF/AVIF where libvips reads it, or PNM) is turned upright by its\n"
        "orientation tag, put on white where it is transparent and fitted into %d × %d\n"
        "on white. Arguments after the two pictures go to fadewell, e.g. -display :1.\n"
        "The exit status is fadewell's.\n",
        kSide, kSide);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (Fadewell) %s\n", kMe, FADEWELL_VERSION);
    return 0;
  }
  if (argc < 3) {
    usage(stderr);
    return 1;
  }

  // The signals to pass on are those not ignored at the start (nohup, a
  // background job): an ignored one stays ignored, for fadewell too.
  sigset_t waited, original;
  sigemptyset(&waited);
  sigaddset(&waited, SIGCHLD);
  for (const int sig : kForwarded) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaddset(&waited, sig);
  }
  // An ignored SIGCHLD would reap the children before they could be waited for.
  signal(SIGCHLD, SIG_DFL);
  sigprocmask(SIG_BLOCK, &waited, &original);

  std::string beside;
  const std::string viewer = findViewer(beside);
  if (viewer.empty())
    fail("cannot find fadewell beside " + beside.substr(0, beside.rfind('/')) + "/" + kMe +
         " or on PATH");

  // Whatever the files tell without decoding is told before libvips starts
  // or anything is forked, the first file's trouble first.
  PictureFile files[2];
  std::string error;
  for (int n = 0; n < 2; ++n) {
    if (!checkPicture(argv[1 + n], files[n], error)) fail(error);
  }

  const std::string dir = privateDirectory();
  const auto finish = [&](int status) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::exit(status);
  };

  // The converter keeps the signals blocked: only this process takes them,
  // and it ends the converter at once.
  const pid_t converter = fork();
  if (converter < 0) {
    std::fprintf(stderr, "%s: cannot start the conversion: %s\n", kMe, std::strerror(errno));
    finish(1);
  }
  if (converter == 0) {
    // Nothing is left converting should this process be killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    convert(dir, files);
  }
  // The converter has its own copies of the descriptors.
  for (PictureFile& file : files) closePicture(file);

  pid_t running = converter, shown = 0;
  int caught = 0;
  for (;;) {
    siginfo_t info{};
    if (sigwaitinfo(&waited, &info) < 0) continue;
    const int sig = info.si_signo;
    if (sig != SIGCHLD) {
      if (running == converter) {
        kill(converter, SIGKILL);
        waitpid(converter, nullptr, 0);
        finish(128 + sig);
      }
      // Passed on; the launcher ends when fadewell has.
      caught = sig;
      kill(shown, sig);
      continue;
    }
    int status = 0;
    const pid_t ended = waitpid(running, &status, WNOHANG);
    if (ended != running) continue;
    if (running == converter) {
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (WIFSIGNALED(status))
          std::fprintf(stderr, "%s: the conversion of the pictures failed (signal %d)\n", kMe,
                       WTERMSIG(status));
        finish(1);
      }
      shown = fork();
      if (shown < 0) {
        std::fprintf(stderr, "%s: cannot start fadewell: %s\n", kMe, std::strerror(errno));
        finish(1);
      }
      if (shown == 0) {
        // A signal sent meanwhile is pending here and ends the child now.
        sigprocmask(SIG_SETMASK, &original, nullptr);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        args.push_back(const_cast<char*>(viewer.c_str()));
        for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(viewer.c_str(), args.data());
        std::fprintf(stderr, "%s: cannot run %s: %s\n", kMe, viewer.c_str(), std::strerror(errno));
        _exit(127);
      }
      running = shown;
      continue;
    }
    if (caught != 0) finish(128 + caught);
    finish(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
}
