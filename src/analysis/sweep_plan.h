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

/// Whether the frequencies from the third on are computed in blocks on
/// `threads.count` threads: never on one thread (the one-pass-per-frequency
/// sweep), never when the data file is not a regular file, never for fewer
/// than three frequencies, and, unless DFTPERIOD_THREADS chose the threads,
/// not for a sweep so small that threads cannot pay.
bool useBlockedSweep(SweepThreads threads, std::int32_t observationCount, std::int32_t frequencyCount, bool dataIsRegularFile);

}  // namespace dft
