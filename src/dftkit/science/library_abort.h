// The calls of a library that ends the process by abort() when an allocation
// of its own fails (FFTW asserts), marked so that the program's SIGABRT handler
// can tell such an ending, a memory shortage, from a fault of the program.
#pragma once

namespace dft::science {

/// Marks this thread as inside such a call for the object's life; marks nest.
/// { const InsideAbortingLibrary mark; fftw_execute(plan); }
class InsideAbortingLibrary {
 public:
  InsideAbortingLibrary();
  ~InsideAbortingLibrary();
  InsideAbortingLibrary(const InsideAbortingLibrary&) = delete;
  InsideAbortingLibrary& operator=(const InsideAbortingLibrary&) = delete;
};

/// Whether the calling thread is inside a marked call. Async-signal-safe in an
/// executable, where a thread's variables sit at a fixed place from its start
/// (a handler of SIGABRT runs on the thread that called abort()); a module
/// loaded later (the Python one) may find them allocated on first use, so it
/// must not ask from a handler, and installs none.
/// false on a thread with no mark alive; true inside { InsideAbortingLibrary mark; ... }.
bool insideAbortingLibrary();

}  // namespace dft::science
