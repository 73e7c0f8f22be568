// How far a long sweep is, on the terminal's line below the announcement.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/progress_clock.h"
#include "runtime/progress_line.h"

namespace dft {

/// Where a sweep may show how far it is: on `fd` when it is a terminal, with
/// the cursor standing at `returnColumn`. The dialogue's place is standard
/// output after " TREBALLANT...", column 14.
struct ProgressPlace {
  int fd;
  int returnColumn;
};
inline constexpr ProgressPlace DIALOGUE_PROGRESS_PLACE{1, 14};

/// The step of the sweep's progress clock: progressClockStep of the
/// environment's DFTPERIOD_PROGRESS_CLOCK_STEP, read once, at the first call.
/// A test sets it so that the line shows after the same records on any
/// machine; unset, the line goes by the real time.
std::optional<double> sweepProgressClockStep();

/// Nothing during the first second of the sweep; from then on, a few times a
/// second, the share of the records written and, once it can be estimated,
/// the time left. The caller erases the line before anything else is written.
class SweepProgress {
 public:
  /// When `shown`, shows on `fd`, a terminal whose cursor stands at
  /// `returnColumn`, going by `clock`, made when the sweep started; otherwise
  /// never shows anything.
  SweepProgress(bool shown, int fd, int returnColumn, ProgressClock clock) : clock_(clock) {
    if (shown) line_.emplace(fd, returnColumn);
  }

  /// `done` of `total` records are written.
  void update(std::int64_t done, std::int64_t total);
  bool shown() const { return line_ && line_->shown(); }
  void erase() {
    if (line_) line_->erase();
  }

 private:
  std::optional<ProgressLine> line_;
  ProgressClock clock_;
  double shownAt_ = 0;  // the clock's seconds when the line was last shown
};

}  // namespace dft
