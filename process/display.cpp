/*
 * Settles on one display name, then, where Xlib is compiled in, opens a trial connection and
 * closes it again before returning. Each failure ends the program through fail().
 */
#include "process/display.h"

#ifdef FADEWELL_PROCESS_OPENS_DISPLAY
#include <GL/glx.h>
#include <X11/Xlib.h>
#endif

#include <cstdlib>

#include "process/program.h"

void checkDisplay(const std::string& asked, DisplayNeeds needs) {
  const char* set = std::getenv("DISPLAY");
  const std::string name = !asked.empty() ? asked : set != nullptr ? set : "";
  if (name.empty()) fail("cannot open the display: DISPLAY is not set");
#ifdef FADEWELL_PROCESS_OPENS_DISPLAY
  Display* d = XOpenDisplay(name.c_str());
  if (d == nullptr) fail("cannot open the display " + quotedName(name));
  int errorBase = 0, eventBase = 0;
  // GLX is queried only for kOpenGl; the answer is kept so that the connection closes before
  // fail() exits.
  const bool drawsGl =
      needs != DisplayNeeds::kOpenGl || glXQueryExtension(d, &errorBase, &eventBase);
  XCloseDisplay(d);
  if (!drawsGl) fail("the display " + quotedName(name) + " has no OpenGL (GLX)");
#else
  (void)needs;
#endif
}
