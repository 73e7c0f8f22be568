// batch's progress on the terminal: how many series are done, how many
// failed and the time left, on standard error, for a batch that lasts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "runtime/progress_clock.h"
#include "runtime/progress_line.h"

namespace dft::kit {

/// The line: batchProgressText(340, 1000, 2, 14) == "  340/1000 series, 2 failed, 0:14 left";
/// a negative time is not known yet: batchProgressText(3, 10, 0, -1) == "  3/10 series".
std::string batchProgressText(std::size_t written, std::size_t total, std::size_t failed, int secondsLeft);

/// Shows the line once the batch has run a second, at most four times a
/// second, with the time left from two seconds on; erased when it goes.
class BatchProgress {
 public:
  /// `fd` is a terminal; the cursor stands at the start of a line.
  /// `clockStep`: progressClockStep of the environment's
  /// DFTKIT_PROGRESS_CLOCK_STEP (runtime/progress_clock.h).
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
