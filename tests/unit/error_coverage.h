// How often the true frequency lies within one error of the fitted one, over
// many noise realisations on one sampling: the measure the science tests and
// the coverage benchmark share. The realisations run on every core; each
// draws from its own seeded generator, so the figures do not depend on how
// many threads there are.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "dftkit/science/prewhitening.h"
#include "dftkit/science/worker_threads.h"
#include "synthetic_series.h"

namespace dft::testing {

/// The search reaches 5 c/d, whatever the mean sampling rate.
inline constexpr double HIGHEST_FREQUENCY = 5;

/// A noise realisation of the truth on the given times.
using Realisation = std::function<science::DataSeries(const std::vector<double>& times, std::mt19937_64& random)>;

/// The shares of (run, term) cases whose true frequency lies within one error
/// of each kind, and the spread of the estimates.
struct Coverage {
  double analytic = 0, covariance = 0, corrected = 0, monteCarlo = 0;
  double meanCorrelationFactor = 0;
  double frequencyScatter = 0;  ///< rms of fitted less true frequency
  std::size_t cases = 0;        ///< (run, term) pairs counted
  std::size_t missed = 0;       ///< runs whose terms did not come out near the truth
};

/// Runs `runs` realisations of `truth` (made by `realise` from seeds seed,
/// seed + 1, ...), each prewhitened to 5 c/d for as many terms as the truth has, with
/// `monteCarloRuns` refits (0: none) and, when `weighted` is false, its errors
/// dropped. A run counts only when every fitted term lies within 0.5 / T of its
/// true one (so an alias chosen instead counts as missed, not as uncovered).
inline Coverage frequencyCoverage(const std::vector<double>& times, const std::vector<science::Sinusoid>& truth,
                                  const Realisation& realise, std::size_t runs, std::size_t monteCarloRuns,
                                  std::uint64_t seed, bool weighted = true) {
  struct Run {
    bool counted = false;
    int analytic = 0, covariance = 0, corrected = 0, monteCarlo = 0;
    double correlation = 0, squaredOffsets = 0;
  };
  std::vector<Run> results(runs);
  std::atomic<std::size_t> next{0};
  const auto work = [&](std::stop_token stop) {
    for (std::size_t run = next++; run < runs && !stop.stop_requested(); run = next++) {
      std::mt19937_64 random(seed + run);
      science::DataSeries series = realise(times, random);
      if (!weighted) series.errors.clear();
      science::PrewhitenSettings settings;
      settings.grid = *science::searchGrid(series, 0, HIGHEST_FREQUENCY, 10);
      settings.count = truth.size();
      settings.monteCarloRuns = monteCarloRuns;
      settings.seed = seed + run;
      const science::Prewhitening result = science::prewhiten(series, settings, 1);
      if (result.found.size() != truth.size()) continue;
      Run& r = results[run];
      r.counted = true;
      r.correlation = result.correlationFactor;
      for (const science::Sinusoid& term : truth) {
        // The fitted term nearest this true one.
        const science::FoundFrequency* nearest = nullptr;
        for (const science::FoundFrequency& found : result.found) {
          if (!nearest || std::abs(found.fit.frequency - term.frequency) <
                              std::abs(nearest->fit.frequency - term.frequency)) {
            nearest = &found;
          }
        }
        const double off = std::abs(nearest->fit.frequency - term.frequency);
        if (off > 0.5 / result.span) r.counted = false;
        r.squaredOffsets += off * off;
        r.analytic += off < nearest->analyticError.frequency;
        r.covariance += off < nearest->fitError.frequency;
        r.corrected += off < nearest->correctedError.frequency;
        r.monteCarlo += nearest->monteCarloError && off < nearest->monteCarloError->frequency;
      }
    }
  };
  science::runSharedWork(std::max(1u, std::thread::hardware_concurrency()), work);
  Coverage coverage;
  double squaredOffsets = 0;
  std::size_t counted = 0;
  for (const Run& r : results) {
    if (!r.counted) {
      ++coverage.missed;
      continue;
    }
    ++counted;
    coverage.analytic += r.analytic;
    coverage.covariance += r.covariance;
    coverage.corrected += r.corrected;
    coverage.monteCarlo += r.monteCarlo;
    coverage.meanCorrelationFactor += r.correlation;
    squaredOffsets += r.squaredOffsets;
  }
  coverage.cases = counted * truth.size();
  if (coverage.cases == 0) return coverage;
  const double cases = static_cast<double>(coverage.cases);
  coverage.analytic /= cases;
  coverage.covariance /= cases;
  coverage.corrected /= cases;
  coverage.monteCarlo /= cases;
  coverage.meanCorrelationFactor /= static_cast<double>(counted);
  coverage.frequencyScatter = std::sqrt(squaredOffsets / cases);
  return coverage;
}

}  // namespace dft::testing
