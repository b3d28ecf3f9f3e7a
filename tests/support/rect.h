// A window's rectangle: position in its parent, and size.

#ifndef FADEWELL_TESTS_SUPPORT_RECT_H
#define FADEWELL_TESTS_SUPPORT_RECT_H

#include <ostream>

namespace support {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  bool operator<(const Rect& o) const {
    if (x != o.x) return x < o.x;
    if (y != o.y) return y < o.y;
    if (width != o.width) return width < o.width;
    return height < o.height;
  }
  bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// As X geometry: WIDTHxHEIGHT+X+Y.
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

}  // namespace support

#endif  // FADEWELL_TESTS_SUPPORT_RECT_H
