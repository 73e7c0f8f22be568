/*
 * Reduces a fold to what a picture can show: means with errors per phase bin, or evenly spaced
 * indices.
 */
#include "dftkit/draw/phase_bins.h"

#include <algorithm>
#include <cmath>

namespace dft::kit {

std::vector<PhaseBin> phaseBins(std::span<const double> phases, std::span<const double> values, std::size_t bins) {
  std::vector<double> sums(bins, 0.0);
  std::vector<std::size_t> counts(bins, 0);
  for (std::size_t j = 0; j < phases.size(); ++j) {
    // Phases below 0 go to the first bin and 1 or more to the last; bins must be at least 1.
    const auto at = std::min(bins - 1, static_cast<std::size_t>(std::max(0.0, phases[j]) * static_cast<double>(bins)));
    sums[at] += values[j];
    ++counts[at];
  }
  std::vector<double> squares(bins, 0.0);  // about each bin's mean, for a spread without cancellation
  for (std::size_t j = 0; j < phases.size(); ++j) {
    const auto at = std::min(bins - 1, static_cast<std::size_t>(std::max(0.0, phases[j]) * static_cast<double>(bins)));
    // The index matches the first pass, so counts[at] is at least 1 here.
    const double deviation = values[j] - sums[at] / static_cast<double>(counts[at]);
    squares[at] += deviation * deviation;
  }
  std::vector<PhaseBin> result;
  for (std::size_t at = 0; at < bins; ++at) {
    if (counts[at] == 0) continue;
    const auto n = static_cast<double>(counts[at]);
    // Values 1 and 3 have squares 2, so the error is sqrt(2 / 1 / 2) = 1.
    const double error = counts[at] > 1 ? std::sqrt(squares[at] / (n - 1) / n) : 0;
    result.push_back(PhaseBin{(static_cast<double>(at) + 0.5) / static_cast<double>(bins), sums[at] / n, error,
                              counts[at]});
  }
  return result;
}

std::vector<std::size_t> thinnedIndices(std::size_t count, std::size_t most) {
  // Rounded up: for 10 and 4, rounding down would give stride 2 and keep five.
  const std::size_t stride = most == 0 ? count + 1 : std::max<std::size_t>(1, (count + most - 1) / most);
  std::vector<std::size_t> kept;
  for (std::size_t j = 0; j < count; j += stride) kept.push_back(j);
  return kept;
}

}  // namespace dft::kit
