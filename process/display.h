// The display a GLUT program will open, tried before the program does any
// long work, so that one that cannot be had is told at once, in the
// program's words.

#ifndef FADEWELL_PROCESS_DISPLAY_H
#define FADEWELL_PROCESS_DISPLAY_H

#include <string>

enum class DisplayNeeds { kConnection, kOpenGl };

// fail()s unless the display `asked` (GLUT's -display value; DISPLAY's
// when empty) opens and, with kOpenGl, has OpenGL (GLX). Built without
// Xlib, it checks only that there is a name.
void checkDisplay(const std::string& asked, DisplayNeeds needs);

#endif
