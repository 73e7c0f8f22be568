// A transient progress line on the terminal, below the line the cursor is on,
// that leaves no trace once erased.
#pragma once

#include <string>
#include <string_view>

namespace dft {

/// Shows a text on the line below the cursor's and erases it again. Showing
/// writes CR LF and the text (later texts replace it in place); erasing writes
/// CR, erase line (ESC [ K), cursor up (ESC [ A) and the cursor's old column
/// (ESC [ n G), so the screen is as it was, even when the CR LF scrolled it:
/// the next record's own CR LF scrolls it just as without the line. Write
/// failures are ignored: the line is never worth ending the run.
class ProgressLine {
 public:
  /// `fd` is a terminal; `returnColumn` is the cursor's column (1 = first).
  ProgressLine(int fd, int returnColumn) : fd_(fd), returnColumn_(returnColumn) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { erase(); }

  void show(std::string_view text);
  /// Nothing when nothing is shown.
  void erase();
  bool shown() const { return shown_; }

 private:
  int fd_;
  int returnColumn_;
  bool shown_ = false;
};

/// The text of the line: progressText(0.4271, 75) == "  42% - QUEDEN 1:15"; a
/// negative time is not known yet: progressText(0.05, -1) == "   5%".
std::string progressText(double fraction, int secondsLeft);

}  // namespace dft
