/*
 * Limits how often a sweep's progress line is redrawn, so update may be called for every record.
 */
#include "analysis/sweep_progress.h"

#include <cstdlib>

#include "runtime/time_left.h"

namespace dft {
namespace {

constexpr double QUIET_START_SECONDS = 1;
constexpr double UPDATE_INTERVAL_SECONDS = 0.25;

}  // namespace

std::optional<double> sweepProgressClockStep() {
  static const std::optional<double> step = progressClockStep(std::getenv("DFTPERIOD_PROGRESS_CLOCK_STEP"));
  return step;
}

void SweepProgress::update(std::int64_t done, std::int64_t total) {
  // A total of zero must not reach the division below.
  if (!line_ || total <= 0 || done >= total) return;
  const double elapsed = clock_.seconds();
  // Shown at 1.5 s, the line is next redrawn from 1.75 s on; a line not currently shown skips that
  // wait.
  if (elapsed < QUIET_START_SECONDS || (line_->shown() && elapsed - shownAt_ < UPDATE_INTERVAL_SECONDS)) return;
  const double fraction = static_cast<double>(done) / static_cast<double>(total);
  line_->show(progressText(fraction, secondsLeft(elapsed, done, total)));
  shownAt_ = elapsed;
}

}  // namespace dft
