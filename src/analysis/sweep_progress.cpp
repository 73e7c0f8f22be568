#include "analysis/sweep_progress.h"

#include "runtime/time_left.h"

namespace dft {
namespace {

constexpr auto QUIET_START = std::chrono::seconds(1);
constexpr auto UPDATE_INTERVAL = std::chrono::milliseconds(250);

}  // namespace

void SweepProgress::update(std::int64_t done, std::int64_t total) {
  if (!line_ || total <= 0 || done >= total) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < QUIET_START || (line_->shown() && now - lastShown_ < UPDATE_INTERVAL)) return;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double fraction = static_cast<double>(done) / static_cast<double>(total);
  line_->show(progressText(fraction, secondsLeft(elapsed, done, total)));
  lastShown_ = now;
}

}  // namespace dft
