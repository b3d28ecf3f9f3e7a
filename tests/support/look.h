// The colours a vorn slider draws with, as vorn/vorn.h defines them (the
// float components it gives glColor3f), their 8-bit values on the screen,
// and a tolerant comparison of a pixel with them.

#ifndef FADEWELL_TESTS_SUPPORT_LOOK_H
#define FADEWELL_TESTS_SUPPORT_LOOK_H

#include <cmath>
#include <cstdlib>

namespace support {

struct Colour {
  float r, g, b;
};

// Every colour of the toolkit's is a reddish grey: green and blue equal.
constexpr Colour grey(float r, float gb) { return {r, gb, gb}; }

constexpr Colour kKnobFace = grey(0.575f, 0.5f);
constexpr Colour kTroughFace = grey(0.475f, 0.3f);
constexpr Colour kLightGroove = grey(0.975f, 0.9f);
constexpr Colour kDarkGroove = grey(0.175f, 0.1f);
constexpr float kLitGain = 0.15f;  // a lit knob is this much brighter

// A bevel line drawn with the offset `c`: light lines get darker and dark
// ones lighter as it grows.
inline Colour bevelLine(bool light, float c) {
  return light ? grey(0.875f - c, 0.8f - c) : grey(c + 0.275f, c + 0.2f);
}

// Line `i` (0 the outermost, up to 2) along a box's lower and right edges:
// dark on a raised box, light on a sunken one; lighter on a lit one.
inline Colour lowerRightBevel(bool raised, bool lit, int i) {
  return bevelLine(!raised, static_cast<float>(i) / 15.0f + (lit ? kLitGain : 0.0f));
}

// Line `i` along its upper and left edges, the other way round and never lit.
inline Colour upperLeftBevel(bool raised, int i) {
  return bevelLine(raised, static_cast<float>(i) / 15.0f);
}

// The face of a raised box (the knob) or a sunken one (the trough).
inline Colour face(bool raised, bool lit) {
  const Colour c = raised ? kKnobFace : kTroughFace;
  const float gain = lit ? kLitGain : 0.0f;
  return {c.r + gain, c.g + gain, c.b + gain};
}

// A component as an 8-bit channel: 255 × c, rounded.
inline int byteOf(float c) { return static_cast<int>(std::lround(static_cast<double>(c) * 255.0)); }

// Whether the RGB pixel `p` shows `c` within `tolerance` in each channel.
inline bool near(const unsigned char* p, Colour c, int tolerance) {
  return std::abs(p[0] - byteOf(c.r)) <= tolerance && std::abs(p[1] - byteOf(c.g)) <= tolerance &&
         std::abs(p[2] - byteOf(c.b)) <= tolerance;
}

// What the process tests allow: two steps in each channel.
constexpr int kTolerance = 2;

// The knob's face, unlit or lit while hovered.
inline bool knobFace(const unsigned char* p, bool lit) {
  return near(p, face(true, lit), kTolerance);
}
inline bool anyKnobFace(const unsigned char* p) { return knobFace(p, false) || knobFace(p, true); }

}  // namespace support

#endif  // FADEWELL_TESTS_SUPPORT_LOOK_H
