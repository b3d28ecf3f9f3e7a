// Writes two 256 × 256 raw RGB sample pictures, image1.raw (a landscape by
// day) and image2.raw (the same landscape by night), into a folder; with
// --ppm, the same two as day.ppm and night.ppm, pictures any reader takes.
// Usage: make_samples [folder] [--ppm]   (default: the working directory)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/hash.h"

namespace {

constexpr int kSide = 256;

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Height of the hills' ridge at column x, in rows from the bottom.
double ridge(int x, double phase) {
  return 70 + 18 * std::sin(x * 0.031 + phase) + 9 * std::sin(x * 0.083 + 2 * phase);
}

using samples::hash;

Rgb day(int x, int y) {
  const double far = ridge(x, 1.7) + 25;
  const double near = ridge(x, 0.0);
  if (y < near) return mix({0.20, 0.45, 0.12}, {0.35, 0.65, 0.20}, y / near);
  if (y < far) return mix({0.30, 0.50, 0.35}, {0.45, 0.62, 0.50}, (y - near) / (far - near));
  const double sun = std::hypot(x - 190.0, y - 200.0);
  if (sun < 22) return {1.0, 0.93, 0.45};
  const Rgb sky = mix({0.85, 0.92, 1.0}, {0.25, 0.50, 0.90}, (y - far) / (kSide - far));
  return mix({1.0, 0.85, 0.45}, sky, clamp01((sun - 22) / 40));
}

Rgb night(int x, int y) {
  const double far = ridge(x, 1.7) + 25;
  const double near = ridge(x, 0.0);
  if (y < near) return mix({0.02, 0.03, 0.06}, {0.05, 0.07, 0.14}, y / near);
  if (y < far) return mix({0.08, 0.08, 0.18}, {0.12, 0.11, 0.25}, (y - near) / (far - near));
  const double moon = std::hypot(x - 64.0, y - 205.0);
  const double bite = std::hypot(x - 74.0, y - 211.0);
  if (moon < 18 && bite > 16) return {0.98, 0.96, 0.85};
  if (hash(static_cast<uint32_t>(y * kSide + x)) % 173 == 0) return {0.95, 0.95, 1.0};
  return mix({0.20, 0.12, 0.35}, {0.02, 0.02, 0.10}, (y - far) / (kSide - far));
}

// The raw format's rows run from the bottom; a PPM's, after its header,
// from the top.
bool write(const std::string& path, Rgb (*paint)(int, int), bool ppm) {
  std::string head =
      ppm ? "P6\n" + std::to_string(kSide) + " " + std::to_string(kSide) + "\n255\n" : "";
  std::vector<unsigned char> bytes(head.begin(), head.end());
  for (int n = 0; n < kSide; ++n) {
    const int row = ppm ? kSide - 1 - n : n;  // row 0 is the bottom of the picture
    for (int col = 0; col < kSide; ++col) {
      const Rgb c = paint(col, row);
      for (double v : {c.r, c.g, c.b}) {
        bytes.push_back(static_cast<unsigned char>(std::lround(clamp01(v) * 255)));
      }
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? std::string(argv[1]) + "/" : "";
  const bool ppm = argc > 2 && std::string(argv[2]) == "--ppm";
  if (!write(dir + "image1.raw", day, false) || !write(dir + "image2.raw", night, false)) return 1;
  std::printf("wrote %simage1.raw and %simage2.raw\n", dir.c_str(), dir.c_str());
  if (ppm) {
    if (!write(dir + "day.ppm", day, true) || !write(dir + "night.ppm", night, true)) return 1;
    std::printf("wrote %sday.ppm and %snight.ppm\n", dir.c_str(), dir.c_str());
  }
  return 0;
}
