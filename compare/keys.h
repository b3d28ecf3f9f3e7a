// fadewell-compare's keys and pointer actions, and what each does: one
// table for the help panel in the window and for --help.

#ifndef FADEWELL_COMPARE_KEYS_H
#define FADEWELL_COMPARE_KEYS_H

namespace compare {

struct KeyUse {
  const char* keys;  // as a user names them, several apart by spaces
  const char* does;
};

// ASCII only, so that GLUT's bitmap fonts draw every character; short
// enough for a window of 480 pixels.
inline constexpr KeyUse kKeys[] = {
    {"f", "fade: the slider blends first into second"},
    {"s", "swipe: second picture left, first right"},
    {"d", "difference of the two, times a factor"},
    {"+ =", "difference factor times 2 (up to 16)"},
    {"-", "difference factor halved (down to 1)"},
    {"Tab", "slider to its farther end (and to fade)"},
    {"1", "zoom 100 % around the pointer"},
    {"0", "fit the canvas into the window"},
    {"arrows", "pan (over the slider: move its knob)"},
    {"wheel", "zoom in or out around the pointer"},
    {"drag", "pan the picture"},
    {"? F1", "this help (a key, click or wheel hides it)"},
    {"q Esc", "quit"},
};

}  // namespace compare

#endif  // FADEWELL_COMPARE_KEYS_H
