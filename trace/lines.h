// The programs' traces on standard output: one event a line, which tests
// and scripts read as it happens, often through a pipe.

#ifndef FADEWELL_TRACE_LINES_H
#define FADEWELL_TRACE_LINES_H

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

// Sends each line of standard output as it ends: to a pipe it would
// otherwise go only when the buffer fills or the program exits, and a
// signal would lose it. Call first thing in main.
inline void traceByLines() { std::setvbuf(stdout, nullptr, _IOLBF, 0); }

// Sends several lines in one write, after what is buffered: a reader
// then never sees the first without the others (line buffering would
// write them one by one).
inline void traceTogether(const std::string& lines) {
  std::fflush(stdout);
  for (size_t sent = 0; sent < lines.size();) {
    const ssize_t n = write(STDOUT_FILENO, lines.data() + sent, lines.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

#endif  // FADEWELL_TRACE_LINES_H
