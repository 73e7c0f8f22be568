// Termination signals (SIGINT, SIGTERM, SIGHUP) end the run between
// statements, never in the middle of a record: the handler only notes the
// signal, and the run acts on it at the next point that polls.
#pragma once

namespace dft {

/// Installs the handlers of SIGINT, SIGTERM and SIGHUP, without SA_RESTART,
/// so that a read blocked on the terminal wakes. A signal the process was
/// started with ignored (nohup, a background job) stays ignored.
void installInterruptionHandlers();

/// When a termination signal has arrived, ends the run as killed by it, after
/// the exit sequence has written out and closed every unit and ended the
/// terminal's line; otherwise returns at once. Called between statements:
/// while the sweep works, at block reads, record writes and terminal reads.
void pollInterruption();

/// Whether a termination signal has arrived that pollInterruption would end
/// the run with, so a caller can tidy the terminal first.
bool interruptionPending();

/// Waits until `fd` has input to read, or a termination signal has arrived
/// (none is lost between the test and the wait). Returns at once for a file.
void awaitInput(int fd);

}  // namespace dft
