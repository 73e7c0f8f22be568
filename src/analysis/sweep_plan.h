// How a sweep runs: on how many threads, and whether its frequencies after
// the second are computed in blocks from the observations kept in memory.
#pragma once

#include <cstdint>

namespace dft {

/// The threads a sweep may use, whether DFTPERIOD_THREADS chose them, and
/// whether DFTPERIOD_ONE_PASS=1 asked for one pass over the file per frequency
/// (the plainest way, kept as the reference the tests hold the others to).
struct SweepThreads {
  int count = 1;
  bool chosen = false;
  bool onePass = false;
};

/// The threads from the setting's text and the usable cores: a whole number
/// from 1 to 1024 chooses; anything else (or no setting) gives the cores:
/// sweepThreadsFrom("3", 15) is {3, true}, sweepThreadsFrom("x", 15) is {15, false}.
SweepThreads sweepThreadsFrom(const char* setting, int cores);

/// The cores this process's CPU affinity lets it use, at least 1.
int usableCores();

/// The threads for this process: DFTPERIOD_THREADS, else the cores its CPU
/// affinity lets it use; onePass when DFTPERIOD_ONE_PASS is "1".
SweepThreads sweepThreads();

/// Whether the frequencies from the third on are computed in blocks from the
/// kept observations: never when one pass per frequency was asked for, never
/// when the data file is not a regular file, never for fewer than three
/// frequencies, and, unless DFTPERIOD_THREADS chose the threads (one
/// included: the main thread computes the blocks), not for a sweep so small
/// that it cannot pay.
bool useBlockedSweep(SweepThreads threads, std::int32_t observationCount, std::int32_t frequencyCount, bool dataIsRegularFile);

/// Worker threads for a blocked sweep: none for one thread (the main thread
/// computes the blocks itself), else one per thread: blockWorkers({1, false}) == 0.
int blockWorkers(SweepThreads threads);

}  // namespace dft
