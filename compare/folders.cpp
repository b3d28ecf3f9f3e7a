#include "compare/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "compare/check.h"
#include "compare/json.h"
#include "compare/load.h"
#include "compare/report.h"
#include "compare/verdict.h"
#include "compare/view/pool.h"
#include "process/ending_signals.h"
#include "process/program.h"

namespace compare {
namespace {

// The pairs compared at once, at most: their pictures are in memory.
constexpr int kMostPairs = 4;

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder's own path, every link resolved; "" when there is none.
std::string resolved(const std::string& path) {
  char out[PATH_MAX];
  return realpath(path.c_str(), out) != nullptr ? std::string(out) : std::string();
}

// `path` below `folder` as named, one slash between.
std::string below(const std::string& folder, const std::string& path) {
  return !folder.empty() && folder.back() == '/' ? folder + path : folder + "/" + path;
}

bool within(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder == "/" || path[folder.size()] == '/');
}

// The folder `fd` (taken over) below `root` at `relative` ("" or ending in
// '/'), its pictures into `out`.
void walk(int fd, const std::string& shown, const std::string& root, const std::string& relative,
          std::vector<Found>& out) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    const std::string path = relative + name;
    const std::string full = below(shown, path);
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        out.push_back({path + "/",
                       "cannot read the folder " + quotedName(full) + ": " + std::strerror(errno)});
      } else {
        walk(sub, shown, root, path + "/", out);
      }
      continue;
    }
    if (!isPictureName(name)) continue;
    if (S_ISLNK(st.st_mode)) {
      const std::string target = resolved(full);
      // A link that leads nowhere is refused by the loader, in its words.
      if (!target.empty() && !within(target, root)) {
        out.push_back({path, quotedName(full) + " is a link that leads out of its folder"});
        continue;
      }
      if (!target.empty() && isFolder(target)) continue;
    }
    out.push_back({path, ""});
  }
  closedir(dir);
}

// A path on one line for the lines that name it.
std::string shownPath(const std::string& path) { return escapedText(path); }

// One path of either folder and what became of it.
struct Item {
  std::string path;
  int only = -1;      // 0 or 1: only that folder has it; −1: both do
  std::string error;  // found but refused
  PairVerdict verdict;
  bool done = false;
};

std::vector<Item> paired(const std::vector<Found> found[2]) {
  std::vector<Item> items;
  size_t i = 0, j = 0;
  while (i < found[0].size() || j < found[1].size()) {
    Item item;
    const bool takeFirst =
        j == found[1].size() || (i < found[0].size() && found[0][i].path <= found[1][j].path);
    const bool takeSecond =
        i == found[0].size() || (j < found[1].size() && found[1][j].path <= found[0][i].path);
    item.path = takeFirst ? found[0][i].path : found[1][j].path;
    if (takeFirst && !found[0][i].error.empty()) item.error = found[0][i].error;
    if (takeSecond && item.error.empty() && !found[1][j].error.empty()) {
      item.error = found[1][j].error;
    }
    if (item.error.empty() && !(takeFirst && takeSecond)) item.only = takeFirst ? 0 : 1;
    if (takeFirst) ++i;
    if (takeSecond) ++j;
    items.push_back(std::move(item));
  }
  return items;
}

// The pairs in flight: each worker takes the next pair, at most `ahead`
// past the one printed last, so that the finished verdicts waiting to be
// printed in order stay few.
struct Work {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Item>* items = nullptr;
  size_t next = 0, printed = 0, ahead = 0;
};

void work(Work& w, const Options& options, const std::string folders[2], int marksRoot,
          const std::string& marksShown) {
  for (;;) {
    size_t n;
    {
      std::unique_lock<std::mutex> lock(w.mutex);
      w.changed.wait(lock,
                     [&] { return w.next >= w.items->size() || w.next < w.printed + w.ahead; });
      if (w.next >= w.items->size()) return;
      n = w.next++;
    }
    Item& item = (*w.items)[n];
    const std::string paths[2] = {below(folders[0], item.path), below(folders[1], item.path)};
    PairVerdict v;
    if (!item.error.empty()) {
      v = failedVerdict(paths, item.error);
    } else if (item.only < 0) {
      const MarksPlace place{marksRoot, marksShown, item.path + ".png"};
      v = checkPair(paths, options.threshold, options.tolerance, marksRoot >= 0 ? &place : nullptr);
    } else {
      v.first = paths[0];
      v.second = paths[1];
    }
    {
      const std::lock_guard<std::mutex> lock(w.mutex);
      item.verdict = std::move(v);
      item.done = true;
    }
    w.changed.notify_all();
  }
}

// The item's lines, or its JSON object.
std::string shown(const Item& item, const Options& options) {
  const PairVerdict& v = item.verdict;
  if (options.json) {
    return (item.only >= 0 ? jsonOfOnlyIn(item.path, item.only == 0 ? v.first : v.second, item.only)
                           : jsonOf(v, item.path)) +
           "\n";
  }
  const std::string path = shownPath(item.path) + ": ";
  if (item.only >= 0) return path + "only in " + shownPath(options.pictures[item.only]) + "\n";
  // Any difference below the threshold is told; pictures of two sizes are
  // never identical.
  if (v.status != kCheckRefused && v.d.largest == 0 && !differs(v)) return path + "identical\n";
  std::string lines = verdictLines(v), out;
  for (size_t from = 0; from < lines.size();) {
    const size_t end = lines.find('\n', from);
    out += path + lines.substr(from, end - from) + "\n";
    from = end + 1;
  }
  return out;
}

void count(Totals& t, const Item& item) {
  if (item.only >= 0) {
    ++t.onlyInOne;
    return;
  }
  ++t.pairs;
  if (item.verdict.status == kCheckRefused) {
    ++t.failed;
  } else if (differs(item.verdict)) {
    ++t.differing;
  } else {
    ++t.identical;
  }
  // Without a tolerance, every pair that differs is over it.
  if (item.verdict.status == kCheckDiffers) ++t.overTolerance;
}

std::string totalsLine(const Totals& t) {
  return "pairs " + std::to_string(t.pairs) + ", identical " + std::to_string(t.identical) +
         ", differing " + std::to_string(t.differing) + ", only in one folder " +
         std::to_string(t.onlyInOne) + ", failed " + std::to_string(t.failed) +
         (t.tolerant ? ", over the tolerance " + std::to_string(t.overTolerance) : "") + "\n";
}

// The folder the marks and the page go in, made if missing (its parents
// too), and refused inside either folder of pictures: what is written
// there would be compared next time.
int openOutFolder(const std::string& out, const std::string folders[2]) {
  // Where it is or would be made: the part of it that is there resolved,
  // the rest as named.
  std::string there = out, rest;
  std::string where = resolved(there);
  while (where.empty() && there.find('/') != std::string::npos) {
    const size_t slash = there.rfind('/');
    rest = "/" + there.substr(slash + 1) + rest;
    there = there.substr(0, slash);
    where = resolved(there.empty() ? "/" : there);
  }
  if (where.empty()) where = resolved(".") + "/" + there;
  where += rest;
  for (int n = 0; n < 2; ++n) {
    const std::string folder = resolved(folders[n]);
    if (where == folder || within(where, folder)) {
      fail(quotedName(out) + " is inside the folder " + quotedName(folders[n]) +
           ": its marks would be compared with the pictures");
    }
  }
  std::string leaf, error;
  const int root = openFoldersOf(AT_FDCWD, out + "/.", "", leaf, error);
  if (root < 0) fail(error);
  return root;
}

}  // namespace

bool isFolderPair(const Options& options) {
  return options.pictures.size() == 2 && isFolder(options.pictures[0]) &&
         isFolder(options.pictures[1]);
}

bool isPictureName(const std::string& name) {
  static const char* const kEndings[] = {".png", ".jpg",  ".jpeg", ".webp", ".gif",
                                         ".tif", ".tiff", ".avif", ".heic", ".ppm"};
  for (const char* ending : kEndings) {
    const size_t n = std::strlen(ending);
    if (name.size() > n && strncasecmp(name.c_str() + name.size() - n, ending, n) == 0) return true;
  }
  return false;
}

bool picturesIn(const std::string& folder, std::vector<Found>& out, std::string& error) {
  out.clear();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int trouble = errno;
  const std::string root = fd < 0 ? "" : resolved(folder);
  if (fd >= 0 && root.empty()) {
    trouble = errno;
    close(fd);
  }
  if (root.empty()) {
    error = "cannot read the folder " + quotedName(folder) + ": " + std::strerror(trouble);
    return false;
  }
  walk(fd, folder, root, "", out);
  std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
  return true;
}

int openFoldersOf(int root, const std::string& path, const std::string& shownRoot,
                  std::string& leaf, std::string& error) {
  int fd = root == AT_FDCWD ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                            : fcntl(root, F_DUPFD_CLOEXEC, 0);
  const bool absolute = !path.empty() && path[0] == '/';
  if (absolute && fd >= 0) {
    close(fd);
    fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  std::string shown = absolute ? "" : shownRoot;
  size_t from = absolute ? 1 : 0;
  for (;;) {
    if (fd < 0) {
      error = "cannot make the folder " + quotedName(shown) + ": " + std::strerror(errno);
      return -1;
    }
    const size_t slash = path.find('/', from);
    if (slash == std::string::npos) break;
    const std::string part = path.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".") continue;
    shown += (shown.empty() ? (absolute ? "/" : "") : "/") + part;
    if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
      const int e = errno;
      close(fd);
      errno = e;
      fd = -1;
      continue;
    }
    // Along the user's own path a link is taken as the user made it; below
    // the marks' folder none is ever followed.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root == AT_FDCWD ? 0 : O_NOFOLLOW);
    const int sub = openat(fd, part.c_str(), flags);
    const int e = errno;
    close(fd);
    errno = e == ELOOP ? ENOTDIR : e;
    fd = sub;
  }
  leaf = path.substr(from);
  return fd;
}

int runFolders(const Options& options) {
  const std::string folders[2] = {options.pictures[0], options.pictures[1]};
  std::vector<Found> found[2];
  std::string error;
  for (int n = 0; n < 2; ++n) {
    if (!picturesIn(folders[n], found[n], error)) fail(error);
  }
  const std::string out = !options.report.empty() ? options.report : options.marks;
  const int marksRoot = out.empty() ? -1 : openOutFolder(out, folders);
  std::vector<Item> items = paired(found);
  // The loader's folder is held for the whole run, so that the workers'
  // loads never make or remove it.
  startLoader();
  if (!holdFolder(error)) fail(error);
  Work w;
  w.items = &items;
  // A pair a CPU, up to a few: each pair also decodes its two pictures in
  // threads of their own, so that the decoders' waits overlap (on two CPUs
  // two pairs took 0.95 s for 100 1-megapixel pairs where one took 1.06),
  // and more than four pairs at once gained nothing measured on all cores
  // but memory (8 pairs: 104 MB at peak, 4: 67 MB).
  const int workers =
      std::max(1, std::min(static_cast<int>(items.size()), std::min(usableCpus(), kMostPairs)));
  w.ahead = static_cast<size_t>(2 * workers);
  std::vector<std::thread> threads;
  for (int t = 0; t < workers; ++t) {
    threads.push_back(
        threadWithoutEndingSignals([&] { work(w, options, folders, marksRoot, out); }));
  }
  Totals totals;
  totals.tolerant = options.tolerant;
  std::vector<ReportRow> rows;
  Options asLines = options;
  asLines.json = false;
  for (size_t n = 0; n < items.size(); ++n) {
    {
      std::unique_lock<std::mutex> lock(w.mutex);
      w.changed.wait(lock, [&] { return items[n].done; });
    }
    Item& item = items[n];
    error = writeOut(shown(item, options));
    if (!error.empty()) {
      // The workers end with the pair in hand, before the process does.
      {
        const std::lock_guard<std::mutex> lock(w.mutex);
        w.next = items.size();
      }
      w.changed.notify_all();
      for (std::thread& t : threads) t.join();
      fail(error);
    }
    count(totals, item);
    if (!options.report.empty() && (item.only >= 0 || differs(item.verdict))) {
      rows.push_back({item.path, item.only, item.only < 0, shown(item, asLines)});
    }
    // What the verdict kept of the pictures' rows goes with it.
    item.verdict = PairVerdict();
    {
      const std::lock_guard<std::mutex> lock(w.mutex);
      w.printed = n + 1;
    }
    w.changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
  releaseFolder();
  if (!options.report.empty()) {
    error = writeReport(marksRoot, out, folders, rows, totalsLine(totals));
    if (!error.empty()) fail(error);
  }
  if (marksRoot >= 0) close(marksRoot);
  pictureLoaderStop();
  printOut(options.json ? jsonOfTotals(totals) + "\n" : totalsLine(totals));
  if (totals.failed > 0) return kCheckRefused;
  return totals.overTolerance > 0 || totals.onlyInOne > 0 ? kCheckDiffers : kCheckSame;
}

}  // namespace compare
