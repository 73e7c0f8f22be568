/*
 * Turns counts of finished passes and refits into a line with a time estimate, shown only on a
 * terminal and only once the run has lasted long enough. The text functions are pure;
 * PrewhitenProgress supplies them with times from a steady clock. Calls to pass() come first,
 * since the latest one marks where the refits' own clock starts.
 */
#include "dftkit/cli/prewhiten_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dftkit/io/number_text.h"
#include "dftkit/io/checked_number.h"
#include "runtime/terminal.h"

namespace dft::kit {
namespace {

// Rounds before splitting, so 59.6 s gives 1:00 and not 0:60. Minutes do not roll into hours: 3725
// s gives 62:05.
std::string minutesAndSeconds(double seconds) {
  const long whole = std::lround(seconds);
  return printfText("%ld:%02ld", whole / 60, whole % 60);
}

}  // namespace

double progressAfterSeconds(const char* setting) {
  if (!setting) return PROGRESS_AFTER_SECONDS;
  const std::optional<double> seconds = finiteNumber(setting);
  return seconds && *seconds >= 0 ? *seconds : PROGRESS_AFTER_SECONDS;
}

std::string prewhitenProgressText(std::size_t found, std::optional<std::size_t> wanted, double elapsed) {
  std::string text = "prewhiten: term " + std::to_string(found + 1);
  const double perPass = found > 0 ? elapsed / static_cast<double>(found) : 0;
  if (wanted) {
    text += " of " + std::to_string(*wanted);
    // The counts are unsigned, so found must not exceed *wanted or the difference wraps; pass()
    // returns early before that can happen. With no term found there is no pace, and no time is
    // given.
    if (found > 0) text += " - " + minutesAndSeconds(perPass * static_cast<double>(*wanted - found)) + " left";
  } else {
    text += " - " + minutesAndSeconds(elapsed) + " so far";
    if (found > 0) text += ", " + std::to_string(std::lround(perPass)) + " s a term";
  }
  return text;
}

std::string monteCarloProgressText(std::size_t made, std::size_t runs, double elapsed) {
  // Before the first refit is done the pace is taken as 0, which avoids a division by zero and
  // shows 0:00 left.
  const double perRefit = made > 0 ? elapsed / static_cast<double>(made) : 0;
  return "prewhiten: Monte-Carlo refit " + std::to_string(made) + " of " + std::to_string(runs) + " - " +
         minutesAndSeconds(perRefit * static_cast<double>(runs - std::min(made, runs))) + " left";
}

PrewhitenProgress::PrewhitenProgress(std::optional<std::size_t> wanted)
    : wanted_(wanted),
      start_(std::chrono::steady_clock::now()),
      lastPass_(start_),
      after_(progressAfterSeconds(std::getenv("DFTKIT_PROGRESS_AFTER"))) {
  // The cursor stands at the start of a line: the command line's own end.
  if (isTerminal(STDERR_FILENO)) line_.emplace(STDERR_FILENO, 1);
}

double PrewhitenProgress::secondsSince(std::chrono::steady_clock::time_point then) const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - then).count();
}

void PrewhitenProgress::refit(std::size_t made, std::size_t runs) {
  // Two clocks: the whole run decides whether to show the line, but the pace counts only from the
  // last pass, so the time spent finding terms does not inflate it.
  if (line_ && secondsSince(start_) >= after_) line_->show(monteCarloProgressText(made, runs, secondsSince(lastPass_)));
}

void PrewhitenProgress::pass(std::size_t found) {
  // Set before either early return, because the final pass shows nothing yet still starts the
  // refits' clock.
  lastPass_ = std::chrono::steady_clock::now();
  if (!line_) return;
  const double elapsed = secondsSince(start_);
  // The last pass, which only confirms the count, has nothing left to tell.
  if (wanted_ && found >= *wanted_) return;
  if (elapsed >= after_) line_->show(prewhitenProgressText(found, wanted_, elapsed));
}

}  // namespace dft::kit
