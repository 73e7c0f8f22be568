#include "dftkit/science/data_series.h"

#include <algorithm>

namespace dft::science {

double DataSeries::span() const {
  if (times.empty()) return 0;
  const auto [low, high] = std::minmax_element(times.begin(), times.end());
  return *high - *low;
}

}  // namespace dft::science
