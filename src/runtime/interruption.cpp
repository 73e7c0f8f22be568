#include "runtime/interruption.h"

#include <poll.h>
#include <signal.h>

#include "runtime/run_failure.h"

namespace dft {
namespace {

constexpr int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The signal that arrived and is not yet acted on; 0 for none.
volatile sig_atomic_t pendingSignal = 0;

extern "C" void noteSignal(int signal) {
  if (pendingSignal == 0) pendingSignal = signal;
}

sigset_t terminationSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int signal : TERMINATION_SIGNALS) ::sigaddset(&set, signal);
  return set;
}

}  // namespace

void installInterruptionHandlers() {
  for (int signal : TERMINATION_SIGNALS) {
    struct sigaction previous;
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
    ::sigaction(signal, &action, nullptr);
  }
}

bool interruptionPending() { return pendingSignal != 0 && !exitInProgress(); }

void pollInterruption() {
  if (pendingSignal == 0 || exitInProgress()) return;
  exitRunBySignal(pendingSignal);
}

void awaitInput(int fd) {
  // The signals are held while the flag is tested, and let through only
  // inside the wait itself, so one that comes just before the wait wakes it.
  sigset_t held = terminationSignals(), before;
  ::sigprocmask(SIG_BLOCK, &held, &before);
  if (pendingSignal == 0) {
    pollfd input{fd, POLLIN, 0};
    ::ppoll(&input, 1, nullptr, &before);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace dft
