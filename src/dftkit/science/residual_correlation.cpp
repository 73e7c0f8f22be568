/*
 * Walks the residuals in time order, counts how often their sign changes, and compares that count
 * with what chance would give for the same mix of signs.
 */
#include "dftkit/science/residual_correlation.h"

#include <algorithm>
#include <numeric>

namespace dft::science {

std::vector<std::size_t> timeOrder(std::span<const double> times) {
  std::vector<std::size_t> order(times.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
  return order;
}

double SignRuns::meanLength() const { return runs ? static_cast<double>(count) / static_cast<double>(runs) : 0; }

SignRuns signRuns(std::span<const double> times, std::span<const double> residuals) {
  SignRuns result;
  result.count = residuals.size();
  bool previous = false;
  for (std::size_t at : timeOrder(times)) {
    const bool sign = residuals[at] >= 0;
    result.positive += sign;
    // The first residual opens a run whatever its sign, since previous holds nothing real yet.
    if (result.runs == 0 || sign != previous) ++result.runs;
    previous = sign;
  }
  return result;
}

double correlationFactor(const SignRuns& runs) {
  // From two residuals on, signRuns reports at least one run, so neither division below is by
  // zero.
  if (runs.count < 2) return 1;
  const double count = static_cast<double>(runs.count), positive = static_cast<double>(runs.positive);
  const double expectedRuns = 1 + 2 * positive * (count - positive) / count;
  return std::max(1.0, expectedRuns / static_cast<double>(runs.runs));
}

}  // namespace dft::science
