// prewhiten's progress on the terminal: which term the loop is after and the
// time left, on standard error, for a run that lasts.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "runtime/progress_line.h"

namespace dft::kit {

/// How long a run goes before it shows its progress: a shorter one never
/// does. DFTKIT_PROGRESS_AFTER=S sets another number of seconds.
inline constexpr double PROGRESS_AFTER_SECONDS = 3;

/// The seconds a run waits before it shows its progress: `setting` (the
/// environment's DFTKIT_PROGRESS_AFTER) when it is a number of at least 0,
/// else PROGRESS_AFTER_SECONDS: "0" -> 0, "x" -> 3, none -> 3.
double progressAfterSeconds(const char* setting);

/// The line as the pass after `found` terms begins, `elapsed` seconds into
/// the run. The time left is that of the passes so far, per pass, when the
/// count is known:
/// prewhitenProgressText(2, 8, 10) == "prewhiten: term 3 of 8 - 0:30 left";
/// prewhitenProgressText(2, {}, 10) == "prewhiten: term 3 - 0:10 so far, 5 s a term".
std::string prewhitenProgressText(std::size_t found, std::optional<std::size_t> wanted, double elapsed);

/// The line as the Monte-Carlo refits go on, `made` of `runs` done in
/// `elapsed` seconds since they began, the time left at that pace:
/// monteCarloProgressText(50, 200, 10) == "prewhiten: Monte-Carlo refit 50 of 200 - 0:30 left".
std::string monteCarloProgressText(std::size_t made, std::size_t runs, double elapsed);

/// Shows the line on standard error when it is a terminal, at each pass
/// (PrewhitenSettings::onPass), and erases it when it goes, before the table.
class PrewhitenProgress {
 public:
  explicit PrewhitenProgress(std::optional<std::size_t> wanted);
  PrewhitenProgress(const PrewhitenProgress&) = delete;
  PrewhitenProgress& operator=(const PrewhitenProgress&) = delete;

  void pass(std::size_t found);
  /// As the Monte-Carlo refits go on (PrewhitenSettings::onRefit).
  void refit(std::size_t made, std::size_t runs);

 private:
  double secondsSince(std::chrono::steady_clock::time_point then) const;

  std::optional<std::size_t> wanted_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastPass_;  ///< where the refits begin, after the last pass
  double after_;
  std::optional<ProgressLine> line_;  ///< none when standard error is no terminal
};

}  // namespace dft::kit
