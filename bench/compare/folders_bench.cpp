// fadewell-compare --check of two folders against the same pairs checked
// one at a time, as a shell loop would, medians of interleaved rounds: 100
// pairs of 1024 × 1024 screenshot-like PNGs (flat panels, text-like rows,
// Paeth-filtered), a quarter of them with a few pixels changed. Wall time
// from the first fork to the last exit.
// The goal: at most half the time of the fastest other tool run once a
// pair by a shell loop. Its 1-megapixel PNG pair took 17 ms where one
// --check took 59 ms, so the goal is at most 0.5 × 17 / 59 = 0.144 × the
// one-at-a-time loop of this program, on the same cores
// (`taskset -c 2,3 folders_bench` for two).
//   folders_bench [FOLDER]   (the pictures kept in FOLDER, made once)

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/compare/measure.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSide = 1024;
constexpr int kPairs = 100;
constexpr int kRounds = 5;
constexpr double kGoal = 0.5 * 17 / 59;

std::string name(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "s%03d.png", n);
  return text;
}

bool save(std::vector<unsigned char>& pixels, const std::string& path) {
  VipsImage* image =
      vips_image_new_from_memory(pixels.data(), pixels.size(), kSide, kSide, 3, VIPS_FORMAT_UCHAR);
  if (image == nullptr) return false;
  image->Type = VIPS_INTERPRETATION_sRGB;
  const bool ok = vips_image_write_to_file(image, (path + "[filter=paeth]").c_str(), nullptr) == 0;
  if (!ok) std::fprintf(stderr, "folders_bench: %s\n", vips_error_buffer());
  g_object_unref(image);
  return ok;
}

// A window's worth: a title bar, panels, rows of glyph-like marks.
std::vector<unsigned char> screenshot(int seed) {
  std::vector<unsigned char> p(static_cast<size_t>(kSide) * kSide * 3);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      unsigned char v = y < 32 ? 60 : x < 200 ? 228 : 250;
      const bool glyph = y >= 48 && y % 20 < 12 && x > 220 && (x * 7 + y * 3 + seed) % 11 < 4;
      if (glyph) v = 40;
      unsigned char* o = &p[(static_cast<size_t>(y) * kSide + x) * 3];
      o[0] = v;
      o[1] = v;
      o[2] = static_cast<unsigned char>(y < 32 ? 120 : v);
    }
  }
  return p;
}

bool makeFiles(const std::string& dir) {
  if (access((dir + "/two/" + name(kPairs - 1)).c_str(), R_OK) == 0) return true;
  mkdir((dir + "/one").c_str(), 0777);
  mkdir((dir + "/two").c_str(), 0777);
  for (int n = 0; n < kPairs; ++n) {
    std::vector<unsigned char> p = screenshot(n);
    if (!save(p, dir + "/one/" + name(n))) return false;
    if (n % 4 == 0) {
      for (int x = 300; x < 340; ++x) p[(static_cast<size_t>(500) * kSide + x) * 3] ^= 0x40;
    }
    if (!save(p, dir + "/two/" + name(n))) return false;
  }
  return true;
}

// The program's --check on `a` and `b`, its output thrown away; its status.
int runCheck(const std::string& a, const std::string& b) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) _exit(127);
    execl(FADEWELL_COMPARE_PROGRAM, FADEWELL_COMPARE_PROGRAM, "--check", a.c_str(), b.c_str(),
          nullptr);
    _exit(127);
  }
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: folders_bench [FOLDER]\n");
    return 2;
  }
  if (VIPS_INIT(argv[0]) != 0) return 1;
  char dir[] = "/tmp/fadewell-folders-bench-XXXXXX";
  const bool kept = argc == 2;
  if (!kept && mkdtemp(dir) == nullptr) return 1;
  const std::string d = kept ? argv[1] : dir;
  bool ok = makeFiles(d);
  std::vector<double> folders, loop;
  for (int round = 0; ok && round < kRounds; ++round) {
    auto start = Clock::now();
    ok = runCheck(d + "/one", d + "/two") == 1;
    folders.push_back(measure::msSince(start));
    start = Clock::now();
    for (int n = 0; ok && n < kPairs; ++n) {
      const int status = runCheck(d + "/one/" + name(n), d + "/two/" + name(n));
      ok = status == 0 || status == 1;
    }
    loop.push_back(measure::msSince(start));
  }
  if (!ok) std::fprintf(stderr, "folders_bench: %s --check failed\n", FADEWELL_COMPARE_PROGRAM);
  if (ok) {
    const double f = measure::median(folders), l = measure::median(loop);
    std::printf("folders_bench: %d pairs of %d × %d PNGs, medians of %d rounds\n", kPairs, kSide,
                kSide, kRounds);
    std::printf("  --check of the two folders: %.0f ms\n", f);
    std::printf("  --check a pair at a time: %.0f ms\n", l);
    std::printf("  folders / one at a time: %.3fx (goal at most %.3fx)\n", f / l, kGoal);
  }
  if (!kept) {
    for (const char* side : {"one", "two"}) {
      for (int n = 0; n < kPairs; ++n) std::remove((d + "/" + side + "/" + name(n)).c_str());
      rmdir((d + "/" + side).c_str());
    }
    rmdir(dir);
  }
  vips_shutdown();
  return ok ? 0 : 1;
}
