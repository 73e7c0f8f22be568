#include "dftkit/science/moments.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dft::science {

namespace {

// sum w (x - centre) / sum w, each product added with the part its rounding lost.
double meanDeviation(std::span<const double> values, std::span<const double> weights, double centre, double total) {
  CompensatedSum sum;
  for (std::size_t j = 0; j < values.size(); ++j) {
    const double weight = weights.empty() ? 1.0 : weights[j];
    const double deviation = values[j] - centre;
    const double product = weight * deviation;
    sum.add(product);
    sum.add(std::fma(weight, deviation, -product));  // exact: what the product rounded away
  }
  return sum.value() / total;
}

}  // namespace

void CompensatedSum::add(double term) {
  const double total = sum_ + term;
  carry_ += std::abs(sum_) >= std::abs(term) ? (sum_ - total) + term : (term - total) + sum_;
  sum_ = total;
}

double weightedMean(std::span<const double> values, std::span<const double> weights) {
  if (values.empty()) return 0;
  CompensatedSum weightSum;
  for (double weight : weights) weightSum.add(weight);
  const double total = weights.empty() ? static_cast<double>(values.size()) : weightSum.value();
  if (!(total > 0)) return 0;
  // 1. The mean from 0, then 2. once more from that mean: the deviations are
  //    small, and their mean is the correction the first pass's rounding left.
  const double first = meanDeviation(values, weights, 0, total);
  return first + meanDeviation(values, weights, first, total);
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
