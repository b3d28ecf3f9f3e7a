// The loader's speed on real files, against libvips alone.
//
//   decode_bench --make DIR        writes photo-like 5640 × 3172 samples into DIR:
//                                  rgb.png, rgba.png, one.jpg, two.jpg
//   decode_bench [-n RUNS] FILE…   the best of RUNS (default 5) for each file:
//                                  decodePicture alone, then all files at once, each
//                                  in a thread of its own (as the compare program
//                                  reads its two), then libvips alone decoding them
//                                  one after the other into memory
//
// Run it as the smallest machine sees it: taskset -c 2,3 decode_bench …

#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loader/picture.h"
#include "loader/private_dir.h"
#include "process/program.h"
#include "tools/hash.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using samples::hash;

// Smooth shapes with fine texture and a little noise: about as hard to
// compress as a photograph.
std::vector<unsigned char> photoLike(int w, int h, int bands, uint32_t seed) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * bands);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      const double shape = 0.5 + 0.25 * std::sin(7 * u + 3 * std::sin(5 * v)) +
                           0.15 * std::cos(11 * v + 2 * u) +
                           0.05 * std::sin(x * 0.21) * std::cos(y * 0.17);
      unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * bands];
      for (int c = 0; c < bands; ++c) {
        const uint32_t n = hash(seed + static_cast<uint32_t>((y * w + x) * 4 + c));
        const double tint = c == 0 ? 1.0 : c == 1 ? 0.85 : 0.7;
        double value = 255 * shape * tint + static_cast<int>(n % 5) - 2;
        if (c == 3) value = 255 * (0.6 + 0.4 * std::sin(3 * u + 2 * v)) - static_cast<int>(n % 3);
        p[c] = static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
      }
    }
  }
  return px;
}

int makeSamples(const std::string& dir) {
  constexpr int kW = 5640, kH = 3172;
  struct Sample {
    const char* name;
    int bands;
    uint32_t seed;
  };
  for (const Sample& s : {Sample{"rgb.png", 3, 1}, Sample{"rgba.png", 4, 2},
                          Sample{"one.jpg", 3, 3}, Sample{"two.jpg", 3, 4}}) {
    const std::vector<unsigned char> px = photoLike(kW, kH, s.bands, s.seed);
    VipsImage* image =
        vips_image_new_from_memory(px.data(), px.size(), kW, kH, s.bands, VIPS_FORMAT_UCHAR);
    const std::string path = dir + "/" + s.name;
    const bool png = std::strstr(s.name, ".png") != nullptr;
    const int rc =
        image == nullptr ? -1
        : png ? vips_pngsave(image, path.c_str(), "filter", VIPS_FOREIGN_PNG_FILTER_ALL, nullptr)
              : vips_jpegsave(image, path.c_str(), "Q", 90, nullptr);
    if (image != nullptr) g_object_unref(image);
    if (rc != 0) {
      std::fprintf(stderr, "decode_bench: cannot write %s: %s", path.c_str(), vips_error_buffer());
      return 1;
    }
    std::printf("wrote %s\n", path.c_str());
  }
  return 0;
}

bool decodeFile(const std::string& path) {
  PictureFile file;
  Picture picture;
  std::string error;
  if (!checkPicture(path, file, error) || !decodePicture(file, picture, error)) {
    std::fprintf(stderr, "decode_bench: %s\n", error.c_str());
    return false;
  }
  return true;
}

bool vipsAlone(const std::string& path) {
  VipsImage* image =
      vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  size_t size = 0;
  void* memory = image != nullptr ? vips_image_write_to_memory(image, &size) : nullptr;
  if (image != nullptr) g_object_unref(image);
  g_free(memory);
  return memory != nullptr;
}

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The best of `runs` times of `work`, as "WALL ms (CPU ms CPU)": the
// processor time varies less on a busy machine.
std::string best(int runs, const std::function<bool()>& work) {
  double wall = -1, cpu = -1;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    const double cpuStart = cpuMs();
    if (!work()) return "failed";
    const double ms = msSince(start), cpuUsed = cpuMs() - cpuStart;
    wall = wall < 0 ? ms : std::min(wall, ms);
    cpu = cpu < 0 ? cpuUsed : std::min(cpu, cpuUsed);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%8.1f ms (%7.1f ms CPU)", wall, cpu);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  setProgramName("decode_bench");
  std::vector<std::string> files;
  int runs = 5;
  std::string make;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-n" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--make" && i + 1 < argc) {
      make = argv[++i];
    } else {
      files.push_back(arg);
    }
  }
  const std::string dir = makePrivateDir("decode-bench-");
  std::string error;
  if (!pictureLoaderStart(dir, error)) {
    std::fprintf(stderr, "decode_bench: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  if (!make.empty()) {
    status = makeSamples(make);
  } else {
    for (const std::string& f : files) {
      std::printf("%-40s decodePicture %s\n", f.c_str(),
                  best(runs, [&] { return decodeFile(f); }).c_str());
    }
    const std::string together = best(runs, [&] {
      std::vector<std::thread> threads;
      std::vector<char> ok(files.size(), 0);
      for (size_t n = 0; n < files.size(); ++n)
        threads.emplace_back([&, n] { ok[n] = decodeFile(files[n]); });
      for (std::thread& t : threads) t.join();
      return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
    });
    std::printf("all at once, a thread each              %s\n", together.c_str());
    // libvips itself, with every loader and its own threads, as a plain
    // program would use it.
    vips_block_untrusted_set(FALSE);
    vips_operation_block_set("VipsForeignLoad", FALSE);
    vips_concurrency_set(0);
    const std::string alone =
        best(runs, [&] { return std::all_of(files.begin(), files.end(), vipsAlone); });
    std::printf("libvips alone, one after the other      %s\n", alone.c_str());
  }
  pictureLoaderStop();
  removePrivateDir();
  return status;
}
