/*
 * Computes amplitude spectra and windows as scaled magnitudes of Fourier sums. The constructor
 * does the work that depends on times and weights alone: it checks and adds up the weights,
 * centres the times and plans the sums. Each later call then only prepares its values, runs the
 * planned sums and scales the result. The direct variant shares the weighting and scaling but
 * takes the times as given and plans nothing, which makes it an independent check on the fast
 * path.
 */
#include "dftkit/science/amplitude_spectrum.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dftkit/science/direct_sums.h"
#include "dftkit/science/moments.h"

namespace dft::science {
namespace {

// The sum of the weights, checked: N when there are none.
double weightSum(std::span<const double> weights, std::size_t count) {
  if (weights.empty()) return static_cast<double>(count);
  if (weights.size() != count) throw std::invalid_argument("the weights are not one per observation");
  double sum = 0;
  for (double weight : weights) {
    // Written as the negation of what is allowed, so a NaN is refused too; a weight of 0 passes
    // and merely mutes its observation.
    if (!(std::isfinite(weight) && weight >= 0)) throw std::invalid_argument("a weight is negative or not finite");
    sum += weight;
  }
  // Finite weights can still add up to infinity, and the total becomes a divisor.
  if (!(sum > 0) || !std::isfinite(sum)) throw std::invalid_argument("the weights sum to 0 or overflow");
  return sum;
}

// w (x - m), or x - m without weights: what the sums are taken of.
std::vector<double> weightedDeviations(std::span<const double> values, std::span<const double> weights) {
  const double mean = weightedMean(values, weights);
  std::vector<double> deviations(values.size());
  for (std::size_t j = 0; j < values.size(); ++j) {
    // These deviations sum to 0 up to rounding, which keeps the mean level from leaking into low
    // frequencies: values 1 and 4 with weights 1 and 2 have mean 3 and give -2 and 2.
    deviations[j] = weights.empty() ? values[j] - mean : weights[j] * (values[j] - mean);
  }
  return deviations;
}

// Times from the middle of the span: smaller phases to round, the amplitude
// being the same.
std::vector<double> centredTimes(std::span<const double> times) {
  // Times 2459000 to 2459010 become -5 to 5, so at 10 c/d a phase stays within 50 cycles instead
  // of reaching 24.6 million, where a double has far fewer digits left for the fraction.
  const double middle = timeExtent(times).middle();
  std::vector<double> centred(times.size());
  for (std::size_t j = 0; j < times.size(); ++j) centred[j] = times[j] - middle;
  return centred;
}

// |S| scaled, or every value 0 for a series without observations.
std::vector<double> scaledMagnitudes(const std::vector<std::complex<double>>& sums, double scale) {
  std::vector<double> magnitudes(sums.size(), 0.0);
  // Without observations or weights the total is 0 and the scale infinite; multiplying by it would
  // give NaN.
  if (!std::isfinite(scale)) return magnitudes;
  for (std::size_t k = 0; k < sums.size(); ++k) magnitudes[k] = scale * std::hypot(sums[k].real(), sums[k].imag());
  return magnitudes;
}

}  // namespace

// Members are initialised in the order the class declares them, so weightSum refuses bad weights
// before any sums are planned. The weights are copied, since later calls need them after the
// caller's span may be gone.
AmplitudeSpectra::AmplitudeSpectra(std::span<const double> times, std::span<const double> weights,
                                   const FrequencyGrid& grid, const SpectrumSettings& settings)
    : observations_(times.size()),
      weights_(weights.begin(), weights.end()),
      totalWeight_(weightSum(weights, times.size())),
      sums_(centredTimes(times), grid, settings) {}

// The factor 2 is there because a real sinusoid puts half its amplitude at f and half at -f:
// semi-amplitude 3 sums to 3 N / 2, and 2 / N brings back 3.
std::vector<double> AmplitudeSpectra::amplitudes(std::span<const double> values) {
  return scaledMagnitudes(sums_.of(weightedDeviations(values, weights_)), 2.0 / totalWeight_);
}

std::vector<double> AmplitudeSpectra::window() {
  // No mean is taken off and the factor is 1, so at f = 0 the sum is the total weight itself and
  // the window is 1.
  if (!weights_.empty()) return scaledMagnitudes(sums_.of(weights_), 1.0 / totalWeight_);
  return scaledMagnitudes(sums_.of(std::vector<double>(observations_, 1.0)), 1.0 / totalWeight_);
}

std::vector<double> amplitudeSpectrum(std::span<const double> times, std::span<const double> values,
                                      std::span<const double> weights, const FrequencyGrid& grid,
                                      const SpectrumSettings& settings) {
  return AmplitudeSpectra(times, weights, grid, settings).amplitudes(values);
}

std::vector<double> amplitudeSpectrum(std::span<const double> times, std::span<const double> values,
                                      std::span<const double> weights, const FrequencyGrid& grid,
                                      unsigned threads) {
  SpectrumSettings settings;
  settings.threads = threads;
  return amplitudeSpectrum(times, values, weights, grid, settings);
}

std::vector<double> amplitudeSpectrum(std::span<const double> times, std::span<const double> values,
                                      const FrequencyGrid& grid, unsigned threads) {
  return amplitudeSpectrum(times, values, {}, grid, threads);
}

std::vector<double> amplitudeSpectrumDirect(std::span<const double> times, std::span<const double> values,
                                            std::span<const double> weights, const FrequencyGrid& grid) {
  const double totalWeight = weightSum(weights, times.size());
  return scaledMagnitudes(plainSums(times, weightedDeviations(values, weights), grid), 2.0 / totalWeight);
}

std::vector<double> amplitudeSpectrumDirect(std::span<const double> times, std::span<const double> values,
                                            const FrequencyGrid& grid) {
  return amplitudeSpectrumDirect(times, values, {}, grid);
}

}  // namespace dft::science
