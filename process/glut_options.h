// The command-line options freeglut's glutInit takes, which the programs
// that read their own command line pass on to GLUT, and whether each takes
// the next argument as its value.

#ifndef FADEWELL_PROCESS_GLUT_OPTIONS_H
#define FADEWELL_PROCESS_GLUT_OPTIONS_H

#include <string>

struct GlutOption {
  const char* name;
  bool value;
};

constexpr GlutOption kGlutOptions[] = {
    {"-display", true},   {"-geometry", true}, {"-iconic", false}, {"-direct", false},
    {"-indirect", false}, {"-gldebug", false}, {"-sync", false}};

// The option `arg` names, or null.
inline const GlutOption* glutOption(const std::string& arg) {
  for (const GlutOption& o : kGlutOptions) {
    if (arg == o.name) return &o;
  }
  return nullptr;
}

#endif
