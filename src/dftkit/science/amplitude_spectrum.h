// The amplitude spectrum of an unevenly sampled series, in double precision
// on every core: the semi-amplitude of the sinusoid each trial frequency
// would fit.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace dft::science {

/// Evenly spaced trial frequencies in cycles per day: first, first + step, ...
struct FrequencyGrid {
  double first = 0;
  double step = 1;
  std::size_t count = 0;
  double at(std::size_t index) const { return first + step * static_cast<double>(index); }
};

/// A(f) = 2 |sum_j w_j (x_j - m) exp(-2 pi i f t_j)| / sum_j w_j at every
/// grid frequency, m the weighted mean sum w x / sum w; empty `weights` make
/// every weight 1, A(f) = (2 / N) |sum (x - mean) exp(-2 pi i f t)|. A
/// sinusoid of semi-amplitude 3 sampled evenly over whole cycles gives 3 at
/// its frequency; weights {1, 2} are as the first observation once and the
/// second twice. Works with `threads` threads (0: every
/// core); the values do not depend on how many. Throws std::invalid_argument
/// when the weights are not one per observation, not finite, negative, or
/// all 0.
std::vector<double> amplitudeSpectrum(std::span<const double> times, std::span<const double> values,
                                      std::span<const double> weights, const FrequencyGrid& grid,
                                      unsigned threads = 0);

/// The same with every weight 1.
std::vector<double> amplitudeSpectrum(std::span<const double> times, std::span<const double> values,
                                      const FrequencyGrid& grid, unsigned threads = 0);

/// The same sum with one sine and cosine per pair: slow and plain, the
/// reference the fast one is tested against. Weights as above.
std::vector<double> amplitudeSpectrumDirect(std::span<const double> times, std::span<const double> values,
                                            std::span<const double> weights, const FrequencyGrid& grid);
std::vector<double> amplitudeSpectrumDirect(std::span<const double> times, std::span<const double> values,
                                            const FrequencyGrid& grid);

}  // namespace dft::science
