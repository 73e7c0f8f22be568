// Monte-Carlo errors of a fit: the model plus its own residuals resampled in
// blocks of consecutive observations (a moving-block bootstrap, which keeps
// their correlation in time), refitted many times; each parameter's error is
// the scatter of the refits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "dftkit/science/sinusoid_fit.h"

namespace dft::science {

/// The scatter of the refits, and how many there were.
struct MonteCarloErrors {
  double zeroPoint = 0;                 ///< set 0's
  std::vector<double> laterZeroPoints;  ///< of sets 1, 2, ..., as the model's laterZeroPoints
  std::vector<Sinusoid> terms;  ///< in the model's order; phases in cycles
  std::size_t converged = 0;    ///< refits the scatter is taken over
  std::size_t failed = 0;       ///< refits that did not converge, left out
  std::size_t blockLength = 1;  ///< observations per resampled block
};

/// The block length: three times the mean length of the runs of one sign,
/// and at least N^(1/3), so that a block holds what the residuals correlate
/// over; at most N / 4. N = 1000 and runs of 2 give 10.
std::size_t bootstrapBlockLength(std::size_t observations, double meanRunLength);

/// The series replicate `replicate` of monteCarloErrors fits: in time order,
/// blocks of `blockLength` consecutive residuals (clamped to [1, N]), each
/// starting at an observation drawn uniformly from the first N - L + 1 in time
/// order by std::uniform_int_distribution on std::mt19937_64 seeded with
/// std::seed_seq{seed low, seed high, replicate low, replicate high} (32-bit
/// halves), laid one after another, the last one cut at N; value = model +
/// residual. With weights, a residual moves as r sqrt(w) and lands divided by
/// the sqrt(w) of its new place; with `sets`, the model of each set's own zero
/// point. Without weights, N = L = 3: model + residuals.
std::vector<double> resampledSeries(std::span<const double> times, std::span<const double> weights,
                                    const SinusoidModel& model, std::span<const double> residuals, std::size_t blockLength,
                                    std::uint64_t seed, std::size_t replicate, std::span<const std::size_t> sets = {});

/// `runs` refits of `model`, replicate i to resampledSeries(..., seed, i), so
/// the result is the same for any number of threads (0: every core). `onRefit`, when given, is
/// called on the calling thread after each refit it makes itself, with the
/// refits every thread has made so far (for a progress line), and last with
/// `runs` when the refits are all made. With `sets` (one per observation;
/// empty: one set) the model's own zero point of each set is refitted, and
/// each one's scatter given as the terms' are. Throws
/// std::bad_alloc when out of memory; no refit converging gives errors of 0
/// and converged 0.
MonteCarloErrors monteCarloErrors(std::span<const double> times, std::span<const double> weights,
                                  const SinusoidModel& model, std::span<const double> residuals, std::size_t runs,
                                  std::size_t blockLength, std::uint64_t seed, unsigned threads,
                                  const std::function<void(std::size_t)>& onRefit = {},
                                  std::span<const std::size_t> sets = {});

}  // namespace dft::science
