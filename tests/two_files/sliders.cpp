// sliders.c, compiled as C++.
#include "sliders.c"
