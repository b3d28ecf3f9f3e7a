// What a process test of the compare program reads of it besides pixels
// and the waits for its lines (program.h): its window's name and the
// differences line it must trace.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/program.h"

namespace support {

// The UTF-8 name of `screen`'s window, "" while it has none.
inline std::string netName(const Screen& screen) {
  Display* d = screen.display();
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string s;
  if (XGetWindowProperty(d, screen.window(), XInternAtom(d, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &after,
                         &data) == Success &&
      data != nullptr) {
    s.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  return s;
}

// Waits until the name of `screen`'s window is `title`.
inline void expectTitle(const Screen& screen, const std::string& title) {
  std::string got;
  eventually(
      [&] {
        got = netName(screen);
        return got == title;
      },
      kDeadline);
  EXPECT_EQ(got, title);
}

// A colour as the readout writes it, a canvas pixel's place, and the
// program's zoom and slider lines.
inline std::string hex(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

inline std::string place(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

inline std::string zoomLine(double zoom) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "zoom %g", zoom);
  return buf;
}

inline std::string sliderLine(float t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "slider %f", static_cast<double>(t));
  return buf;
}

// What the title and the bar say of two pictures' sizes: "" when they
// agree or a side has no picture (0 × 0).
inline std::string sizesText(int w1, int h1, int w2, int h2) {
  if (w1 == 0 || w2 == 0 || (w1 == w2 && h1 == h2)) return "";
  const std::string times = " \xC3\x97 ";
  return "sizes differ: " + std::to_string(w1) + times + std::to_string(h1) + " and " +
         std::to_string(w2) + times + std::to_string(h2);
}

// 100 · n / m to three significant figures, as the differences line ends
// (the pairs here have no ties to round).
inline std::string shareText(long n, long m) {
  if (n == 0) return "0.00 %";
  const long double s = 100.0L * n / m;
  int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(s))));
  char text[64];
  std::snprintf(text, sizeof text, "%.*Lf", decimals, s);
  // 9.996 and the like round up to a fourth digit: one decimal fewer.
  std::string digits = text;
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  if (digits.size() - digits.find_first_not_of('0') > 3) {
    std::snprintf(text, sizeof text, "%.*Lf", decimals - 1, s);
  }
  return std::string(text) + " %";
}

// The differences line the program must trace for a canvas width × height
// at threshold `t`, added up the plain way from `difference(x, y)`, the
// pixel's three channel differences (an Rgb of |a − b|).
template <typename Difference>
std::string differencesLine(int width, int height, int t, Difference difference) {
  long n = 0, sum = 0, squares = 0;
  int largest = 0, lx = 0, ly = 0, x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto d = difference(x, y);
      for (int v : {d.r, d.g, d.b}) {
        sum += v;
        squares += v * v;
      }
      const int most = std::max({d.r, d.g, d.b});
      if (most > largest) {
        largest = most;
        lx = x;
        ly = y;
      }
      if (most > t) {
        ++n;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  }
  const long m = static_cast<long>(width) * height;
  auto place = [](int x, int y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
  };
  if (largest == 0) return "differences 0 of " + std::to_string(m) + " pixels, identical";
  std::string line = "differences " + std::to_string(n) + " of " + std::to_string(m) +
                     " pixels, largest " + std::to_string(largest) + " at " + place(lx, ly);
  if (n > 0) line += ", within " + place(x0, y0) + "-" + place(x1, y1);
  char tail[96];
  std::snprintf(tail, sizeof tail, ", mean %.6f, PSNR %.2f dB", sum / (3.0 * m),
                10 * std::log10(255.0 * 255.0 / (squares / (3.0 * m))));
  return line + tail + " (" + shareText(n, m) + ")";
}

}  // namespace support
