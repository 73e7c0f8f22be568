// batch's progress on the terminal: how many series are done, how many
// failed and the time left, on standard error, for a batch that lasts.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "runtime/progress_line.h"

namespace dft::kit {

/// The line: batchProgressText(340, 1000, 2, 14) == "  340/1000 series, 2 failed, 0:14 left";
/// a negative time is not known yet: batchProgressText(3, 10, 0, -1) == "  3/10 series".
std::string batchProgressText(std::size_t written, std::size_t total, std::size_t failed, int secondsLeft);

/// The seconds the progress clock moves each time it is read, from the
/// environment's DFTKIT_PROGRESS_CLOCK_STEP: a number above 0, or none (the
/// real time) for anything else: "0.5" -> 0.5, "0" -> none, "x" -> none.
/// A test sets it so that what the line shows follows the series taken,
/// never how fast the machine is.
std::optional<double> progressClockStep(const char* setting);

/// The clock the line goes by: the steady clock, or one that moves a fixed
/// step each time it is read.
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

/// Shows the line once the batch has run a second, at most four times a
/// second, with the time left from two seconds on; erased when it goes.
class BatchProgress {
 public:
  /// `fd` is a terminal; the cursor stands at the start of a line.
  /// `clockStep`: progressClockStep of the environment's setting.
  BatchProgress(int fd, std::size_t total, std::optional<double> clockStep);

  /// After each look at the series: `written` of them in the table, `failed` failed.
  void update(std::size_t written, std::size_t failed);
  void erase() { line_.erase(); }

 private:
  std::size_t total_;
  ProgressClock clock_;
  double shownAt_ = -1;
  ProgressLine line_;
};

}  // namespace dft::kit
