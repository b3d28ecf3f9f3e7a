// The private folder. Its path is kept in a fixed buffer, and the folder
// removed with system calls alone, so that a signal handler can do it.

#include "loader/private_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "process/ending_signals.h"
#include "process/program.h"

namespace {

char privatePath[PATH_MAX] = "";
// Set once the path is whole, cleared before it goes; the process that made
// it (a forked child shares the path but not the folder).
volatile sig_atomic_t havePath = 0;
pid_t owner = 0;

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

}  // namespace

// While the path is set or cleared, and the folder made or removed, the
// ending signals wait (EndingSignalsHeld): a handler then never finds half
// a path, nor a folder being made or half removed by the thread it
// interrupts.

std::string makePrivateDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  const std::string pattern = parent + "/" + prefix + "XXXXXX";
  if (pattern.size() >= sizeof privatePath) {
    fail("cannot make a private directory in " + parent + ": " + std::strerror(ENAMETOOLONG));
  }
  char name[PATH_MAX];
  std::memcpy(name, pattern.c_str(), pattern.size() + 1);
  cleanUpAtEnd(removePrivateDir);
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
