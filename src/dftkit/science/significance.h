// How far a peak stands out of the noise: the signal-to-noise ratio in a box
// of the spectrum, and the false-alarm probability of its power.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "dftkit/science/amplitude_spectrum.h"

namespace dft::science {

/// The noise level of a spectrum near a frequency: the mean amplitude of the
/// grid frequencies within width / 2 of it, both ends included (the nearest
/// one when none is). Built once per spectrum, each box is one subtraction of
/// running sums. Amplitudes {1, 2, 3, 4} on 0, 1, 2, 3 give 2.5 for a box of
/// width 3 at 1.5, and 1.5 for a box of width 2 at 0.
class BoxNoise {
 public:
  BoxNoise(std::span<const double> amplitudes, const FrequencyGrid& grid, double width);
  double at(double frequency) const;

 private:
  std::vector<double> runningSums_;  ///< sum of the first k amplitudes at k
  FrequencyGrid grid_;
  double width_;
};

/// BoxNoise of `amplitudes` at one frequency.
double boxNoise(std::span<const double> amplitudes, const FrequencyGrid& grid, double frequency, double width);

/// BoxNoise at every grid frequency: the curve the S/N limit is drawn from.
std::vector<double> noiseCurve(std::span<const double> amplitudes, const FrequencyGrid& grid, double width);

/// amplitude / noise, and 0 where there is no noise to judge by: 3 over 1.5 is 2.
double signalToNoise(double amplitude, double noise);

/// The chance that Gaussian noise alone gives, anywhere in the searched range,
/// a peak at least as high as `amplitude` in a series of `observations` values
/// of this `variance`. With the normalised power z = N A^2 / (4 variance), whose
/// law at one frequency is exp(-z), and the range's width W = (fmax - fmin)
/// sqrt(4 pi var(t)) (`searchWidth`), Baluev's (2008) bound for known noise:
/// 1 - (1 - exp(-z)) exp(-W sqrt(z) exp(-z)). An amplitude of 0 gives 1.
double falseAlarmProbability(double amplitude, std::size_t observations, double variance, double searchWidth);

/// log10 of the same, computed as a logarithm where the probability itself
/// underflows a double: for large z, FAP ~ exp(-z) (1 + W sqrt(z)), so
/// log10 FAP = (ln(1 + W sqrt(z)) - z) / ln 10. Matches log10 of
/// falseAlarmProbability wherever that is above 1e-300.
double log10FalseAlarmProbability(double amplitude, std::size_t observations, double variance, double searchWidth);

}  // namespace dft::science
