// How a sweep runs: on how many threads, and whether its frequencies after
// the second are computed in blocks from the observations kept in memory.
#pragma once

#include <cstdint>

namespace dft {

/// The threads a sweep may use, and whether DFTPERIOD_THREADS chose them.
struct SweepThreads {
  int count = 1;
  bool chosen = false;
};

/// The threads from the setting's text and the usable cores: a whole number
/// from 1 to 1024 chooses; anything else (or no setting) gives the cores:
/// sweepThreadsFrom("3", 15) is {3, true}, sweepThreadsFrom("x", 15) is {15, false}.
SweepThreads sweepThreadsFrom(const char* setting, int cores);

/// The threads for this process: DFTPERIOD_THREADS, else the cores its CPU
/// affinity lets it use.
SweepThreads sweepThreads();

/// Whether the frequencies from the third on are computed in blocks from the
/// kept observations: never when DFTPERIOD_THREADS=1 chose one pass per
/// frequency, never when the data file is not a regular file, never for fewer
/// than three frequencies, and, unless DFTPERIOD_THREADS chose the threads,
/// not for a sweep so small that it cannot pay.
bool useBlockedSweep(SweepThreads threads, std::int32_t observationCount, std::int32_t frequencyCount, bool dataIsRegularFile);

/// Worker threads for a blocked sweep: none for one thread (the main thread
/// computes the blocks itself), else one per thread: blockWorkers({1, false}) == 0.
int blockWorkers(SweepThreads threads);

}  // namespace dft
