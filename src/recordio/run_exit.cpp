#include "recordio/run_exit.h"

#include <signal.h>
#include <unistd.h>

#include "recordio/console.h"
#include "recordio/run_failure.h"
#include "recordio/text_unit.h"

namespace dft {
namespace {

bool exitRunning = false;
int firstStatus = 0;

// Marks the sequence as running for as long as it lasts, also when a test's
// catchRunEnd takes the ending back as a value.
class ExitUnderWay {
 public:
  ExitUnderWay() { exitRunning = true; }
  ~ExitUnderWay() { exitRunning = false; }
  ExitUnderWay(const ExitUnderWay&) = delete;
  ExitUnderWay& operator=(const ExitUnderWay&) = delete;
};

// 1. The numbered units, in table order; 2. the terminal.
void closeEverything() {
  closeAllUnits();
  finishConsole();
}

}  // namespace

bool exitInProgress() { return exitRunning; }

void exitRun(int status) {
  if (exitRunning) endProcess(firstStatus);
  firstStatus = status;
  ExitUnderWay underWay;
  closeEverything();
  endProcess(status);
}

void exitRunBySignal(int signal) {
  ExitUnderWay underWay;
  closeEverything();
  ::signal(signal, SIG_DFL);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // a signal whose default action does not end the process
}

}  // namespace dft
