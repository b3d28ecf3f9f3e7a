// What the compare program's benchmarks share: their clock and medians,
// the photograph-like pictures they measure, and their libvips floor.

#pragma once

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace measure {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `p` made a photograph's worth of detail in `bands` (3, or 4 with an
// opaque alpha): smooth gradients, edges and grain. Any vector of bytes,
// the program's own unset ones too.
template <class Bytes>
void photograph(Bytes& p, int width, int height, int bands, unsigned seed) {
  p.resize(static_cast<size_t>(width) * height * bands);
  std::minstd_rand random(seed);
  unsigned char* o = p.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int grain = static_cast<int>(random() % 24);
      *o++ = static_cast<unsigned char>((x * 255 / width + grain) & 0xFF);
      *o++ = static_cast<unsigned char>(((y / 97 + x / 131) % 2 ? 200 : 60) + grain);
      *o++ = static_cast<unsigned char>((x + y + seed) / 23 % 256);
      if (bands == 4) *o++ = 255;
    }
  }
}

// libvips decoding both files into memory, one after the other; a failure
// is told on standard error after `who`.
inline double decodeInTurn(const std::string& a, const std::string& b, const char* who) {
  const auto start = Clock::now();
  for (const std::string& path : {a, b}) {
    VipsImage* image =
        vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    size_t size = 0;
    void* pixels = image != nullptr ? vips_image_write_to_memory(image, &size) : nullptr;
    if (pixels == nullptr) std::fprintf(stderr, "%s: %s\n", who, vips_error_buffer());
    g_free(pixels);
    if (image != nullptr) g_object_unref(image);
  }
  return msSince(start);
}

}  // namespace measure
