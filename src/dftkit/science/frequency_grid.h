// The trial frequencies every spectrum of the companion is computed on.
#pragma once

#include <cstddef>

namespace dft::science {

/// Evenly spaced trial frequencies in cycles per day: first, first + step, ...
/// FrequencyGrid{0.5, 0.25, 3} holds 0.5, 0.75 and 1.
struct FrequencyGrid {
  double first = 0;
  double step = 1;
  std::size_t count = 0;
  double at(std::size_t index) const { return first + step * static_cast<double>(index); }
};

}  // namespace dft::science
