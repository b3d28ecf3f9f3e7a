// The programs' traces on standard output: one event a line, which tests
// and scripts read as it happens, often through a pipe.

#ifndef FADEWELL_TRACE_LINES_H
#define FADEWELL_TRACE_LINES_H

#include <cstdio>

// Sends each line of standard output as it ends: to a pipe it would
// otherwise go only when the buffer fills or the program exits, and a
// signal would lose it. Call first thing in main.
inline void traceByLines() { std::setvbuf(stdout, nullptr, _IOLBF, 0); }

#endif  // FADEWELL_TRACE_LINES_H
