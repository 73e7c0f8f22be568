// FFTW ends the process by abort() when an allocation of its own fails, in any
// thread, planning or running a plan. The program's handler of SIGABRT turns
// that into the memory shortage it is; any other abort stays an abort.
#pragma once

namespace dft::kit {

/// Installs, for the rest of the process, a handler of SIGABRT that, when the
/// aborting thread is inside a call marked by science::InsideAbortingLibrary,
/// removes the temporary file of a whole-file write under way, writes the
/// memory shortage's report (reportMemoryShortage's words) and ends the
/// process with status 1. Any other abort also loses the temporary but then
/// ends the process as killed by SIGABRT, as it would have. For the dftkit
/// program alone: a module loaded into another process must not install it.
/// After installLibraryAbortHandler(), abort() inside a mark exits 1 with
/// "dftkit: out of memory: ..." on standard error.
void installLibraryAbortHandler();

}  // namespace dft::kit
