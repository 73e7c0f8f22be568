// How far a long sweep is, on the terminal's line below the announcement.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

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

/// Nothing during the first second of the sweep; from then on, a few times a
/// second, the share of the records written and, once it can be estimated,
/// the time left. The caller erases the line before anything else is written.
class SweepProgress {
 public:
  using Clock = std::chrono::steady_clock;

  /// When `shown`, shows on `fd`, a terminal whose cursor stands at
  /// `returnColumn`, counting from `start`; otherwise never shows anything.
  SweepProgress(bool shown, int fd, int returnColumn, Clock::time_point start) : start_(start) {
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
  Clock::time_point start_{};
  Clock::time_point lastShown_{};
};

}  // namespace dft
