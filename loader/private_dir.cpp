// The private folder and the signals around it. The folder's path is kept
// in a fixed buffer, and removed with system calls alone, so that a signal
// handler can do it.

#include "loader/private_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

char privatePath[PATH_MAX] = "";
// Set once the path is whole, cleared before it goes; the process that made
// it (a forked child shares the path but not the folder).
volatile sig_atomic_t havePath = 0;
pid_t owner = 0;

char partPath[PATH_MAX] = "";
volatile sig_atomic_t havePart = 0;
pid_t partOwner = 0;

int failStatus = 1;

struct sigaction kept[kSignalCount];
bool replaced[kSignalCount] = {};

// Empties the folder open as `fd`, folders in it `depth` levels down too.
// Entries removed while the folder is read may hide others from that
// reading, so it is read again until a pass removes nothing.
void emptyDir(int fd, int depth) {
  for (int pass = 0; pass < 64; ++pass) {
    if (lseek(fd, 0, SEEK_SET) != 0) return;
    bool removed = false;
    alignas(dirent64) char buffer[4096];
    for (ssize_t got; (got = getdents64(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(fd, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (errno != EISDIR || depth == 0) continue;
        const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
          emptyDir(sub, depth - 1);
          close(sub);
        }
        if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
    if (!removed) return;
  }
}

// While the path is set or cleared, and the folder made or removed, the
// ending signals wait (EndingSignalsHeld): a handler then never finds half
// a path, nor a folder being made or half removed by the thread it
// interrupts.

void removePartFile() {
  if (havePart != 0 && getpid() == partOwner) unlink(partPath);
  havePart = 0;
}

void removeAndEnd(int sig) {
  const int saved = errno;
  removePartFile();
  removePrivateDir();
  errno = saved;
  // Ended by the signal itself, once this handler returns.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

sigset_t endingSignalsNotIgnored() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEndingSignals) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set, sig);
  }
  return set;
}

std::string makePrivateDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  const std::string pattern = parent + "/" + prefix + "XXXXXX";
  if (pattern.size() >= sizeof privatePath) {
    fail("cannot make a private directory in " + parent + ": " + std::strerror(ENAMETOOLONG));
  }
  char name[PATH_MAX];
  std::memcpy(name, pattern.c_str(), pattern.size() + 1);
  int error = 0;
  {
    const EndingSignalsHeld held;
    if (mkdtemp(name) == nullptr) {
      error = errno;
    } else {
      std::memcpy(privatePath, name, pattern.size() + 1);
      owner = getpid();
      havePath = 1;
      return name;
    }
  }
  fail("cannot make a private directory in " + parent + ": " + std::strerror(error));
}

void removePrivateDir() {
  const EndingSignalsHeld held;
  if (havePath == 0 || getpid() != owner) return;
  havePath = 0;
  // Another thread may still be writing into it: empty it again then.
  for (int attempt = 0; rmdir(privatePath) != 0 && errno == ENOTEMPTY && attempt < 8; ++attempt) {
    const int fd = open(privatePath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    emptyDir(fd, 8);
    close(fd);
  }
}

bool remakePrivateDir(std::string& error) {
  const EndingSignalsHeld held;
  if (havePath != 0) return true;
  if (privatePath[0] == '\0' || getpid() != owner) {
    error = "the private directory was never made";
    return false;
  }
  // mkdir fails on a name that anything else holds now: never a folder
  // of someone else's.
  if (mkdir(privatePath, 0700) != 0) {
    error = std::string("cannot make the private directory ") + privatePath +
            " again: " + std::strerror(errno);
    return false;
  }
  havePath = 1;
  return true;
}

void removePrivateDirOnSignals(const sigset_t& signals) {
  for (int n = 0; n < kSignalCount; ++n) {
    const int sig = kEndingSignals[n];
    if (sigismember(&signals, sig) != 1) continue;
    struct sigaction handler {};
    handler.sa_handler = removeAndEnd;
    sigemptyset(&handler.sa_mask);
    // One handler at a time: a second would find the folder half gone.
    for (const int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
    replaced[n] = sigaction(sig, &handler, &kept[n]) == 0;
  }
}

void restoreSignals() {
  for (int n = 0; n < kSignalCount; ++n) {
    if (replaced[n]) sigaction(kEndingSignals[n], &kept[n], nullptr);
    replaced[n] = false;
  }
}

void removePartFileAtEnd(const std::string& path) {
  const EndingSignalsHeld held;
  if (path.size() >= sizeof partPath) return;
  std::memcpy(partPath, path.c_str(), path.size() + 1);
  partOwner = getpid();
  havePart = 1;
}

void forgetPartFile() {
  const EndingSignalsHeld held;
  havePart = 0;
}

void setFailStatus(int status) { failStatus = status; }

void fail(const std::string& message) {
  {
    const EndingSignalsHeld held;
    removePartFile();
  }
  removePrivateDir();
  std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
  std::exit(failStatus);
}
