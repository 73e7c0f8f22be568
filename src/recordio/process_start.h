// What the process arranges before the dialogue starts, so that no unit can
// land on a standard descriptor and no signal ends the run half-way.
#pragma once

namespace dft {

/// 1. Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so the
///    files of the units never become standard input, output or error.
/// 2. Ignores SIGPIPE (a reader that goes away gives EPIPE, not an ending) and
///    SIGXFSZ (a file size limit gives EFBIG, reported as a full device).
/// 3. Installs the exit sequence (every unit, then the terminal, is closed at
///    every ending) and the termination-signal handlers.
void prepareProcess();

}  // namespace dft
