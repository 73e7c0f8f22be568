#include "analysis/sweep_progress.h"

#include <climits>

namespace dft {
namespace {

constexpr auto QUIET_START = std::chrono::seconds(1);
constexpr auto UPDATE_INTERVAL = std::chrono::milliseconds(250);
// The rate of the first seconds is too unsteady for an estimate of the rest.
constexpr auto ESTIMATE_AFTER = std::chrono::seconds(2);

}  // namespace

void SweepProgress::update(std::int64_t done, std::int64_t total) {
  if (!line_ || total <= 0 || done >= total) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < QUIET_START || (line_->shown() && now - lastShown_ < UPDATE_INTERVAL)) return;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double fraction = static_cast<double>(done) / static_cast<double>(total);
  int secondsLeft = -1;
  if (now - start_ >= ESTIMATE_AFTER && done > 0) {
    // Early in a sweep of very many frequencies the estimate can pass the
    // int's range, where the conversion would be undefined: it stops there.
    const double estimate = elapsed / fraction * (1 - fraction) + 0.5;
    secondsLeft = estimate < INT_MAX ? static_cast<int>(estimate) : INT_MAX;
  }
  line_->show(progressText(fraction, secondsLeft));
  lastShown_ = now;
}

}  // namespace dft
