/*
 * Parses the optional fixed step, and reads elapsed time by that step or from the steady clock.
 */
#include "runtime/progress_clock.h"

#include <cstdlib>

namespace dft {

std::optional<double> progressClockStep(const char* setting) {
  if (!setting) return std::nullopt;
  char* end = nullptr;
  const double step = std::strtod(setting, &end);
  // Negating step > 0 also refuses "nan", which strtod accepts; "0.5s" fails on its leftover text.
  if (end == setting || *end != '\0' || !(step > 0) || step > 1e6) return std::nullopt;
  return step;
}

double ProgressClock::seconds() {
  if (step_) return stepped_ += *step_;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

}  // namespace dft
