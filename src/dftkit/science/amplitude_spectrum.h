// The amplitude spectrum of an unevenly sampled series and its spectral
// window, in double precision on every core: the semi-amplitude of the
// sinusoid each trial frequency would fit, and how the sampling alone
// answers at each frequency.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "dftkit/science/fourier_sums.h"
#include "dftkit/science/frequency_grid.h"

namespace dft::science {

/// The spectra of one series' times and weights on one grid, planned once:
/// the amplitude spectrum of as many value sets as wanted (the data, then
/// each residual), and the window. Empty `weights` make every weight 1.
/// Throws std::invalid_argument when the weights are not one per
/// observation, not finite, negative or all 0, or the accuracy is out of
/// range (1e-13 to 1); std::bad_alloc without memory.
class AmplitudeSpectra {
 public:
  AmplitudeSpectra(std::span<const double> times, std::span<const double> weights, const FrequencyGrid& grid,
                   const SpectrumSettings& settings = {});

  /// A(f) = 2 |sum_j w_j (x_j - m) exp(-2 pi i f t_j)| / sum_j w_j, m the
  /// weighted mean sum w x / sum w; with every weight 1, (2 / N) |sum (x -
  /// mean) exp(-2 pi i f t)|. A sinusoid of semi-amplitude 3 sampled evenly
  /// over whole cycles gives 3 at its frequency; weights {1, 2} are as the
  /// first observation once and the second twice. std::invalid_argument
  /// unless one value per time.
  std::vector<double> amplitudes(std::span<const double> values);

  /// W(f) = |sum_j w_j exp(-2 pi i f t_j)| / sum_j w_j: 1 at f = 0, and near
  /// 1 again at each frequency the sampling repeats with (1 c/d for nightly
  /// observations).
  std::vector<double> window();

  /// Whether the sums are the non-uniform FFT's (else the direct sum's).
  bool nonUniform() const { return sums_.nonUniform(); }

 private:
  std::size_t observations_;
  std::vector<double> weights_;
  double totalWeight_;
  FourierSums sums_;
};

/// One amplitude spectrum: AmplitudeSpectra(times, weights, grid, settings).amplitudes(values).
/// Its values do not depend on the number of threads.
std::vector<double> amplitudeSpectrum(std::span<const double> times, std::span<const double> values,
                                      std::span<const double> weights, const FrequencyGrid& grid,
                                      const SpectrumSettings& settings);

/// The same on `threads` threads (0: every core), the other settings left as they are.
std::vector<double> amplitudeSpectrum(std::span<const double> times, std::span<const double> values,
                                      std::span<const double> weights, const FrequencyGrid& grid,
                                      unsigned threads = 0);

/// The same with every weight 1.
std::vector<double> amplitudeSpectrum(std::span<const double> times, std::span<const double> values,
                                      const FrequencyGrid& grid, unsigned threads = 0);

/// The same sum with one sine and cosine per pair (plainSums): slow and
/// plain, the reference the fast ones are tested against. Weights as above.
std::vector<double> amplitudeSpectrumDirect(std::span<const double> times, std::span<const double> values,
                                            std::span<const double> weights, const FrequencyGrid& grid);
std::vector<double> amplitudeSpectrumDirect(std::span<const double> times, std::span<const double> values,
                                            const FrequencyGrid& grid);

}  // namespace dft::science
