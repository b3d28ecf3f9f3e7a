// main.c, compiled as C++.
#include "main.c"
