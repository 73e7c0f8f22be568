#include "dftkit/report/error_digits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dft::kit {

int decimalsForError(double error) {
  if (!(error > 0) || !std::isfinite(error)) return -1;
  // The error's first significant digit sits at 10^floor(log10(error)); its second one place further.
  // Rounded to two digits first, so that 9.96e-05 (1.0e-04) takes the decimals of 1.0e-04.
  char text[32];
  std::snprintf(text, sizeof text, "%.1e", error);
  const double rounded = std::strtod(text, nullptr);
  return std::max(0, 1 - static_cast<int>(std::floor(std::log10(rounded))));
}

std::string valueForError(double value, double error, int mostDecimals) {
  const int decimals = decimalsForError(error);
  char text[64];
  if (decimals < 0) {
    std::snprintf(text, sizeof text, "%.6g", value);
  } else {
    std::snprintf(text, sizeof text, "%.*f", std::min(decimals, mostDecimals), value);
  }
  return text;
}

}  // namespace dft::kit
