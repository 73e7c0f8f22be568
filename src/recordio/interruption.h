// Termination signals (SIGINT, SIGTERM, SIGHUP) end the run between
// statements, never in the middle of a record.
#pragma once

namespace dft {

/// When a termination signal has arrived, ends the run as killed by it, after
/// writing out and closing every unit; otherwise returns at once. Called
/// between statements: while the sweep works, at block reads and record writes.
void pollInterruption();

}  // namespace dft
