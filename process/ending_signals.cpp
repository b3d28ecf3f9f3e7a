// The ending signals' handler: the cleanups, then the signal's own end.

#include "process/ending_signals.h"

#include "process/program.h"

namespace {

constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

struct sigaction kept[kSignalCount];
bool replaced[kSignalCount] = {};

void cleanUpAndEnd(int sig) {
  runEndCleanups();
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

void handleEndingSignals(const sigset_t& signals) {
  for (int n = 0; n < kSignalCount; ++n) {
    const int sig = kEndingSignals[n];
    if (sigismember(&signals, sig) != 1) continue;
    struct sigaction handler {};
    handler.sa_handler = cleanUpAndEnd;
    sigemptyset(&handler.sa_mask);
    // One handler at a time: a second would find the first's work half done.
    for (const int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
    replaced[n] = sigaction(sig, &handler, &kept[n]) == 0;
  }
}

void restoreEndingSignals() {
  for (int n = 0; n < kSignalCount; ++n) {
    if (replaced[n]) sigaction(kEndingSignals[n], &kept[n], nullptr);
    replaced[n] = false;
  }
}
