// A small deterministic hash for scattering noise, stars and test bytes
// over generated pictures; the same values on every machine.

#pragma once

#include <cstdint>

namespace samples {

inline uint32_t hash(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352dU;
  v ^= v >> 15;
  v *= 0x846ca68bU;
  v ^= v >> 16;
  return v;
}

}  // namespace samples
