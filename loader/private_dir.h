// The private folder in $TMPDIR that a picture program's decoder keeps its
// temporary files in, removed however the program ends: by fail() and by
// the ending signals it handles (process/), which run its removal.
//
//   setProgramName("fadewell-compare");  // once, at the start
//   handleEndingSignals(endingSignalsNotIgnored());
//   const std::string dir = makePrivateDir("fadewell-compare-");
//   ... if (trouble) fail("one line");  // removes the folder too
//   removePrivateDir();

#ifndef FADEWELL_LOADER_PRIVATE_DIR_H
#define FADEWELL_LOADER_PRIVATE_DIR_H

#include <string>

// Makes the private folder $TMPDIR/PREFIXXXXXXX (/tmp without TMPDIR),
// which only its owner may enter, and returns its path; fail()s when it
// cannot. From then on the process's end cleanups remove it.
std::string makePrivateDir(const char* prefix);

// Removes the private folder and all in it, if this process made one.
// Safe in a signal handler: system calls only.
void removePrivateDir();

// Makes the private folder again at its path, after removePrivateDir, for
// a later load (true at once while it is there); false with one line in
// `error` when it cannot, as when something else took the name meanwhile.
bool remakePrivateDir(std::string& error);

#endif
