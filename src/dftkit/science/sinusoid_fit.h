// The least-squares fit of a sum of sinusoids with every frequency,
// amplitude and phase free, by GSL's Levenberg-Marquardt solver for large
// systems: it works on the p x p normal equations, never the N x p Jacobian.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace dft::science {

/// One term A sin(2 pi (f (t - epoch) + phase)); frequency in cycles per day,
/// phase in cycles.
struct Sinusoid {
  double frequency = 0;
  double amplitude = 0;
  double phase = 0;
};

/// The model: zero point plus the terms, about one epoch.
struct SinusoidModel {
  double epoch = 0;
  double zeroPoint = 0;
  std::vector<Sinusoid> terms;
  /// The model's value at `time`: zero point 1 and one term {0.25, 2, 0} at
  /// epoch 0 give 3 at time 1.
  double at(double time) const;
};

/// What the fit gives: the model, and each parameter's error from the
/// covariance (J^T W J)^-1 scaled by chi^2 / (N - p).
struct FitResult {
  SinusoidModel model;
  double zeroPointError = 0;
  std::vector<Sinusoid> termErrors;
  /// Observation less model at each time, from the fit's own last pass (so
  /// no pass of its own is needed): model.at() gives the same to rounding.
  std::vector<double> residuals;
  bool converged = false;  ///< false: the solver gave up; the model is where it stopped
};

/// The most iterations a fit takes before it gives up (converged false).
inline constexpr std::size_t MAX_FIT_ITERATIONS = 200;

/// Refines every parameter of `start` on the observations together. Amplitudes
/// come out positive and phases in [0, 1). Needs more observations than the
/// 1 + 3 K parameters. Throws std::bad_alloc when GSL has no memory.
FitResult fitSinusoids(std::span<const double> times, std::span<const double> values, const SinusoidModel& start,
                       std::size_t maxIterations = MAX_FIT_ITERATIONS);

/// The same by weighted least squares: chi^2 = sum w (x - model)^2, w = 1 /
/// sigma^2 (empty: every weight 1). Only the weights' ratios matter: weights
/// {2, 2, ...} give what no weights give. The sums over the observations on
/// up to `threads` threads (0: every core), with results the same to the bit
/// on any number. Throws std::invalid_argument when the weights are not one
/// per observation.
FitResult fitSinusoids(std::span<const double> times, std::span<const double> values, std::span<const double> weights,
                       const SinusoidModel& start, std::size_t maxIterations = MAX_FIT_ITERATIONS,
                       unsigned threads = 1);

}  // namespace dft::science
