// What the exit sequence closes, defined where the units and the terminal are
// both in sight: every connected unit in table order, then the terminal. The
// common end that runs it once (exitRun) is at the bottom, in run_failure.h.
#pragma once

namespace dft {

/// The exit sequence: closes every connected unit in table order (buffered
/// records written out; a close that fails is reported with ": CLOSE(" and
/// the next unit is closed all the same), then ends the terminal's open line
/// (finishConsole). Never ends the run itself.
void closeUnitsThenTerminal();

/// Makes every ending run closeUnitsThenTerminal before the process ends.
/// prepareProcess calls it; so do the tests' and fuzzers' catching helpers.
void installExitSequence();

}  // namespace dft
