// The program's name, its failure and its cleanups. What the cleanups use
// is kept in fixed buffers and set with the ending signals held, so that a
// signal handler can run them.

#include "process/program.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process/ending_signals.h"

namespace {

const char* nameSet = nullptr;
int failStatus = 1;

constexpr int kMaxCleanups = 4;
void (*cleanups[kMaxCleanups])() = {};
volatile sig_atomic_t cleanupCount = 0;

char partPath[PATH_MAX] = "";
volatile sig_atomic_t havePart = 0;
pid_t partOwner = 0;

// A forked child inherits the path and the flag, so the process id decides who unlinks. Clearing
// the flag makes a second call do nothing.
void removePartFile() {
  if (havePart != 0 && getpid() == partOwner) unlink(partPath);
  havePart = 0;
}

}  // namespace

void setProgramName(const char* name) { nameSet = name; }

const char* programName() { return nameSet != nullptr ? nameSet : program_invocation_short_name; }

void setFailStatus(int status) { failStatus = status; }

void fail(const std::string& message) {
  runEndCleanups();
  std::fprintf(stderr, "%s: %s\n", programName(), message.c_str());
  std::exit(failStatus);
}

std::string escapedText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Tested unsigned: where char is signed, bytes from 0x80 up (UTF-8) would be negative and pass
    // as control characters; here they are copied unchanged.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      // Holds a backslash, x, two digits and the final null: byte 0x1b gives \x1b.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string quotedName(const std::string& name) { return "\"" + escapedText(name) + "\""; }

void cleanUpAtEnd(void (*cleanup)()) {
  const EndingSignalsHeld held;
  for (int n = 0; n < cleanupCount; ++n) {
    // Registering a function again changes nothing, so repeated callers use up one slot.
    if (cleanups[n] == cleanup) return;
  }
  if (cleanupCount == kMaxCleanups) {
    std::fprintf(stderr, "%s: more than %d cleanups at the end\n", programName(), kMaxCleanups);
    std::abort();
  }
  // The slot is filled before the count covers it, so runEndCleanups never calls a null pointer.
  cleanups[cleanupCount] = cleanup;
  cleanupCount = cleanupCount + 1;
}

void runEndCleanups() {
  const int saved = errno;
  {
    const EndingSignalsHeld held;
    removePartFile();
  }
  // They run in the order registered, after the part file is gone and with the signals no longer
  // held here; a cleanup that needs them held does so itself, as removePrivateDir does.
  for (int n = 0; n < cleanupCount; ++n) cleanups[n]();
  errno = saved;
}

void removePartFileAtEnd(const std::string& path) {
  const EndingSignalsHeld held;
  if (path.size() >= sizeof partPath) return;
  std::memcpy(partPath, path.c_str(), path.size() + 1);
  partOwner = getpid();
  // The handler may run in another thread: the name is whole before it
  // counts.
  std::atomic_thread_fence(std::memory_order_release);
  havePart = 1;
}

void forgetPartFile() {
  const EndingSignalsHeld held;
  // Only the flag is cleared: the file stays on disk, and later cleanups leave it alone.
  havePart = 0;
}
