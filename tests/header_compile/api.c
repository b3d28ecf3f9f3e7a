// Compiled, never run, by check.cmake: as C and as C++, with and without
// VORN_IMPLEMENTATION. The header needs no other include, and every name of
// its interface takes the types that callers pass.

#include <vorn/vorn.h>

#if !defined(VORN_VERSION_PATCH) || VORN_VERSION_MAJOR != 1 || VORN_VERSION_MINOR < 1
#error "vorn.h does not say it is version 1.1 or a later 1.x"
#endif

static void update(float fraction) { (void)fraction; }

static void updateWith(float fraction, void* user_data) {
  (void)fraction;
  (void)user_data;
}

int useEveryName(int window, const VORNslider* record);

int useEveryName(int window, const VORNslider* record) {
  const int sliders[] = {
      vornVerticalSlider(window, -21, 0, 20, -1, 0.5f, update),
      vornHorizontalSlider(window, 0, -1, -22, 20, 0.0f, update),
      vornVerticalSliderUcall(window, 0, 0, 20, -21, 1.0f, updateWith, &window),
      vornHorizontalSliderUcall(window, 21, 0, -22, 20, 0.25f, updateWith, &window),
  };
  vornReshape(240, 180);
  vornSetFraction(sliders[0], vornGetFraction(sliders[3]));
  vornSwapBuffers();
  (void)record;
  return sliders[1] + sliders[2];
}
