// The time a long run has left, estimated from its pace so far: one rule for
// the dialogue's sweep and the companion's batch.
#pragma once

#include <chrono>
#include <cstdint>

namespace dft {

/// The rate of the first seconds is too unsteady for an estimate of the rest:
/// no time left is shown before this much of the run has passed.
inline constexpr std::chrono::seconds ESTIMATE_AFTER{2};

/// The seconds left when `done` of `total` units took `elapsedSeconds`, at
/// the same pace, rounded to nearest and at most INT_MAX (early in a very long
/// run the estimate can pass the int's range); -1 when it cannot be told yet:
/// before ESTIMATE_AFTER, nothing done, or total not above done.
/// secondsLeft(10, 1, 4) == 30; secondsLeft(1.5, 1, 4) == -1.
int secondsLeft(double elapsedSeconds, std::int64_t done, std::int64_t total);

}  // namespace dft
