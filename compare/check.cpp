#include "compare/check.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spng.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "compare/differences.h"
#include "compare/folders.h"
#include "compare/json.h"
#include "compare/load.h"
#include "compare/view.h"
#include "loader/picture.h"
#include "process/ending_signals.h"
#include "process/program.h"

namespace compare {
namespace {

// ---------------------------------------------------------------- the marks file

// zlib level 1 and the Sub filter, the fastest measured: a 5640 × 3172
// photograph's marks in 0.6 s on two cores, where level 3 took 1.5 s for
// 12 % fewer bytes and libvips's pngsave 0.95 s at level 1 (from a whole
// image in memory, which --check never holds).
constexpr int kPngLevel = 1;

struct Marks {
  std::string named;   // as the command line names it
  std::string target;  // the file replaced: the one named, or where its link leads
  std::string part;    // the new file beside it, renamed over it once whole
  // Where target and part are: the working folder, or a folder of the
  // marks' own, in which a link is replaced itself (never followed out).
  int dir = AT_FDCWD;
  int fd = -1;
  int threshold = 0;
  PictureFormat format = PictureFormat::kPng;  // as the name's extension says
  spng_ctx* png = nullptr;
  std::vector<unsigned char> row;
  // JPEG and WebP: libvips encodes the whole picture at the end.
  PictureBytes whole;
  int width = 0, height = 0;
  std::string trouble;  // why it could not be written; "" so far
};

bool wanted(const Marks& m) { return !m.named.empty(); }

std::string cannotWrite(const Marks& m, const std::string& why) {
  return "cannot write the marks to " + quotedName(m.named) + ": " + why;
}

int writeOut(spng_ctx*, void* user, void* data, size_t length) {
  Marks& m = *static_cast<Marks*>(user);
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = write(m.fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (m.trouble.empty()) m.trouble = cannotWrite(m, std::strerror(n < 0 ? errno : EIO));
      return SPNG_IO_ERROR;
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

// The format the name's extension asks for, any case; false for none
// written.
bool formatNamed(const std::string& name, PictureFormat& format) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") {
    format = PictureFormat::kPng;
  } else if (extension == "webp") {
    format = PictureFormat::kWebp;
  } else if (extension == "jpg" || extension == "jpeg") {
    format = PictureFormat::kJpeg;
  } else {
    return false;
  }
  return true;
}

// Refuses a marks file that would replace something it must not: a
// directory, a device or the like, or either picture. "" when it may be
// written.
std::string replaces(const Marks& m, const std::vector<std::string>& pictures) {
  struct stat out {};
  const bool own = m.dir != AT_FDCWD;
  if (fstatat(m.dir, own ? m.target.c_str() : m.named.c_str(), &out,
              own ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
    // A dangling link is replaced; a missing folder shows when writing.
    if (errno == ENOENT) return "";
    return cannotWrite(m, std::strerror(errno));
  }
  const std::string name = quotedName(m.named);
  if (S_ISDIR(out.st_mode)) return name + " is a directory, not a file for the marks";
  if (!S_ISREG(out.st_mode) && !(own && S_ISLNK(out.st_mode))) {
    return name + " is not a regular file: the marks would replace it";
  }
  for (const std::string& p : pictures) {
    struct stat picture {};
    if (noPicture(p) || p == "-" || stat(p.c_str(), &picture) != 0) continue;
    if (picture.st_dev == out.st_dev && picture.st_ino == out.st_ino) {
      return name + " is the picture " + quotedName(p) + ": the marks would replace it";
    }
  }
  return "";
}

// replaces(), then a name that names no format written. "" when the marks
// may be written, their format set.
std::string refused(Marks& m, const std::vector<std::string>& pictures) {
  const std::string trouble = replaces(m, pictures);
  if (!trouble.empty() || formatNamed(m.named, m.format)) return trouble;
  return quotedName(m.named) +
         " names no format the marks are written in (.png, .webp, .jpg or .jpeg)";
}

// Makes the new file beside the one it replaces (a link's target, so the
// link stays, in the working folder), as a new file is made: mode 0666
// less the umask.
void openPart(Marks& m) {
  std::string folder, base;
  if (m.dir == AT_FDCWD) {
    m.target = m.named;
    char resolved[PATH_MAX];
    struct stat link {};
    if (lstat(m.named.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        realpath(m.named.c_str(), resolved) != nullptr) {
      m.target = resolved;
    }
    const size_t slash = m.target.rfind('/');
    folder = slash == std::string::npos ? "" : m.target.substr(0, slash + 1);
    base = slash == std::string::npos ? m.target : m.target.substr(slash + 1);
  } else {
    base = m.target;
  }
  // The whole path, for the cleanups.
  const size_t slash = m.named.rfind('/');
  const std::string shownFolder = m.dir == AT_FDCWD            ? folder
                                  : slash == std::string::npos ? ""
                                                               : m.named.substr(0, slash + 1);
  const EndingSignalsHeld held;
  int error = 0;
  for (int attempt = 0; attempt < 100 && m.fd < 0; ++attempt) {
    const std::string part =
        "." + base + ".fadewell-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    // Known to the cleanups before it is made: the signals' handler may run
    // in another thread, which holding them here does not stop.
    removePartFileAtEnd(shownFolder + part);
    m.fd = openat(m.dir, (folder + part).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = errno;
    if (m.fd >= 0) {
      m.part = folder + part;
    } else {
      forgetPartFile();
      if (error != EEXIST) break;
    }
  }
  if (m.fd < 0) m.trouble = cannotWrite(m, std::strerror(error));
}

void startMarks(Marks& m, int width, int height) {
  m.width = width;
  m.height = height;
  m.row.resize(static_cast<size_t>(width) * 3);
  if (m.format != PictureFormat::kPng) {
    m.whole.resize(m.row.size() * height);
    return;
  }
  m.png = spng_ctx_new(SPNG_CTX_ENCODER);
  if (m.png == nullptr) {
    m.trouble = cannotWrite(m, std::strerror(ENOMEM));
    return;
  }
  spng_ihdr header{};
  header.width = static_cast<uint32_t>(width);
  header.height = static_cast<uint32_t>(height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  int e = spng_set_png_stream(m.png, writeOut, &m);
  if (e == 0) e = spng_set_ihdr(m.png, &header);
  if (e == 0) e = spng_set_option(m.png, SPNG_IMG_COMPRESSION_LEVEL, kPngLevel);
  if (e == 0) e = spng_set_option(m.png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
  if (e == 0) {
    e = spng_encode_image(m.png, nullptr, 0, SPNG_FMT_PNG,
                          SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  }
  if (e != 0 && m.trouble.empty()) m.trouble = cannotWrite(m, spng_strerror(e));
}

void writeRows(Marks& m, const Canvas& canvas, int from, int to) {
  for (int y = from; y < to && m.trouble.empty(); ++y) {
    if (m.format != PictureFormat::kPng) {
      marksImageRow(canvas, m.threshold, y, m.whole.data() + m.row.size() * y);
      continue;
    }
    marksImageRow(canvas, m.threshold, y, m.row.data());
    const int e = spng_encode_row(m.png, m.row.data(), m.row.size());
    if (e != 0 && e != SPNG_EOI && m.trouble.empty()) m.trouble = cannotWrite(m, spng_strerror(e));
  }
}

// libvips's threads, started by the encoder, must not take the ending
// signals: it runs in a thread that blocks them.
void encodeWhole(Marks& m) {
  std::string why;
  bool encoded = false;
  try {
    threadWithoutEndingSignals([&] {
      encoded = encodePicture(m.fd, m.whole.data(), m.width, m.height, m.format, why);
    }).join();
  } catch (const std::system_error& e) {
    why = e.what();
  }
  if (!encoded) m.trouble = cannotWrite(m, why);
}

// The whole file in place of the one named; false with `trouble` set.
bool finish(Marks& m) {
  spng_ctx_free(m.png);
  m.png = nullptr;
  if (m.trouble.empty() && m.format != PictureFormat::kPng) encodeWhole(m);
  m.whole = PictureBytes();
  if (m.trouble.empty() && fsync(m.fd) != 0) m.trouble = cannotWrite(m, std::strerror(errno));
  if (m.fd >= 0 && close(m.fd) != 0 && m.trouble.empty()) {
    m.trouble = cannotWrite(m, std::strerror(errno));
  }
  m.fd = -1;
  if (!m.trouble.empty()) return false;
  const EndingSignalsHeld held;
  if (renameat(m.dir, m.part.c_str(), m.dir, m.target.c_str()) != 0) {
    m.trouble = cannotWrite(m, std::strerror(errno));
    return false;
  }
  forgetPartFile();
  return true;
}

// Leaves nothing behind.
void drop(Marks& m) {
  spng_ctx_free(m.png);
  m.png = nullptr;
  if (m.fd >= 0) close(m.fd);
  m.fd = -1;
  if (!m.part.empty()) unlinkat(m.dir, m.part.c_str(), 0);
  forgetPartFile();
}

// ---------------------------------------------------------------- the check

// One marks file is written at a time: the cleanups know of one part file.
std::mutex marksWriting;

// The marks of a pair compared whole, in a folder of the marks' own.
std::string writeMarks(const MarksPlace& place, int threshold, const Canvas& canvas,
                       const std::vector<std::string>& pictures) {
  const std::lock_guard<std::mutex> lock(marksWriting);
  Marks m;
  m.named = place.rootShown + "/" + place.path;
  m.threshold = threshold;
  std::string error;
  m.dir = openFoldersOf(place.root, place.path, place.rootShown, m.target, error);
  if (m.dir < 0) return error;
  error = refused(m, pictures);
  if (error.empty()) {
    openPart(m);
    if (m.trouble.empty()) startMarks(m, canvas.width, canvas.height);
    writeRows(m, canvas, 0, canvas.height);
    if (!finish(m)) {
      drop(m);
      error = m.trouble;
    }
  }
  close(m.dir);
  return error;
}

// The rows a check is done with go back to the system as it passes them:
// its verdict and its marks need no whole picture. A decoder may still
// read the row above the one it writes (a PNG's filters), so the last row
// of each run stays; only whole pages go.
struct Released {
  uintptr_t upTo = 0;  // the first byte not yet given back
};

// Gives back what lies wholly in rows 0 … done − 2 of the picture.
void release(const Picture& p, int done, Released& r) {
  const int rows = std::min(done, p.height) - 1;
  if (rows <= 0 || p.rgb.empty()) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(p.rgb.data());
  const uintptr_t from = std::max(r.upTo, (start + page - 1) & ~(page - 1));
  const uintptr_t to = (start + static_cast<size_t>(rows) * p.width * 3) & ~(page - 1);
  if (to <= from) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  r.upTo = to;
}

}  // namespace

std::string writeOut(const std::string& text) {
  // Standard output is line-buffered: a write that fails shows as its error.
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return std::string("cannot write the verdict to standard output: ") +
           std::strerror(errno != 0 ? errno : EIO);
  }
  return "";
}

void printOut(const std::string& text) {
  const std::string error = writeOut(text);
  if (!error.empty()) fail(error);
}

PairVerdict checkPair(const std::string paths[2], int threshold, const Tolerance& tolerance,
                      const MarksPlace* marks) {
  Picture pictures[2];
  Canvas canvas;
  Differences d;
  std::string error;
  const bool loaded = loadPairRowByRow(paths, pictures, canvas, error, [&](int from, int to) {
    if (from == 0) startDifferences(d, canvas);
    addDifferenceRows(d, canvas.layer[0].level[0], canvas.layer[1].level[0], from, to);
  });
  if (!loaded) return failedVerdict(paths, error);
  PairVerdict v = verdictOf(paths, pictures, canvas, d, threshold, tolerance);
  if (marks != nullptr && differs(v)) {
    error = writeMarks(*marks, threshold, canvas, {paths[0], paths[1]});
    if (!error.empty()) return failedVerdict(paths, error);
  }
  return v;
}

int runCheck(const Options& options) {
  setFailStatus(kCheckRefused);
  if (isFolderPair(options)) return runFolders(options);
  if (!options.report.empty()) {
    fail("\"--report\" needs two folders of pictures: " + quotedName(options.pictures[0]) +
         " and " + quotedName(options.pictures[1]) + " are not");
  }
  Marks marks;
  marks.named = options.marks;
  marks.threshold = options.threshold;
  std::string error;
  if (wanted(marks)) {
    error = refused(marks, options.pictures);
    if (!error.empty()) fail(error);
  }
  const std::string paths[2] = {options.pictures[0], options.pictures[1]};
  Picture pictures[2];
  Canvas canvas;
  Differences d;
  Released released[2];
  const bool loaded = loadPairRowByRow(paths, pictures, canvas, error, [&](int from, int to) {
    if (from == 0) {
      startDifferences(d, canvas);
      // Once the signals' handler is there, and the pictures have passed
      // their checks.
      if (wanted(marks)) openPart(marks);
      if (wanted(marks) && marks.trouble.empty()) startMarks(marks, canvas.width, canvas.height);
    }
    addDifferenceRows(d, canvas.layer[0].level[0], canvas.layer[1].level[0], from, to);
    if (wanted(marks)) writeRows(marks, canvas, from, to);
    // A picture shorter than the canvas lies lower on it than its rows.
    for (int n = 0; n < 2; ++n) {
      release(pictures[n], to - canvas.layer[n].level[0].y, released[n]);
    }
  });
  if (!loaded) {
    drop(marks);
    if (options.json) printOut(jsonOf(failedVerdict(paths, error)) + "\n");
    fail(error);
  }
  const PairVerdict v = verdictOf(paths, pictures, canvas, d, options.threshold, options.tolerance);
  // The marks of a pair that does not differ are not kept: a file there
  // stays as it was.
  if (wanted(marks) && !differs(v)) drop(marks);
  if (wanted(marks) && differs(v) && !finish(marks)) {
    drop(marks);
    if (options.json) printOut(jsonOf(failedVerdict(paths, marks.trouble)) + "\n");
    fail(marks.trouble);
  }
  pictureLoaderStop();
  printOut(options.json ? jsonOf(v) + "\n" : verdictLines(v));
  return v.status;
}

}  // namespace compare
