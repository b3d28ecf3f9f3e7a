// fadewell-compare --check DIR1 DIR2: the pictures of two folders paired by
// their path in each, compared a few pairs at a time on every core, one
// line (or JSON object) a pair in path order and the totals; the marks of
// each differing pair, and with --report a page of them, in a folder of
// their own that nothing is written outside.
//
//   if (compare::isFolderPair(options)) return compare::runFolders(options);

#ifndef FADEWELL_COMPARE_FOLDERS_H
#define FADEWELL_COMPARE_FOLDERS_H

#include <string>
#include <vector>

#include "compare/options.h"

namespace compare {

// Both pictures named are folders.
bool isFolderPair(const Options& options);

// Runs the folders' check; its status as runCheck's.
int runFolders(const Options& options);

// A name a picture may have: .png .jpg .jpeg .webp .gif .tif .tiff .avif
// .heic .ppm, in any case.
bool isPictureName(const std::string& name);

// A picture found in a folder: its path from the folder, and why it cannot
// be compared ("" when it can).
struct Found {
  std::string path;
  std::string error;
};

// The pictures under `folder` (as named; its folders walked, links to
// pictures within it taken, links to folders passed over, links that lead
// out of it refused), in byte order of their paths. A folder within that
// cannot be read is one entry, its path ending in '/'. False with `error`
// when `folder` itself cannot be read.
bool picturesIn(const std::string& folder, std::vector<Found>& out, std::string& error);

// Opens (making any that are missing) the folders of `path` below the open
// folder `root`, never through a link: the last folder's descriptor, with
// `leaf` the last part of `path`; −1 with `error`.
int openFoldersOf(int root, const std::string& path, const std::string& shownRoot,
                  std::string& leaf, std::string& error);

}  // namespace compare

#endif  // FADEWELL_COMPARE_FOLDERS_H
