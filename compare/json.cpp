/*
 * Builds each JSON object by plain string concatenation, without a trailing newline. Text from the
 * caller goes through jsonString, which steps over it one UTF-8 sequence at a time as utf8Length
 * measures them, so a quote, a line break or a stray byte cannot break the object or its line.
 * Floating-point values go through number, which turns those JSON cannot write into null. Nothing
 * is shared between calls.
 */
#include "compare/json.h"

#include <cmath>
#include <cstdio>

namespace compare {

// The lead byte sets the length and narrows the second byte's range, which is enough to reject the
// forms that are not UTF-8: e0 80 80 is overlong, as 80 is below a0, and ed a0 80 is a surrogate,
// as a0 is above 9f. `i` must be below s.size().
size_t utf8Length(const std::string& s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned low = 0x80, high = 0xbf;  // the second byte's range
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) low = 0xa0;
    if (c == 0xed) high = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused here, before its later bytes are read.
  if (i + n > s.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xbf) return 0;
  }
  return n;
}

namespace {

std::string number(double v, const char* format) {
  if (!std::isfinite(v)) return "null";
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

std::string whole(uint64_t v) { return std::to_string(v); }

std::string point(int x, int y) { return "[" + std::to_string(x) + ", " + std::to_string(y) + "]"; }

}  // namespace

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = utf8Length(text, i);
    // Only one byte is passed over, so reading resumes at the very next one: a text ending in e2
    // 82 gives two replacement characters.
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.append(text, i, n);
    }
    // Every escaped character is ASCII, so n is 1 for it.
    i += n;
  }
  return out + "\"";
}

std::string jsonOf(const PairVerdict& v, const std::string& path) {
  std::string j = "{";
  if (!path.empty()) j += "\"path\": " + jsonString(path) + ", ";
  j += "\"first\": " + jsonString(v.first) + ", \"second\": " + jsonString(v.second);
  // Returns before v.d is read, and keeps the keys of a compared pair in the same order.
  if (v.status == kCheckRefused) {
    j += ", \"sizes\": null, \"pixels\": null, \"differing\": null, \"share\": null, "
         "\"largest\": null, \"at\": null, \"within\": null, \"mean\": null, \"psnr\": null, "
         "\"threshold\": " +
         std::to_string(v.threshold) +
         ", \"ignored\": null, \"antialiasing\": null, \"spots\": null, \"status\": 2, "
         "\"error\": " +
         jsonString(v.error) + "}";
    return j;
  }
  const Differences& d = v.d;
  j += ", \"sizes\": [" + point(v.sizes[0][0], v.sizes[0][1]) + ", " +
       point(v.sizes[1][0], v.sizes[1][1]) + "]";
  j += ", \"pixels\": " + whole(v.pixels) + ", \"differing\": " + whole(v.differing) +
       ", \"share\": " + number(shareOf(v), "%.6g") + ", \"largest\": " + std::to_string(d.largest);
  j += ", \"at\": " + (d.largest > 0 ? point(d.largestX, d.largestY) : std::string("null"));
  int x0, y0, x1, y1;
  // The corners are set by the call, and read only when it returns true.
  j += ", \"within\": " + (differingBounds(d, v.threshold, x0, y0, x1, y1)
                               ? "[" + std::to_string(x0) + ", " + std::to_string(y0) + ", " +
                                     std::to_string(x1) + ", " + std::to_string(y1) + "]"
                               : std::string("null"));
  j += ", \"mean\": " + number(meanDifference(d), "%.6f");
  j += ", \"psnr\": " + number(psnrOf(d), "%.2f");
  j += ", \"threshold\": " + std::to_string(v.threshold) + ", \"ignored\": " + whole(v.ignored) +
       ", \"antialiasing\": " + (v.antialiasing ? "true" : "false") + ", \"spots\": [";
  for (size_t i = 0; i < v.spots.size(); ++i) {
    j += (i > 0 ? ", " : "") + point(v.spots[i][0], v.spots[i][1]);
  }
  j += "], \"status\": " + std::to_string(v.status) + "}";
  return j;
}

// `which` counts from 0 but only_in from 1: for 1, first is null, second names the file and
// only_in is 2.
std::string jsonOfOnlyIn(const std::string& path, const std::string& file, int which) {
  return "{\"path\": " + jsonString(path) +
         ", \"first\": " + (which == 0 ? jsonString(file) : "null") +
         ", \"second\": " + (which == 1 ? jsonString(file) : "null") +
         ", \"only_in\": " + std::to_string(which + 1) + ", \"status\": 1}";
}

// Without a tolerance the over_tolerance key is left out, not written as 0.
std::string jsonOfTotals(const Totals& t) {
  return "{\"pairs\": " + std::to_string(t.pairs) +
         ", \"identical\": " + std::to_string(t.identical) +
         ", \"differing\": " + std::to_string(t.differing) +
         ", \"only_in_one\": " + std::to_string(t.onlyInOne) +
         ", \"failed\": " + std::to_string(t.failed) +
         (t.tolerant ? ", \"over_tolerance\": " + std::to_string(t.overTolerance) : "") + "}";
}

}  // namespace compare
