// The compare program's status bar read back from the window's pixels
// without knowing the font, for the process tests that show it.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/program.h"

namespace support {

constexpr int kBar = 20;               // rows, below the picture area
constexpr int kTextLeft = 4;           // the first character cell
constexpr int kCell = 8;               // columns a character
constexpr Rgb kLight = kWhite;         // the ground
constexpr Rgb kInk{0x20, 0x20, 0x20};  // the text

inline bool is(const unsigned char* p, Rgb c) { return p[0] == c.r && p[1] == c.g && p[2] == c.b; }

// The characters of UTF-8 `text`, each as its bytes.
inline std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (const char c : text) {
    if ((c & 0xC0) == 0x80 && !out.empty()) {
      out.back() += c;
    } else {
      out.emplace_back(1, c);
    }
  }
  return out;
}

// `t` in a column of 12 characters, or followed by two spaces.
inline std::string column(const std::string& t) {
  const size_t n = characters(t).size();
  return t + std::string(std::max<size_t>(12, n + 2) - n, ' ');
}

// A book of the cells seen, kept over a case, holds that a character
// always shows the same pixels, two characters never the same ones, a
// space none and any other some: so the text drawn is the text expected.
// Each character is a cell of kCell columns and the bar's rows, ink on the
// light ground. A read that fails learns nothing (a frame of the state
// before, whose characters are all known by then, never reads as a new
// one).
class GlyphBook {
 public:
  // "" when the bar of window pixels `px` shows `text`, cut after the last
  // whole cell that fits; else what is wrong.
  std::string read(const xwin::Pixels& px, const std::string& text) {
    const std::vector<std::string> chars = characters(text);
    const int top = px.height - kBar;
    const int cells = std::min(static_cast<int>(chars.size()), (px.width - kTextLeft) / kCell);
    const int end = kTextLeft + cells * kCell;
    for (int y = top; y < px.height; ++y) {
      for (int x = 0; x < px.width; ++x) {
        const unsigned char* p = px.at(x, y);
        const std::string where = " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        if (!is(p, kLight) && !is(p, kInk)) {
          char buf[48];
          std::snprintf(buf, sizeof buf, "(%d, %d, %d)", p[0], p[1], p[2]);
          return buf + where;
        }
        if (is(p, kInk) && (x < kTextLeft || x >= end)) return "ink beyond the text" + where;
      }
    }
    std::map<std::string, std::string> glyphs = glyphOf_, owners = charOf_;
    for (int k = 0; k < cells; ++k) {
      std::string glyph;
      for (int y = top; y < px.height; ++y) {
        for (int x = kTextLeft + k * kCell; x < kTextLeft + (k + 1) * kCell; ++x) {
          glyph += is(px.at(x, y), kInk) ? '#' : '.';
        }
      }
      const std::string& c = chars[k];
      const std::string cell = "cell " + std::to_string(k) + " ('" + c + "')";
      const bool inked = glyph.find('#') != std::string::npos;
      if (c == " ") {
        if (inked) return cell + " has ink";
        continue;
      }
      if (!inked) return cell + " is empty";
      const auto known = glyphs.find(c);
      if (known != glyphs.end() && known->second != glyph) return cell + " differs from before";
      const auto owner = owners.find(glyph);
      if (owner != owners.end() && owner->second != c) {
        return cell + " shows '" + owner->second + "'";
      }
      glyphs[c] = glyph;
      owners[glyph] = c;
    }
    glyphOf_ = glyphs;
    charOf_ = owners;
    return "";
  }

 private:
  std::map<std::string, std::string> glyphOf_;  // a character's cell
  std::map<std::string, std::string> charOf_;   // the character of a cell
};

// Waits until the bar of `screen`'s window reads `text`.
inline void expectBar(Screen& screen, GlyphBook& book, const std::string& text) {
  std::string why;
  eventually(
      [&] {
        xwin::Pixels px;
        why = screen.grab(px) ? book.read(px, text) : "cannot read the window";
        return why.empty();
      },
      kDeadline);
  EXPECT_EQ(why, "") << "the bar for \"" << text << "\"";
}

}  // namespace support
