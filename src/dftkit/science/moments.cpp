/*
 * Summarises a series in plain passes over spans; the variance takes its centre from the mean, so
 * both read empty weights alike.
 */
#include "dftkit/science/moments.h"

#include <algorithm>
#include <numeric>

namespace dft::science {

double weightedMean(std::span<const double> values, std::span<const double> weights) {
  if (values.empty()) return 0;
  if (weights.empty()) return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
  const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
  // There must be a weight for each value, as inner_product checks no lengths; a zero total gives
  // 0, not a division by it.
  return total > 0 ? std::inner_product(values.begin(), values.end(), weights.begin(), 0.0) / total : 0;
}

double weightedVariance(std::span<const double> values, std::span<const double> weights) {
  const double centre = weightedMean(values, weights);
  double sum = 0, total = 0;
  for (std::size_t j = 0; j < values.size(); ++j) {
    const double weight = weights.empty() ? 1.0 : weights[j];
    // For {1, 2, 6} about 3 this adds 4, 1 and 9.
    sum += weight * (values[j] - centre) * (values[j] - centre);
    total += weight;
  }
  return total > 0 ? sum / total : 0;
}

TimeExtent timeExtent(std::span<const double> times) {
  // Without times, minmax_element would return end iterators, which must not be dereferenced.
  if (times.empty()) return {};
  const auto [low, high] = std::minmax_element(times.begin(), times.end());
  return {*low, *high};
}

}  // namespace dft::science
