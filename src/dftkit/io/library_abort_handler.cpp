#include "dftkit/io/library_abort_handler.h"

#include <signal.h>
#include <unistd.h>

#include "dftkit/io/memory_shortage.h"
#include "dftkit/io/temporary_file.h"
#include "dftkit/science/library_abort.h"

namespace dft::kit {
namespace {

constexpr int EXIT_MEMORY_SHORTAGE = 1;  // the status of every other shortage's ending

// Only async-signal-safe calls. A shortage exits at once, the other threads
// with it; any other abort is raised again under the default action
// (restored by SA_RESETHAND), which ends the process once unblocked.
void endAbort(int signal) {
  removeTemporaryFileFromHandler();
  if (science::insideAbortingLibrary()) {
    reportMemoryShortage();
    ::_exit(EXIT_MEMORY_SHORTAGE);
  }
  sigset_t own;
  ::sigemptyset(&own);
  ::sigaddset(&own, signal);
  ::raise(signal);
  ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
}

}  // namespace

void installLibraryAbortHandler() {
  struct sigaction action {};
  action.sa_handler = endAbort;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND);  // an unsigned flag for an int field
  ::sigaction(SIGABRT, &action, nullptr);
}

}  // namespace dft::kit
