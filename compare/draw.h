// fadewell-compare's window drawn in GL from its model: the picture area
// (the model's frames), the slider strip's ground, the status bar and the
// help panel. Shared by the program and its benchmark.

#ifndef FADEWELL_COMPARE_DRAW_H
#define FADEWELL_COMPARE_DRAW_H

#include <string>

#include "compare/model.h"

namespace compare {

// Draws the whole window, width × height, into GL's current drawable (not
// swapped), its bar reading `bar`; the area's frames are rendered first.
void drawWindow(Model& m, int width, int height, const std::string& bar);

}  // namespace compare

#endif  // FADEWELL_COMPARE_DRAW_H
