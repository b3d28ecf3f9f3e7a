// What a process test of the compare program reads of it besides pixels:
// its traced lines and its window's name.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/program.h"

namespace support {

// The text of every line `program` traced from `from` on.
inline std::vector<std::string> since(const Program& program, size_t from) {
  std::vector<std::string> out;
  const auto all = program.out();
  for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].text);
  return out;
}

// What a judge of the lines traced so far says: kWaiting while what it
// awaits may still come, kCame once it has, or why the lines contradict it.
inline const std::string kWaiting = "";
inline const std::string kCame = "came";

// Quoted, for a message.
inline std::string quoted(const std::string& line) { return "\"" + line + "\""; }

// Waits until `judge` of `program`'s lines from `from` on says that what it
// awaits (`awaited`, for the message) has come. "" then; else why not: at
// once when a line contradicts it or the program has ended before it,
// else after `timeout`. Every message ends with the lines that came.
inline std::string awaitOut(
    const Program& program, size_t from,
    const std::function<std::string(const std::vector<std::string>&)>& judge,
    const std::string& awaited, Ms timeout = kDeadline) {
  std::string verdict = kWaiting;
  program.waitOut(
      [&](const std::vector<Line>& lines) {
        std::vector<std::string> got;
        for (size_t i = from; i < lines.size(); ++i) got.push_back(lines[i].text);
        verdict = judge(got);
        return verdict != kWaiting;
      },
      timeout);
  if (verdict == kCame) return "";
  std::string why = verdict;
  if (why == kWaiting) {
    why = program.outClosed()
              ? "the program ended before " + awaited
              : "no " + awaited + " within " + std::to_string(timeout.count()) + " ms";
  }
  std::string came;
  for (const std::string& l : since(program, from)) came += "\n  " + l;
  return why + "; the lines since:" + (came.empty() ? " none" : came);
}

// Waits until the lines from `from` on begin with `want`, exactly: fails at
// once at the first line that differs from the one expected in its place.
inline std::string awaitLines(const Program& program, size_t from,
                              const std::vector<std::string>& want, Ms timeout = kDeadline) {
  const auto judge = [&](const std::vector<std::string>& got) -> std::string {
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
      if (got[i] != want[i]) {
        return "line " + std::to_string(i + 1) + ": expected " + quoted(want[i]) + ", got " +
               quoted(got[i]);
      }
    }
    return got.size() >= want.size() ? kCame : kWaiting;
  };
  return awaitOut(program, from, judge, want.empty() ? std::string("no line") : quoted(want.back()),
                  timeout);
}

// Waits for `text` among the lines from `from` on, where other lines may
// come before it; fails at once when the program ends first.
inline std::string awaitLine(const Program& program, size_t from, const std::string& text,
                             Ms timeout = kDeadline) {
  const auto judge = [&](const std::vector<std::string>& got) {
    return std::find(got.begin(), got.end(), text) != got.end() ? kCame : kWaiting;
  };
  return awaitOut(program, from, judge, quoted(text), timeout);
}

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
  return line + tail;
}

}  // namespace support
