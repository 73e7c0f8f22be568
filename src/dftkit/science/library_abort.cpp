#include "dftkit/science/library_abort.h"

#include <csignal>

namespace dft::science {
namespace {

// The depth of marks on this thread: per-thread state a signal handler reads,
// so it cannot live in an object, by necessity. Constant-initialised and
// trivially destroyed, so reaching it needs no guard or wrapper call;
// volatile sig_atomic_t, so a handler on this thread reads what was last written.
volatile std::sig_atomic_t& markDepth() {
  thread_local volatile std::sig_atomic_t depth = 0;
  return depth;
}

}  // namespace

InsideAbortingLibrary::InsideAbortingLibrary() { markDepth() = markDepth() + 1; }

InsideAbortingLibrary::~InsideAbortingLibrary() { markDepth() = markDepth() - 1; }

bool insideAbortingLibrary() { return markDepth() > 0; }

}  // namespace dft::science
