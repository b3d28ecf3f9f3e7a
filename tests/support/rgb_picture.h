// Pictures as the compare program's view takes them, 8-bit RGB rows, for
// the tests of its maths.

#pragma once

#include <cstddef>
#include <vector>

namespace support {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// Every channel depends on x, y and the channel, so shifted or mirrored
// blocks differ, and neighbours differ by odd amounts so averages round.
inline RgbPicture rgbPattern(int width, int height, int seed) {
  RgbPicture p{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v[3] = {x * 37 + y * 11 + seed, (x ^ (y * 3)) * 29 + seed, x * y + 7 * seed};
      for (int c = 0; c < 3; ++c) p.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = v[c] & 255;
    }
  }
  return p;
}

}  // namespace support
