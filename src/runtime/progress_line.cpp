/*
 * Draws, replaces and removes one status line with terminal escape sequences; shown_ tells show
 * whether to overwrite a line or start one, and erase whether there is one to take back.
 */
#include "runtime/progress_line.h"

#include <cstdio>

#include "runtime/terminal.h"

namespace dft {

void ProgressLine::show(std::string_view text) {
  // One write request per update, so the terminal never shows half of one.
  std::string bytes = shown_ ? "\r\x1b[K" : "\r\n";
  bytes += text;
  writeIgnoringFailure(fd_, bytes);
  shown_ = true;
}

void ProgressLine::erase() {
  if (!shown_) return;
  char bytes[32];
  std::snprintf(bytes, sizeof bytes, "\r\x1b[K\x1b[A\x1b[%dG", returnColumn_);
  writeIgnoringFailure(fd_, bytes);
  shown_ = false;
}

std::string progressText(double fraction, int secondsLeft) {
  int percent = static_cast<int>(fraction * 100);
  // The fraction is cut, not rounded, and held within 0 to 99: 0.999 and 1.0 both give 99.
  percent = percent < 0 ? 0 : percent > 99 ? 99 : percent;
  char text[48];
  if (secondsLeft < 0) {
    std::snprintf(text, sizeof text, "%4d%%", percent);
  } else {
    std::snprintf(text, sizeof text, "%4d%% - QUEDEN %d:%02d", percent, secondsLeft / 60, secondsLeft % 60);
  }
  return text;
}

}  // namespace dft
