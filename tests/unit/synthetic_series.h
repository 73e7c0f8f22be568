// Synthetic series of known truth for the science tests and the error
// coverage benchmark: nightly sampling, sinusoids, and noise that is white,
// heteroscedastic or red, every one from a seeded generator.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dftkit/science/data_series.h"
#include "dftkit/science/prewhitening.h"
#include "dftkit/science/sinusoid_fit.h"

namespace dft::testing {

inline constexpr double CAMPAIGN_DAYS = 100;

/// Times on random nights over 100 days (six in ten nights), a few a night in
/// its first hours, as a ground-based campaign gives them: at least `atLeast`.
inline std::vector<double> nightlyTimes(std::mt19937_64& random, std::size_t atLeast) {
  std::uniform_real_distribution<double> unit(0, 1);
  const int fewestPerNight = std::max(3, static_cast<int>(atLeast / 60));
  std::vector<double> times;
  while (times.size() < atLeast) {
    times.clear();
    for (int night = 0; night < static_cast<int>(CAMPAIGN_DAYS); ++night) {
      if (unit(random) > 0.6) continue;
      const int count = fewestPerNight + static_cast<int>(unit(random) * 3);
      for (int i = 0; i < count; ++i) times.push_back(night + 0.1 + 0.25 * unit(random));
    }
  }
  std::sort(times.begin(), times.end());
  return times;
}

/// 10 plus the sinusoids A sin(2 pi (f t + phase)) at `times`, without noise.
inline science::DataSeries noiseless(const std::vector<double>& times, const std::vector<science::Sinusoid>& terms) {
  science::DataSeries series;
  for (double time : times) {
    double value = 10;
    for (const science::Sinusoid& term : terms) {
      value += term.amplitude * std::sin(2 * M_PI * (term.frequency * time + term.phase));
    }
    series.times.push_back(time);
    series.storedTimes.push_back(static_cast<float>(time));
    series.values.push_back(value);
  }
  return series;
}

/// The sinusoids plus Gaussian noise of `sigma`.
inline science::DataSeries synthetic(const std::vector<double>& times, const std::vector<science::Sinusoid>& terms,
                                     double sigma, std::mt19937_64& random) {
  std::normal_distribution<double> noise(0, sigma);
  science::DataSeries series = noiseless(times, terms);
  for (double& value : series.values) value += noise(random);
  return series;
}

/// The sinusoids plus Gaussian noise whose sigma varies fivefold, 0.2 to 1.0
/// times `sigma` at random per observation; the series carries the sigmas as
/// its errors.
inline science::DataSeries heteroscedastic(const std::vector<double>& times,
                                           const std::vector<science::Sinusoid>& terms, double sigma,
                                           std::mt19937_64& random) {
  std::uniform_real_distribution<double> spread(0.2, 1.0);
  std::normal_distribution<double> unit(0, 1);
  science::DataSeries series = noiseless(times, terms);
  for (double& value : series.values) {
    series.errors.push_back(sigma * spread(random));
    value += series.errors.back() * unit(random);
  }
  return series;
}

/// The sinusoids plus red noise: a first-order autoregressive process of
/// standard deviation `sigma` whose correlation falls as exp(-dt / tau) over
/// a time step dt (days), the same law for any spacing of the times (sorted).
inline science::DataSeries redNoise(const std::vector<double>& times, const std::vector<science::Sinusoid>& terms,
                                    double sigma, double tau, std::mt19937_64& random) {
  std::normal_distribution<double> unit(0, 1);
  science::DataSeries series = noiseless(times, terms);
  double noise = sigma * unit(random);
  for (std::size_t j = 0; j < times.size(); ++j) {
    if (j > 0) {
      const double kept = std::exp(-(times[j] - times[j - 1]) / tau);
      noise = kept * noise + std::sqrt(1 - kept * kept) * sigma * unit(random);
    }
    series.values[j] += noise;
  }
  return series;
}

/// The search the command line makes by default: 0 to N / (2 T), ten steps per 1 / T.
inline science::PrewhitenSettings defaultSettings(const science::DataSeries& series) {
  science::PrewhitenSettings settings;
  settings.grid = *science::searchGrid(series, 0, std::nullopt, 10);
  return settings;
}

/// The phase the truth has at `epoch`, in cycles.
inline double truePhaseAt(const science::Sinusoid& truth, double epoch) {
  const double phase = truth.phase + truth.frequency * epoch;
  return phase - std::floor(phase);
}

/// The distance of two phases around the circle, in cycles.
inline double phaseDistance(double a, double b) {
  const double d = std::abs(a - b);
  return std::min(d, 1 - d);
}

}  // namespace dft::testing
