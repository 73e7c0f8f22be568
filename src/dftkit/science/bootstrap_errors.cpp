/*
 * Estimates parameter errors by refitting synthetic series and measuring how far the refits stray
 * from the given model. The inputs are first turned into one read-only Resampling, from which each
 * replicate draws its series with a generator seeded by the seed and its own number. Worker
 * threads take replicate numbers from a shared counter and store each converged fit in that
 * replicate's slot. Once they are done, the slots are reduced in index order to one scatter per
 * parameter, so thread scheduling does not affect the sums.
 */
#include "dftkit/science/bootstrap_errors.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <random>
#include <thread>

#include "dftkit/science/residual_correlation.h"
#include "dftkit/science/worker_threads.h"

namespace dft::science {
namespace {

// A replicate's generator: its own stream, whichever thread runs it.
std::mt19937_64 replicateGenerator(std::uint64_t seed, std::size_t replicate) {
  // Both 64-bit numbers go in whole, as 32-bit halves, because seed_seq keeps only 32 bits of each
  // entry. Changing the order of the four words would change every replicate drawn from a given
  // seed.
  std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                         static_cast<std::uint32_t>(replicate), static_cast<std::uint32_t>(replicate >> 32)};
  return std::mt19937_64(sequence);
}

// The series one replicate fits, and what it needs to build it.
struct Resampling {
  std::span<const double> times;
  std::vector<double> modelValues;  ///< the model at each time
  std::vector<double> scaled;       ///< each residual times sqrt(w)
  std::vector<double> rootWeights;  ///< sqrt(w), 1 without weights
  // order[k] is the index of the k-th observation in time, while the other vectors keep the input
  // order, so the times need not arrive sorted.
  std::vector<std::size_t> order;   ///< time order
  std::size_t blockLength;
};

Resampling resampling(std::span<const double> times, std::span<const double> weights, const SinusoidModel& model,
                      std::span<const double> residuals, std::size_t blockLength, std::span<const std::size_t> sets) {
  // The clamp needs at least one observation, so callers return early on empty times. It also
  // keeps n - blockLength from wrapping below zero when block starts are drawn.
  Resampling r{times, {}, {}, {}, timeOrder(times), std::clamp<std::size_t>(blockLength, 1, times.size())};
  for (std::size_t j = 0; j < times.size(); ++j) {
    r.modelValues.push_back(model.at(times[j], sets.empty() ? 0 : sets[j]));
    r.rootWeights.push_back(weights.empty() ? 1.0 : std::sqrt(weights[j]));
    r.scaled.push_back(residuals[j] * r.rootWeights.back());
  }
  return r;
}

// 1. Blocks of consecutive residuals (in time order) from random starts, laid
// one after another over the observations in time order.
std::vector<double> resampledValues(const Resampling& r, std::mt19937_64& random) {
  const std::size_t n = r.order.size();
  // Both bounds are inclusive, so the last possible block ends exactly at the last observation: n
  // = 10 and blocks of 4 give starts 0 to 6, laid as 4, 4 and 2 values.
  std::uniform_int_distribution<std::size_t> blockStart(0, n - r.blockLength);
  std::vector<double> values(n);
  for (std::size_t placed = 0; placed < n;) {
    const std::size_t from = blockStart(random);
    for (std::size_t b = 0; b < r.blockLength && placed < n; ++b, ++placed) {
      const std::size_t target = r.order[placed], source = r.order[from + b];
      // Scaling by the root weights matches a residual to the precision of its new place: 0.2 at
      // weight 4 is held as 0.4 and lands at weight 1 as 0.4.
      values[target] = r.modelValues[target] + r.scaled[source] / r.rootWeights[target];
    }
  }
  return values;
}

// A phase difference wrapped into [-0.5, 0.5) cycles.
double phaseOffset(double phase, double reference) {
  // Adding half a cycle before taking the floor makes the wrap symmetric about 0: phase 0.95
  // against 0.05 gives 1.4, then 0.4, then -0.1, not 0.9. Without it, a phase near the 0/1
  // boundary would show a huge false scatter.
  const double d = phase - reference + 0.5;
  return d - std::floor(d) - 0.5;
}

// 2. The scatter about the mean of the refits' offsets from the model.
double scatter(const std::vector<double>& offsets) {
  // The divisor below is the count less one, so a single converged refit has no scatter to measure
  // and yields 0, just as none does.
  if (offsets.size() < 2) return 0;
  double mean = 0;
  for (double offset : offsets) mean += offset;
  mean /= static_cast<double>(offsets.size());
  double sum = 0;
  for (double offset : offsets) sum += (offset - mean) * (offset - mean);
  return std::sqrt(sum / static_cast<double>(offsets.size() - 1));
}

MonteCarloErrors scatterOf(const std::vector<std::optional<SinusoidModel>>& refits, const SinusoidModel& model,
                           std::size_t blockLength) {
  MonteCarloErrors errors;
  errors.blockLength = blockLength;
  std::vector<double> zeroPoints;
  std::vector<std::vector<double>> laterZeroPoints(model.laterZeroPoints.size());
  // Three lists per term, at 3i for frequency, 3i + 1 for amplitude and 3i + 2 for phase. Refit
  // terms are matched to the model's by position alone.
  std::vector<std::vector<double>> offsets(3 * model.terms.size());
  for (const std::optional<SinusoidModel>& refit : refits) {
    if (!refit) {
      ++errors.failed;
      continue;
    }
    zeroPoints.push_back(refit->zeroPoint - model.zeroPoint);
    for (std::size_t s = 0; s < laterZeroPoints.size(); ++s) {
      laterZeroPoints[s].push_back(refit->laterZeroPoints[s] - model.laterZeroPoints[s]);
    }
    for (std::size_t i = 0; i < model.terms.size(); ++i) {
      offsets[3 * i].push_back(refit->terms[i].frequency - model.terms[i].frequency);
      offsets[3 * i + 1].push_back(refit->terms[i].amplitude - model.terms[i].amplitude);
      offsets[3 * i + 2].push_back(phaseOffset(refit->terms[i].phase, model.terms[i].phase));
    }
  }
  errors.converged = zeroPoints.size();
  errors.zeroPoint = scatter(zeroPoints);
  for (const std::vector<double>& offsetsOfSet : laterZeroPoints) errors.laterZeroPoints.push_back(scatter(offsetsOfSet));
  for (std::size_t i = 0; i < model.terms.size(); ++i) {
    errors.terms.push_back({scatter(offsets[3 * i]), scatter(offsets[3 * i + 1]), scatter(offsets[3 * i + 2])});
  }
  return errors;
}

}  // namespace

std::size_t bootstrapBlockLength(std::size_t observations, double meanRunLength) {
  const double cubeRoot = std::cbrt(static_cast<double>(observations));
  const double length = std::ceil(std::max(3 * meanRunLength, cubeRoot));
  // The inner max keeps the upper bound at 1 or more when there are fewer than 4 observations, as
  // clamp requires. With 20 observations and runs of 3, the length 9 is cut to 5.
  return std::clamp<std::size_t>(static_cast<std::size_t>(length), 1, std::max<std::size_t>(1, observations / 4));
}

std::vector<double> resampledSeries(std::span<const double> times, std::span<const double> weights,
                                    const SinusoidModel& model, std::span<const double> residuals, std::size_t blockLength,
                                    std::uint64_t seed, std::size_t replicate, std::span<const std::size_t> sets) {
  if (times.empty()) return {};
  std::mt19937_64 random = replicateGenerator(seed, replicate);
  return resampledValues(resampling(times, weights, model, residuals, blockLength, sets), random);
}

MonteCarloErrors monteCarloErrors(std::span<const double> times, std::span<const double> weights,
                                  const SinusoidModel& model, std::span<const double> residuals, std::size_t runs,
                                  std::size_t blockLength, std::uint64_t seed, unsigned threads,
                                  const std::function<void(std::size_t)>& onRefit,
                                  std::span<const std::size_t> sets) {
  // With no refits the result still has one entry per term and later zero point, all 0.
  if (times.empty() || runs == 0) return scatterOf({}, model, blockLength);
  const Resampling r = resampling(times, weights, model, residuals, blockLength, sets);
  std::vector<std::optional<SinusoidModel>> refits(runs);
  std::atomic<std::size_t> next{0}, done{0};
  // The progress is told by the caller's thread alone: the only one a
  // terminal's line may be written from.
  const std::thread::id caller = std::this_thread::get_id();
  // Touched only on the calling thread, so it needs no atomic.
  std::size_t told = 0;
  const auto work = [&](std::stop_token stop) {
    // Each number is handed out once, so no two threads write the same slot of refits and no lock
    // is needed.
    for (std::size_t i = next++; i < runs && !stop.stop_requested(); i = next++) {
      std::mt19937_64 random = replicateGenerator(seed, i);
      const std::vector<double> values = resampledValues(r, random);
      FitResult fit = fitSinusoids(times, values, weights, model, MAX_FIT_ITERATIONS, 1, sets);
      if (fit.converged) refits[i] = std::move(fit.model);
      // Counts failed refits too, so progress can reach runs even when some do not converge.
      const std::size_t made = ++done;
      if (onRefit && std::this_thread::get_id() == caller) onRefit(told = made);
    }
  };
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  const unsigned asked = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
  runSharedWork(static_cast<unsigned>(std::min<std::size_t>(asked, runs)), work);
  // The other threads may have made the last refits, or all of them.
  if (onRefit && told < runs) onRefit(runs);
  return scatterOf(refits, model, r.blockLength);
}

}  // namespace dft::science
