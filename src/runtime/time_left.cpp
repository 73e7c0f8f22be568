/*
 * Scales the elapsed time by the ratio of work left to work done.
 */
#include "runtime/time_left.h"

#include <climits>

namespace dft {

int secondsLeft(double elapsedSeconds, std::int64_t done, std::int64_t total) {
  if (done <= 0 || total <= done || elapsedSeconds < std::chrono::duration<double>(ESTIMATE_AFTER).count()) return -1;
  const double fraction = static_cast<double>(done) / static_cast<double>(total);
  const double estimate = elapsedSeconds / fraction * (1 - fraction) + 0.5;
  // Compared as a double before the cast, since converting a value beyond int's range is
  // undefined.
  return estimate < INT_MAX ? static_cast<int>(estimate) : INT_MAX;
}

}  // namespace dft
