// A vorn slider seen from outside: where its knob face shows in the pixels
// of its window, and where the pointer goes for a slider coordinate. Slider
// coordinates run along the slider's axis from its bottom-left corner.

#ifndef FADEWELL_TESTS_SUPPORT_KNOBS_H
#define FADEWELL_TESTS_SUPPORT_KNOBS_H

#include <algorithm>
#include <ostream>

#include "tests/support/look.h"
#include "tests/support/rect.h"
#include "tools/xwin.h"

namespace support {

// First and last slider coordinate of the face, or −1, −1 for none.
struct Extent {
  int lo = -1;
  int hi = -1;
  bool operator==(const Extent& o) const { return lo == o.lo && hi == o.hi; }
};

inline std::ostream& operator<<(std::ostream& os, const Extent& e) {
  return os << e.lo << "…" << e.hi;
}

// The face along the line 10 pixels across the slider `r` of the captured
// window, clear of the bevels; the grooves lie between its ends.
inline Extent faceOf(const xwin::Pixels& px, const Rect& r, bool vertical) {
  Extent e;
  const int length = vertical ? r.height : r.width;
  for (int c = 0; c < length; ++c) {
    const int x = vertical ? r.x + 10 : r.x + c;
    const int y = vertical ? r.y + r.height - 1 - c : r.y + r.height - 1 - 10;
    if (x < 0 || y < 0 || x >= px.width || y >= px.height || !anyKnobFace(px.at(x, y))) continue;
    if (e.lo < 0) e.lo = c;
    e.hi = c;
  }
  return e;
}

// The fraction a slider reports with its knob `offset` pixels along a
// travel of `span`: divided in double, rounded to float. Without a travel
// (span ≤ 0) the knob is at one end or the other, offset 0 or 1.
inline float fraction(int offset, int span) {
  if (span <= 0) return offset == 0 ? 0.0f : 1.0f;
  return static_cast<float>(static_cast<double>(offset) / span);
}

// The fraction of a knob at `knob` on a slider `length` long: its travel
// starts at 23 and spans length − 49.
inline float fractionAt(int knob, int length) { return fraction(knob - 23, length - 49); }

// What a knob at `knob` shows: knob − 17 … knob + 19, cut to the slider.
inline Extent faceFor(int knob, int length) {
  return {std::max(knob - 17, 0), std::min(knob + 19, length - 1)};
}

// The window point for slider coordinate `c`. A vertical slider's pointer
// coordinate is its height minus GLUT's y, so its top row is c = height.
inline void pointAt(const Rect& r, bool vertical, int c, int& x, int& y) {
  x = vertical ? r.x + r.width / 2 : r.x + c;
  y = vertical ? r.y + r.height - c : r.y + r.height / 2;
}

}  // namespace support

#endif  // FADEWELL_TESTS_SUPPORT_KNOBS_H
