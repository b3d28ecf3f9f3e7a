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
// enough for a window of 480 pixels, and few enough for the help panel to
// fit an area of 260 rows (16 lines of 15).
inline constexpr KeyUse kKeys[] = {
    {"f", "fade: the slider blends first into second"},
    {"s", "swipe: second picture left, first right"},
    {"d", "difference of the two, times a factor"},
    {"+ = -", "difference factor doubled or halved (1 to 16)"},
    {"m [ ]", "marks where they differ; threshold down, up"},
    {"n p", "next or previous spot that differs"},
    {"b", "side by side: first left, second right"},
    {"Tab", "slider to its farther end (and to fade)"},
    {"1 0", "zoom 100 % around the pointer; fit the canvas"},
    {"arrows", "pan (over the slider: move its knob)"},
    {"wheel", "zoom around the pointer; drag: pan"},
    {"r", "read both files again (saving them does too)"},
    {"? F1", "this help (a key, click or wheel hides it)"},
    {"q Esc", "quit"},
};

}  // namespace compare

#endif  // FADEWELL_COMPARE_KEYS_H
