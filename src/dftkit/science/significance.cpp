#include "dftkit/science/significance.h"

#include <algorithm>
#include <cmath>

namespace dft::science {
namespace {

// The indices of the grid frequencies inside [low, high], as a half-open range.
std::pair<std::size_t, std::size_t> indicesWithin(const FrequencyGrid& grid, double low, double high) {
  const double count = static_cast<double>(grid.count);
  // Clamped while still a double: converting a negative value to size_t would be undefined.
  const double first = std::clamp(std::ceil((low - grid.first) / grid.step), 0.0, count);
  const double last = std::clamp(std::floor((high - grid.first) / grid.step) + 1, 0.0, count);
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(first, last))};
}

std::size_t nearestIndex(const FrequencyGrid& grid, double frequency) {
  const double index = std::round((frequency - grid.first) / grid.step);
  return static_cast<std::size_t>(std::clamp(index, 0.0, static_cast<double>(grid.count - 1)));
}

}  // namespace

BoxNoise::BoxNoise(std::span<const double> amplitudes, const FrequencyGrid& grid, double width)
    : runningSums_(amplitudes.size() + 1, 0.0), grid_(grid), width_(width) {
  // The leading zero lets a box starting at index 0 be subtracted like the others.
  for (std::size_t k = 0; k < amplitudes.size(); ++k) runningSums_[k + 1] = runningSums_[k] + amplitudes[k];
}

double BoxNoise::at(double frequency) const {
  auto [first, last] = indicesWithin(grid_, frequency - width_ / 2, frequency + width_ / 2);
  // Empty when the box falls between grid points: with step 1 from 0, 1.2 to 1.8 gives first 2,
  // last 2.
  if (first == last) {
    first = nearestIndex(grid_, frequency);
    last = first + 1;
  }
  return (runningSums_[last] - runningSums_[first]) / static_cast<double>(last - first);
}

double boxNoise(std::span<const double> amplitudes, const FrequencyGrid& grid, double frequency, double width) {
  return BoxNoise(amplitudes, grid, width).at(frequency);
}

std::vector<double> noiseCurve(std::span<const double> amplitudes, const FrequencyGrid& grid, double width) {
  const BoxNoise noise(amplitudes, grid, width);
  std::vector<double> curve(amplitudes.size());
  for (std::size_t k = 0; k < amplitudes.size(); ++k) curve[k] = noise.at(grid.at(k));
  return curve;
}

double signalToNoise(double amplitude, double noise) { return noise > 0 ? amplitude / noise : 0; }

double falseAlarmProbability(double amplitude, std::size_t observations, double variance, double searchWidth) {
  // Written as a negation so that a NaN variance also gives 1.
  if (!(variance > 0)) return 1;
  // 100 observations, amplitude 1 and variance 2.5 give power 10; a search width of 100 then gives
  // about 0.0144 crossings and a probability of 0.0143.
  const double power = static_cast<double>(observations) * amplitude * amplitude / (4 * variance);
  const double single = std::exp(-power);
  // The expected number of upcrossings of the level in the range.
  const double crossings = searchWidth * std::sqrt(power) * single;
  // 1 - (1 - single) exp(-crossings), without losing small terms to rounding.
  return std::clamp(-std::expm1(-crossings) + single * std::exp(-crossings), 0.0, 1.0);
}

double log10FalseAlarmProbability(double amplitude, std::size_t observations, double variance, double searchWidth) {
  const double fap = falseAlarmProbability(amplitude, observations, variance, searchWidth);
  // Above this the probability is a normal double with all its digits.
  if (fap > 1e-300) return std::log10(fap);
  const double power = static_cast<double>(observations) * amplitude * amplitude / (4 * variance);
  // 1 - (1 - e) exp(-c) ~ e + c for e = exp(-z) and c = W sqrt(z) e both tiny.
  return (std::log1p(searchWidth * std::sqrt(power)) - power) / std::log(10.0);
}

}  // namespace dft::science
