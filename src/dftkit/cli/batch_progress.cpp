/*
 * Draws one progress line from the counts its caller passes in, and lets a clock decide whether a
 * call to update draws at all.
 */
#include "dftkit/cli/batch_progress.h"

#include <cstdint>

#include "runtime/time_left.h"

namespace dft::kit {
namespace {

constexpr double SHOWN_AFTER_SECONDS = 1;
constexpr double SHOWN_EVERY_SECONDS = 0.25;

}  // namespace

std::string batchProgressText(std::size_t written, std::size_t total, std::size_t failed, int secondsLeft) {
  std::string text = "  " + std::to_string(written) + "/" + std::to_string(total) + " series";
  if (failed > 0) text += ", " + std::to_string(failed) + " failed";
  if (secondsLeft >= 0) {
    // Adding 100 and dropping the first digit pads to two digits: 65 seconds give 105, then "05",
    // and the text "1:05 left".
    const std::string seconds = std::to_string(100 + secondsLeft % 60).substr(1);
    text += ", " + std::to_string(secondsLeft / 60) + ":" + seconds + " left";
  }
  return text;
}

BatchProgress::BatchProgress(int fd, std::size_t total, std::optional<double> clockStep)
    : total_(total), clock_(clockStep), line_(fd, 1) {}

void BatchProgress::update(std::size_t written, std::size_t failed) {
  if (written >= total_) return;
  const double elapsed = clock_.seconds();
  // shownAt_ is negative until the line is first shown, so the gap between two showings does not
  // hold back the first.
  if (elapsed < SHOWN_AFTER_SECONDS || (shownAt_ >= 0 && elapsed - shownAt_ < SHOWN_EVERY_SECONDS)) return;
  const int left = secondsLeft(elapsed, static_cast<std::int64_t>(written), static_cast<std::int64_t>(total_));
  line_.show(batchProgressText(written, total_, failed, left));
  shownAt_ = elapsed;
}

}  // namespace dft::kit
