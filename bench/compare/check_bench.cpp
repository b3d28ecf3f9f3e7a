// fadewell-compare --check against its floor, side by side in one run,
// medians of interleaved rounds: the real program, started and waited for
// (wall time from fork to its end, and its peak resident memory from
// wait4), against libvips decoding the same two files into memory one
// after the other, for
// - two 5640 × 3172 PNGs, one RGB, one RGBA with a few pixels changed,
//   every row Paeth-filtered, as image converters write photographs;
// - two 5640 × 3172 JPEGs, the same picture at quality 100 and 90;
// - two 1000 × 1000 PNGs made the same way as the large ones.
// Given a second program (a build of another version), it runs that too,
// on the same files in the same rounds, and prints each figure's ratio.
// The goals (on two cores: `taskset -c 0,1 check_bench`): against the
// version before its own PNG decoding, at most 0.54× its time for the
// large PNGs, 0.96× for the JPEGs and 0.43× for the small PNGs; a peak
// memory of at most the two decoded pictures (8-bit RGB) and a tenth,
// beyond the program's own (its peak for two 1 × 1 pictures).
//   check_bench [FOLDER [OTHER_PROGRAM]]   (the pictures kept in FOLDER, made once)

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
constexpr int kSmallSide = 1000;
constexpr int kRounds = 7;

using measure::median;
using measure::msSince;

// Saves `pixels` as `path`, options in brackets after the name.
bool save(std::vector<unsigned char>& pixels, int width, int height, int bands,
          const std::string& path) {
  VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size(), width, height, bands,
                                                VIPS_FORMAT_UCHAR);
  if (image == nullptr) return false;
  image->Type = VIPS_INTERPRETATION_sRGB;
  const bool ok = vips_image_write_to_file(image, path.c_str(), nullptr) == 0;
  if (!ok) std::fprintf(stderr, "check_bench: %s\n", vips_error_buffer());
  g_object_unref(image);
  return ok;
}

bool exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Every row Paeth-filtered, at zlib's usual level.
const char* const kPaeth = "[filter=paeth,compression=6]";

// An RGB photograph as `first` (and JPEGs of it when `jpegs`), and the
// same with alpha and five pixels changed as `second`.
bool makePair(const std::string& dir, int width, int height, const std::string& first,
              const std::string& second, bool jpegs) {
  std::vector<unsigned char> rgb;
  measure::photograph(rgb, width, height, 3, 3);
  bool ok = save(rgb, width, height, 3, dir + "/" + first + kPaeth);
  if (jpegs) {
    ok = ok && save(rgb, width, height, 3, dir + "/a100.jpg[Q=100]") &&
         save(rgb, width, height, 3, dir + "/a90.jpg[Q=90]");
  }
  rgb = std::vector<unsigned char>();
  std::vector<unsigned char> rgba;
  measure::photograph(rgba, width, height, 4, 3);
  for (int n = 0; n < 5; ++n) {
    const size_t at = (static_cast<size_t>(height / 6 * (n + 1)) * width + width / 7 * n) * 4;
    rgba[at] = static_cast<unsigned char>(rgba[at] ^ 0x80);
  }
  return ok && save(rgba, width, height, 4, dir + "/" + second + kPaeth);
}

const char* const kFiles[] = {"a.png",       "b.png",       "a100.jpg", "a90.jpg",
                              "small-a.png", "small-b.png", "tiny.png"};

bool makeFiles(const std::string& dir) {
  bool all = true;
  for (const char* f : kFiles) all = all && exists(dir + "/" + f);
  if (all) return true;
  std::vector<unsigned char> tiny(3, 90);
  const bool tinyMade = save(tiny, 1, 1, 3, dir + "/tiny.png");
  return tinyMade && makePair(dir, kWidth, kHeight, "a.png", "b.png", true) &&
         makePair(dir, kSmallSide, kSmallSide, "small-a.png", "small-b.png", false);
}

// What one run of the program ended with.
struct Run {
  double ms = 0;
  long kb = 0;  // its peak resident memory
  int status = -1;
};

// The program's --check on the two files, its output thrown away.
Run runCheck(const std::string& program, const std::string& a, const std::string& b) {
  Run r;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) _exit(127);
    execl(program.c_str(), program.c_str(), "--check", a.c_str(), b.c_str(), nullptr);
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
// still small, which gets the program and the two paths on a pipe and
// answers with a Run.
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
    for (uint32_t sizes[3]; readAll(down[0], sizes, sizeof sizes);) {
      std::string words[3];
      for (int n = 0; n < 3; ++n) {
        words[n].resize(sizes[n]);
        if (!readAll(down[0], &words[n][0], sizes[n])) _exit(1);
      }
      const Run r = runCheck(words[0], words[1], words[2]);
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

Run launch(const Launcher& l, const std::string& program, const std::string& a,
           const std::string& b) {
  const std::string words[3] = {program, a, b};
  uint32_t sizes[3];
  for (int n = 0; n < 3; ++n) sizes[n] = static_cast<uint32_t>(words[n].size());
  bool ok = writeAll(l.requests, sizes, sizeof sizes);
  for (const std::string& w : words) ok = ok && writeAll(l.requests, w.data(), w.size());
  Run r;
  if (!ok || !readAll(l.answers, &r, sizeof r)) r.status = -1;
  return r;
}

// One program's figures over the rounds.
struct Figures {
  std::vector<double> ms, peak, tinyPeak;
  int status = 0;
};

bool measureOnce(const Launcher& launcher, const std::string& program, const std::string& a,
                 const std::string& b, const std::string& tiny, Figures& f) {
  const Run small = launch(launcher, program, tiny, tiny);
  const Run run = launch(launcher, program, a, b);
  f.status = run.status;
  if ((run.status != 0 && run.status != 1) || small.status != 0) {
    std::fprintf(stderr, "check_bench: %s --check ended with status %d\n", program.c_str(),
                 run.status);
    return false;
  }
  f.ms.push_back(run.ms);
  f.peak.push_back(static_cast<double>(run.kb));
  f.tinyPeak.push_back(static_cast<double>(small.kb));
  return true;
}

// Peak memory beyond the program's own, in MB.
double addedMb(const Figures& f) { return (median(f.peak) - median(f.tinyPeak)) * 1024 / 1e6; }

bool benchPair(const Launcher& launcher, const std::string& other, const char* what,
               const std::string& a, const std::string& b, int width, int height, double goal,
               const std::string& tiny) {
  Figures mine, theirs;
  std::vector<double> decode;
  for (int round = 0; round < kRounds; ++round) {
    if (!other.empty() && !measureOnce(launcher, other, a, b, tiny, theirs)) return false;
    if (!measureOnce(launcher, FADEWELL_COMPARE_PROGRAM, a, b, tiny, mine)) return false;
    decode.push_back(measure::decodeInTurn(a, b, "check_bench"));
  }
  const double c = median(mine.ms), d = median(decode);
  const double pictures = 2.0 * width * height * 3 / 1e6;
  std::printf("%s, %d × %d (status %d):\n", what, width, height, mine.status);
  std::printf("  --check start to exit: %.1f ms\n", c);
  std::printf("  libvips decoding the two into memory one after the other: %.1f ms\n", d);
  std::printf("  --check / decode: %.2fx\n", c / d);
  std::printf("  peak resident memory: %.1f MB, with two 1 x 1 pictures %.1f MB\n",
              median(mine.peak) * 1024 / 1e6, median(mine.tinyPeak) * 1024 / 1e6);
  std::printf("  the difference, %.1f MB, / the decoded pictures' %.1f MB: %.3fx\n", addedMb(mine),
              pictures, addedMb(mine) / pictures);
  if (!other.empty()) {
    const double o = median(theirs.ms);
    std::printf("  %s: %.1f ms (status %d), %.1f MB beyond its own\n", other.c_str(), o,
                theirs.status, addedMb(theirs));
    std::printf("  time / its time: %.2fx (goal at most %.2fx)\n", c / o, goal);
  }
  return true;
}

int usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: check_bench [FOLDER [OTHER_PROGRAM]]\n");
    return 2;
  }
  const Launcher launcher = startLauncher();
  if (launcher.requests < 0) return 1;
  if (VIPS_INIT(argv[0]) != 0) return 1;
  vips_cache_set_max(0);
  char dir[] = "/tmp/fadewell-check-bench-XXXXXX";
  const bool kept = argc >= 2;
  if (!kept && mkdtemp(dir) == nullptr) return 1;
  const std::string d = kept ? argv[1] : dir;
  const std::string other = argc == 3 ? argv[2] : "";
  bool ok = makeFiles(d);
  std::printf("check_bench on %d CPUs, medians of %d rounds\n", usableCpus(), kRounds);
  const std::string tiny = d + "/tiny.png";
  ok = ok && benchPair(launcher, other, "two PNGs, RGB and RGBA, Paeth rows", d + "/a.png",
                       d + "/b.png", kWidth, kHeight, 0.54, tiny);
  ok = ok && benchPair(launcher, other, "two JPEGs, quality 100 and 90", d + "/a100.jpg",
                       d + "/a90.jpg", kWidth, kHeight, 0.96, tiny);
  ok = ok && benchPair(launcher, other, "two small PNGs, RGB and RGBA, Paeth rows",
                       d + "/small-a.png", d + "/small-b.png", kSmallSide, kSmallSide, 0.43, tiny);
  if (!kept) {
    for (const char* f : kFiles) std::remove((d + "/" + f).c_str());
    rmdir(dir);
  }
  vips_shutdown();
  return ok ? 0 : 1;
}
