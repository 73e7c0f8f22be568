/*
 * Settles how a sweep runs from two environment variables, the CPU affinity mask and the sweep's
 * size: sweepThreads() gathers the first two into a SweepThreads, which useBlockedSweep() and
 * blockWorkers() then read.
 */
#include "analysis/sweep_plan.h"

#include <sched.h>

#include <cstdlib>
#include <cstring>

namespace dft {
namespace {

constexpr int MAX_THREADS = 1024;
// Below this many observation-frequency pairs (about 40 ms on one core) a
// sweep stays on one thread unless told otherwise.
constexpr std::int64_t SMALL_SWEEP_PAIRS = 1'000'000;

}  // namespace

int usableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  // The call also fails where the kernel's CPU mask is wider than cpu_set_t; the sweep then counts
  // on one core.
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return CPU_COUNT(&cores) > 0 ? CPU_COUNT(&cores) : 1;
}

SweepThreads sweepThreadsFrom(const char* setting, int cores) {
  if (setting != nullptr && *setting != '\0' && std::strlen(setting) <= 4) {
    char* end = nullptr;
    long count = std::strtol(setting, &end, 10);
    // strtol alone would take " 8" or "+8"; the first-digit test sends both to the core count.
    if (*end == '\0' && setting[0] >= '0' && setting[0] <= '9' && count >= 1 && count <= MAX_THREADS)
      return {static_cast<int>(count), true};
  }
  return {cores < MAX_THREADS ? cores : MAX_THREADS, false};
}

SweepThreads sweepThreads() {
  SweepThreads threads = sweepThreadsFrom(std::getenv("DFTPERIOD_THREADS"), usableCores());
  const char* onePass = std::getenv("DFTPERIOD_ONE_PASS");
  threads.onePass = onePass != nullptr && std::strcmp(onePass, "1") == 0;
  return threads;
}

bool useBlockedSweep(SweepThreads threads, std::int32_t observationCount, std::int32_t frequencyCount, bool dataIsRegularFile) {
  if (threads.onePass || !dataIsRegularFile || frequencyCount < 3) return false;
  if (threads.chosen) return true;
  // Widened before multiplying, since the product can pass 32 bits; 1000 observations and 1002
  // frequencies give 1,000,000 pairs, just enough for blocks.
  const std::int64_t pairs = static_cast<std::int64_t>(observationCount) * (frequencyCount - 2);
  return pairs >= SMALL_SWEEP_PAIRS;
}

int blockWorkers(SweepThreads threads) { return threads.count >= 2 ? threads.count : 0; }

}  // namespace dft
