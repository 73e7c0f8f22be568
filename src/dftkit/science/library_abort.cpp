#include "dftkit/science/library_abort.h"

#include <csignal>

namespace dft::science {
namespace {

// The depth of marks on this thread. Constant-initialised and trivially
// destroyed, so reading it needs no guard or wrapper call; volatile
// sig_atomic_t, so a handler on this thread reads what was last written.
thread_local volatile std::sig_atomic_t markDepth = 0;

}  // namespace

InsideAbortingLibrary::InsideAbortingLibrary() { markDepth = markDepth + 1; }

InsideAbortingLibrary::~InsideAbortingLibrary() { markDepth = markDepth - 1; }

bool insideAbortingLibrary() { return markDepth > 0; }

}  // namespace dft::science
