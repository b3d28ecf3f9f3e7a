// What a process test of the compare program reads of it besides pixels:
// its traced lines and its window's name.

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program.h"

namespace trace {

// The text of every line `program` traced from `from` on.
inline std::vector<std::string> since(const fw::Program& program, size_t from) {
  std::vector<std::string> out;
  const auto all = program.out();
  for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].text);
  return out;
}

// Waits for `text` among `program`'s lines from `from` on.
inline bool waitLine(const fw::Program& program, const std::string& text, size_t from) {
  return program.waitOut(
      [&](const std::vector<fw::Line>& lines) {
        for (size_t i = from; i < lines.size(); ++i) {
          if (lines[i].text == text) return true;
        }
        return false;
      },
      fw::kDeadline);
}

// The UTF-8 name of `screen`'s window, "" while it has none.
inline std::string netName(const fw::Screen& screen) {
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
inline void expectTitle(const fw::Screen& screen, const std::string& title) {
  std::string got;
  fw::eventually(
      [&] {
        got = netName(screen);
        return got == title;
      },
      fw::kDeadline);
  EXPECT_EQ(got, title);
}

}  // namespace trace
