// fadewell-compare --check against its floor, side by side in one run,
// medians of interleaved rounds: the real program, started and waited for
// (wall time from fork to its end, and its peak resident memory from
// wait4), against libvips decoding the same two files into memory one
// after the other, for
// - two 5640 × 3172 PNGs, one RGB, one RGBA with a few pixels changed;
// - two 5640 × 3172 JPEGs, the same picture at quality 100 and 90.
// The goals (on two cores: `taskset -c 2,3 check_bench`): at most 0.5 s
// for the PNGs and 0.55 s for the JPEGs, and a peak memory of at most the
// two decoded pictures (8-bit RGB) and a tenth, beyond the program's own
// (its peak for two 1 × 1 pictures, mostly libvips and its modules).
//   check_bench [FOLDER]   (the pictures kept in FOLDER, made once)

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/compare/measure.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 5640, kHeight = 3172;
constexpr int kRounds = 7;

using measure::median;
using measure::msSince;

// Saves `pixels` as `path`, options in brackets after the name.
bool save(std::vector<unsigned char>& pixels, int bands, const std::string& path) {
  VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size(), kWidth, kHeight,
                                                bands, VIPS_FORMAT_UCHAR);
  if (image == nullptr) return false;
  image->Type = VIPS_INTERPRETATION_sRGB;
  const bool ok = vips_image_write_to_file(image, path.c_str(), nullptr) == 0;
  if (!ok) std::fprintf(stderr, "check_bench: %s\n", vips_error_buffer());
  g_object_unref(image);
  return ok;
}

bool exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool makeFiles(const std::string& dir) {
  if (exists(dir + "/b.png") && exists(dir + "/tiny.png")) return true;
  std::vector<unsigned char> tiny(3, 90);
  VipsImage* one = vips_image_new_from_memory(tiny.data(), tiny.size(), 1, 1, 3, VIPS_FORMAT_UCHAR);
  const bool tinyMade =
      one != nullptr && vips_image_write_to_file(one, (dir + "/tiny.png").c_str(), nullptr) == 0;
  if (one != nullptr) g_object_unref(one);
  std::vector<unsigned char> rgb;
  measure::photograph(rgb, kWidth, kHeight, 3, 3);
  bool ok = save(rgb, 3, dir + "/a.png") && save(rgb, 3, dir + "/a100.jpg[Q=100]") &&
            save(rgb, 3, dir + "/a90.jpg[Q=90]");
  rgb = std::vector<unsigned char>();
  std::vector<unsigned char> rgba;
  measure::photograph(rgba, kWidth, kHeight, 4, 3);
  for (int n = 0; n < 5; ++n) {
    const size_t at = (static_cast<size_t>(kHeight / 6 * (n + 1)) * kWidth + kWidth / 7 * n) * 4;
    rgba[at] = static_cast<unsigned char>(rgba[at] ^ 0x80);
  }
  return ok && tinyMade && save(rgba, 4, dir + "/b.png");
}

// What one run of the program ended with.
struct Run {
  double ms = 0;
  long kb = 0;  // its peak resident memory
  int status = -1;
};

// The program's --check on the two files, its output thrown away.
Run runCheck(const std::string& a, const std::string& b) {
  Run r;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) _exit(127);
    execl(FADEWELL_COMPARE_PROGRAM, FADEWELL_COMPARE_PROGRAM, "--check", a.c_str(), b.c_str(),
          nullptr);
    _exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  if (wait4(pid, &wstatus, 0, &usage) != pid) return r;
  r.ms = msSince(start);
  r.kb = usage.ru_maxrss;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return r;
}

// A child's peak memory counts its parent's, as it was forked, until it
// execs: the runs are started by a launcher forked while this process is
// still small, which gets the two paths on a pipe and answers with a Run.
struct Launcher {
  int requests = -1, answers = -1;
};

bool readAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const void* data, size_t size) {
  return write(fd, data, size) == static_cast<ssize_t>(size);
}

Launcher startLauncher() {
  int up[2], down[2];
  Launcher l;
  if (pipe(up) != 0 || pipe(down) != 0) return l;
  if (fork() == 0) {
    close(down[1]);
    close(up[0]);
    for (uint32_t sizes[2]; readAll(down[0], sizes, sizeof sizes);) {
      std::string paths[2];
      for (int n = 0; n < 2; ++n) {
        paths[n].resize(sizes[n]);
        if (!readAll(down[0], &paths[n][0], sizes[n])) _exit(1);
      }
      const Run r = runCheck(paths[0], paths[1]);
      if (!writeAll(up[1], &r, sizeof r)) _exit(1);
    }
    _exit(0);
  }
  close(down[0]);
  close(up[1]);
  l.requests = down[1];
  l.answers = up[0];
  return l;
}

Run launch(const Launcher& l, const std::string& a, const std::string& b) {
  const uint32_t sizes[2] = {static_cast<uint32_t>(a.size()), static_cast<uint32_t>(b.size())};
  Run r;
  if (!writeAll(l.requests, sizes, sizeof sizes) || !writeAll(l.requests, a.data(), a.size()) ||
      !writeAll(l.requests, b.data(), b.size()) || !readAll(l.answers, &r, sizeof r)) {
    r.status = -1;
  }
  return r;
}

bool benchPair(const Launcher& launcher, const char* what, const std::string& a,
               const std::string& b, double goalMs, const std::string& tiny) {
  std::vector<double> check, decode, peak, tinyPeak;
  int status = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Run small = launch(launcher, tiny, tiny);
    const Run run = launch(launcher, a, b);
    status = run.status;
    if ((run.status != 0 && run.status != 1) || small.status != 0) {
      std::fprintf(stderr, "check_bench: %s --check ended with status %d\n",
                   FADEWELL_COMPARE_PROGRAM, status);
      return false;
    }
    const double ms = run.ms;
    const long kb = run.kb, tinyKb = small.kb;
    check.push_back(ms);
    peak.push_back(static_cast<double>(kb));
    tinyPeak.push_back(static_cast<double>(tinyKb));
    decode.push_back(measure::decodeInTurn(a, b, "check_bench"));
  }
  const double c = median(check), d = median(decode);
  const double pictures = 2.0 * kWidth * kHeight * 3 / 1e6;
  const double mb = median(peak) * 1024 / 1e6, tinyMb = median(tinyPeak) * 1024 / 1e6;
  std::printf("%s (status %d):\n", what, status);
  std::printf("  --check start to exit: %.0f ms (goal at most %.0f ms on two cores)\n", c, goalMs);
  std::printf("  libvips decoding the two into memory one after the other: %.0f ms\n", d);
  std::printf("  --check / decode: %.2fx\n", c / d);
  std::printf("  peak resident memory: %.1f MB, with two 1 x 1 pictures %.1f MB\n", mb, tinyMb);
  std::printf(
      "  the difference, %.1f MB, / the decoded pictures' %.1f MB: %.3fx (goal at most "
      "1.1x)\n",
      mb - tinyMb, pictures, (mb - tinyMb) / pictures);
  return true;
}

int usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: check_bench [FOLDER]\n");
    return 2;
  }
  const Launcher launcher = startLauncher();
  if (launcher.requests < 0) return 1;
  if (VIPS_INIT(argv[0]) != 0) return 1;
  vips_cache_set_max(0);
  char dir[] = "/tmp/fadewell-check-bench-XXXXXX";
  const bool kept = argc == 2;
  if (!kept && mkdtemp(dir) == nullptr) return 1;
  const std::string d = kept ? argv[1] : dir;
  bool ok = makeFiles(d);
  std::printf("check_bench on %d CPUs, %d × %d pictures, medians of %d rounds\n", usableCpus(),
              kWidth, kHeight, kRounds);
  const std::string tiny = d + "/tiny.png";
  ok = ok && benchPair(launcher, "two PNGs, RGB and RGBA", d + "/a.png", d + "/b.png", 500, tiny);
  ok = ok && benchPair(launcher, "two JPEGs, quality 100 and 90", d + "/a100.jpg", d + "/a90.jpg",
                       550, tiny);
  if (!kept) {
    for (const char* f : {"a.png", "b.png", "a100.jpg", "a90.jpg", "tiny.png"}) {
      std::remove((d + "/" + f).c_str());
    }
    rmdir(dir);
  }
  vips_shutdown();
  return ok ? 0 : 1;
}
