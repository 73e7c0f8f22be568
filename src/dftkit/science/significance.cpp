#include "dftkit/science/significance.h"

#include <algorithm>
#include <cmath>

namespace dft::science {
namespace {

// The indices of the grid frequencies inside [low, high], as a half-open range.
std::pair<std::size_t, std::size_t> indicesWithin(const FrequencyGrid& grid, double low, double high) {
  const double count = static_cast<double>(grid.count);
  const double first = std::clamp(std::ceil((low - grid.first) / grid.step), 0.0, count);
  const double last = std::clamp(std::floor((high - grid.first) / grid.step) + 1, 0.0, count);
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(first, last))};
}

std::size_t nearestIndex(const FrequencyGrid& grid, double frequency) {
  const double index = std::round((frequency - grid.first) / grid.step);
  return static_cast<std::size_t>(std::clamp(index, 0.0, static_cast<double>(grid.count - 1)));
}

}  // namespace

double boxNoise(std::span<const double> amplitudes, const FrequencyGrid& grid, double frequency, double width) {
  const auto [first, last] = indicesWithin(grid, frequency - width / 2, frequency + width / 2);
  if (first == last) return amplitudes[nearestIndex(grid, frequency)];
  double sum = 0;
  for (std::size_t k = first; k < last; ++k) sum += amplitudes[k];
  return sum / static_cast<double>(last - first);
}

std::vector<double> noiseCurve(std::span<const double> amplitudes, const FrequencyGrid& grid, double width) {
  // Running sums make each box one subtraction.
  std::vector<double> running(amplitudes.size() + 1, 0.0);
  for (std::size_t k = 0; k < amplitudes.size(); ++k) running[k + 1] = running[k] + amplitudes[k];
  std::vector<double> curve(amplitudes.size());
  for (std::size_t k = 0; k < amplitudes.size(); ++k) {
    const auto [first, last] = indicesWithin(grid, grid.at(k) - width / 2, grid.at(k) + width / 2);
    curve[k] = last > first ? (running[last] - running[first]) / static_cast<double>(last - first) : amplitudes[k];
  }
  return curve;
}

double falseAlarmProbability(double amplitude, std::size_t observations, double variance, double searchWidth) {
  if (!(variance > 0)) return 1;
  const double power = static_cast<double>(observations) * amplitude * amplitude / (4 * variance);
  const double single = std::exp(-power);
  // The expected number of upcrossings of the level in the range.
  const double crossings = searchWidth * std::sqrt(power) * single;
  // 1 - (1 - single) exp(-crossings), without losing small terms to rounding.
  return std::clamp(-std::expm1(-crossings) + single * std::exp(-crossings), 0.0, 1.0);
}

}  // namespace dft::science
