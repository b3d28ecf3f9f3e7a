// fadewell-compare's loading, shared by the window and --check: both
// pictures read at once, each in a thread of its own, with "/dev/null" as
// no picture (what git passes for a side a file lacks), and one picture
// read again later, while the program runs.
//
//   Picture pictures[2];
//   std::string error;
//   if (!compare::loadPair(paths, pictures, error, rowsArrived)) fail(error);
//   ...
//   if (!compare::loadOne(paths[0], fresh, error)) ... // keep the old one

#ifndef FADEWELL_COMPARE_LOAD_H
#define FADEWELL_COMPARE_LOAD_H

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "compare/view.h"
#include "loader/picture.h"

namespace compare {

// Exactly the name "/dev/null": no picture on that side. Its Picture is
// empty (0 × 0); on the canvas that side is white at the other's size.
bool noPicture(const std::string& path);

// Starts the loader for the rest of the process: libvips (once a picture
// needs it), and a private folder in $TMPDIR for the decoder, there while
// a load runs (made again for each later one, removed once none runs),
// removed too when the process exits and by every signal that ends it
// (which then ends it with that signal's status; one ignored at the start
// stays ignored). fail()s when it cannot.
// Only the thread that calls it takes those signals from then on: every
// thread started later must block them (kEndingSignals). loadPair calls it
// once its checks pass; a later call does nothing.
void startLoader();

// Called from a decoder's thread as rows 0 … rows − 1 of picture `which`
// are final: first once the size is known (rows may be 0), last with
// rows = height; then never again for it. `partial`'s pixels do not move
// from the first call on. rows = −1 instead says that the picture cannot
// be read and its pixels are about to go: the call must return only once
// nothing reads them any more. For /dev/null it comes once, with rows = 0
// and an empty picture, before the decoders start.
using RowsArrived = std::function<void(int which, const Picture& partial, int rows)>;

// Reads both pictures at once (checkPictureOrStream: "-" and named pipes
// as streams): checks both (a refused file costs no start of libvips),
// starts the loader, then decodes each in a thread of its own
// while `meanwhile` (if any) runs in the caller's thread. False with one
// line in `error` (the first picture's trouble first) when either cannot
// be read, or both are /dev/null.
bool loadPair(const std::string paths[2], Picture out[2], std::string& error,
              const RowsArrived& rows = nullptr, const std::function<void()>& meanwhile = nullptr);

// Called in the caller's thread while the decoders run, with canvas rows
// from … to − 1 once both pictures hold them: in order, each row once,
// the last call's `to` the canvas's height.
using CanvasRows = std::function<void(int from, int to)>;

// loadPair, with `canvas` placed (placePictures) as soon as both sizes are
// known, and `rows` told of each run of canvas rows as both pictures
// deliver it, so that work on them goes on while the decoders run. After a
// failure `rows` is not called again, and the canvas points at nothing.
// `first` (if any) runs in the caller's thread once the decoders have
// started, before any rows are told.
bool loadPairRowByRow(const std::string paths[2], Picture out[2], Canvas& canvas,
                      std::string& error, const CanvasRows& rows,
                      const std::function<void()>& first = nullptr);

// Reads one picture again (a stream, as isPictureStream says, cannot be:
// it is refused with one line), from any thread, while the main thread
// holds the private folder for it: holdFolder before the read's thread starts,
// releaseFolder once it has ended (both in the main thread, where the
// ending signals' handler runs). False with one line in `error`, `out`
// untouched.
bool loadOne(const std::string& path, Picture& out, std::string& error);
bool holdFolder(std::string& error);
void releaseFolder();

// A placed canvas's reductions and largest differences (buildReductions,
// buildLargestDifferences) built on threads of their own, or in the
// caller where none can be had, while the caller goes on. Until awaited,
// the canvas and its pictures stay as they are; frames at levels 0 and 1
// read only the pictures (readsKeptLevels is false) and may be drawn
// meanwhile. In the background, the threads yield to every other one of
// the process's (they are niced); else they run as the caller does.
struct Reducing {
  std::vector<std::thread> threads;
};
void startReducing(Reducing& reducing, Canvas& canvas, bool background);
void awaitReducing(Reducing& reducing);

}  // namespace compare

#endif  // FADEWELL_COMPARE_LOAD_H
