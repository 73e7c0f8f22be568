// The exit sequence every ending of the run goes through once: every unit is
// closed, then the terminal, then the process ends. It sits above the units and
// the console, which it closes; the report frames below it are run_failure.h.
#pragma once

namespace dft {

/// Closes every connected unit in table order (buffered records written out;
/// a close that fails is reported with ": CLOSE(" and the next unit is closed
/// all the same), ends the terminal's open line (finishConsole), and ends the
/// process with `status`. An ending met inside the sequence keeps the first status.
[[noreturn]] void exitRun(int status);

/// The same sequence for a termination signal, after which the process ends
/// as killed by `signal`: its default action is restored and it is raised again.
[[noreturn]] void exitRunBySignal(int signal);

/// Whether the exit sequence is under way (a signal then waits for its end).
bool exitInProgress();

}  // namespace dft
