// The clock a progress line goes by: the real one, or, for a test, one that
// moves a fixed step at each reading, so that what the line shows follows the
// work done, never how fast the machine is. One rule for the dialogue's sweep
// and the companion's batch.
#pragma once

#include <chrono>
#include <optional>

namespace dft {

/// The seconds the clock moves each time it is read, from a setting of the
/// environment: a number above 0 (at most 10^6), or none (the real time) for
/// anything else: "0.5" -> 0.5, "0" -> none, "x" -> none, no setting -> none.
std::optional<double> progressClockStep(const char* setting);

/// The steady clock, or one that moves a fixed step each time it is read:
/// ProgressClock(0.25) reads 0.25, then 0.5, then 0.75.
class ProgressClock {
 public:
  explicit ProgressClock(std::optional<double> step) : step_(step) {}
  /// Seconds since the clock was made.
  double seconds();

 private:
  std::optional<double> step_;
  double stepped_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace dft
