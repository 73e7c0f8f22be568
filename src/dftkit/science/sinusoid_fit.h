// The least-squares fit of a sum of sinusoids with every frequency,
// amplitude and phase free, by a Levenberg-Marquardt solver for large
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

/// The model: zero point plus the terms, about one epoch. A series of sets
/// has a zero point for each: set 0's is `zeroPoint`, the others' follow.
struct SinusoidModel {
  double epoch = 0;
  double zeroPoint = 0;
  std::vector<Sinusoid> terms;
  std::vector<double> laterZeroPoints{};  ///< of sets 1, 2, ...; empty with one set
  /// The model's value at `time`: zero point 1 and one term {0.25, 2, 0} at
  /// epoch 0 give 3 at time 1.
  double at(double time) const;
  /// The same in set `set`: its own zero point for set 0's.
  double at(double time, std::size_t set) const;
  /// Set `set`'s zero point: zeroPoint for set 0, laterZeroPoints[set - 1] after.
  double zeroPointOf(std::size_t set) const { return set == 0 ? zeroPoint : laterZeroPoints[set - 1]; }
  std::size_t setCount() const { return 1 + laterZeroPoints.size(); }
};

/// What the fit gives: the model, and each parameter's error from the
/// covariance (J^T W J)^-1 scaled by chi^2 / (N - p).
struct FitResult {
  SinusoidModel model;
  double zeroPointError = 0;
  std::vector<double> laterZeroPointErrors{};  ///< of sets 1, 2, ..., as laterZeroPoints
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
/// on any number. With `sets` (one per observation, each below
/// start.setCount(); empty: all in set 0) every set's zero point is a
/// parameter of the same least squares, its covariance with the terms in the
/// errors. Throws std::invalid_argument when the weights or sets are not one
/// per observation or a set is out of range.
FitResult fitSinusoids(std::span<const double> times, std::span<const double> values, std::span<const double> weights,
                       const SinusoidModel& start, std::size_t maxIterations = MAX_FIT_ITERATIONS,
                       unsigned threads = 1, std::span<const std::size_t> sets = {});

}  // namespace dft::science
