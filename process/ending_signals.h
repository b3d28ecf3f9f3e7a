// The signals that end a process, as Fadewell's programs take them: each
// left ignored if it was at the start (nohup, a background job), the rest
// handled by running the cleanups (cleanUpAtEnd, program.h) and then
// ending the process by that signal, as it would have ended anyway.
//
//   handleEndingSignals(endingSignalsNotIgnored());
//   ... steps that must not be parted by a signal: { const EndingSignalsHeld held; ... }
//   ... std::thread worker = threadWithoutEndingSignals([] { ... });
//   restoreEndingSignals();

#ifndef FADEWELL_PROCESS_ENDING_SIGNALS_H
#define FADEWELL_PROCESS_ENDING_SIGNALS_H

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

// The signals that end a process by default and can be caught.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

// Those of kEndingSignals that are not ignored now: the ones to handle.
// Asked before any is changed, it leaves out those ignored from the start,
// which then stay ignored, also by the programs this one runs.
sigset_t endingSignalsNotIgnored();

// Until restoreEndingSignals, each of `signals` runs the cleanups and then
// ends the process by that signal. One handler runs at a time.
void handleEndingSignals(const sigset_t& signals);
void restoreEndingSignals();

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
// their handler runs only in the thread that makes and removes what the
// cleanups remove, never beside something half made or half removed there.
template <typename F>
std::thread threadWithoutEndingSignals(F work) {
  const EndingSignalsHeld held;
  return std::thread(std::move(work));
}

#endif
