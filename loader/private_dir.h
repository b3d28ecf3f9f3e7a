// What both picture programs do around loading: a private folder in
// $TMPDIR for the decoder's temporary files, removed however the program
// ends; the signals that end a process, each left ignored if it was at the
// start; and the one-line failure.
//
//   extern const char kProgramName[] = "fadewell-compare";  // once, by the program
//   ...
//   removePrivateDirOnSignals(endingSignalsNotIgnored());
//   const std::string dir = makePrivateDir("fadewell-compare-");
//   ... if (trouble) fail("one line");  // removes the folder too
//   removePrivateDir();
//   restoreSignals();

#ifndef FADEWELL_LOADER_PRIVATE_DIR_H
#define FADEWELL_LOADER_PRIVATE_DIR_H

#include <pthread.h>
#include <signal.h>

#include <string>
#include <thread>
#include <utility>

// The name that starts each of the program's messages; each program
// defines it.
extern const char kProgramName[];

// The signals that end a process by default and can be caught.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

// Those of kEndingSignals that are not ignored now: the ones to handle.
// Asked before any is changed, it leaves out those ignored from the start
// (nohup, a background job), which then stay ignored, also by the
// programs this one runs.
sigset_t endingSignalsNotIgnored();

// Makes the private folder $TMPDIR/PREFIXXXXXXX (/tmp without TMPDIR),
// which only its owner may enter, and returns its path; fail()s when it
// cannot.
std::string makePrivateDir(const char* prefix);

// Removes the private folder and all in it, if this process made one.
// Safe in a signal handler: system calls only.
void removePrivateDir();

// Makes the private folder again at its path, after removePrivateDir, for
// a later load (true at once while it is there); false with one line in
// `error` when it cannot, as when something else took the name meanwhile.
bool remakePrivateDir(std::string& error);

// Until restoreSignals, each of `signals` removes the private folder and
// then ends the process by that signal, as it would have anyway.
void removePrivateDirOnSignals(const sigset_t& signals);
void restoreSignals();

// A file being written (a new file that replaces another once whole):
// until forgetPartFile, fail() and the signals that remove the private
// folder remove it too. One at a time.
void removePartFileAtEnd(const std::string& path);
void forgetPartFile();

// While one lives, the ending signals wait in this thread: none comes
// between two steps that must not be parted (a file made, and its name
// told to the handler that removes it).
struct EndingSignalsHeld {
  sigset_t before;
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int sig : kEndingSignals) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

// A new thread running `work` with the ending signals blocked, so that
// their handler runs only in the thread that makes and removes the folder,
// never beside a folder half made or half removed there.
template <typename F>
std::thread threadWithoutEndingSignals(F work) {
  const EndingSignalsHeld held;
  return std::thread(std::move(work));
}

// "kProgramName: message" on standard error, the private folder (and a
// part file) removed, status 1 or what setFailStatus last set.
[[noreturn]] void fail(const std::string& message);
void setFailStatus(int status);

#endif
