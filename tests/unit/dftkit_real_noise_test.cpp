// The analysis on what real data bring: weights that vary, noise correlated in
// time, a sampling that repeats every night; each against synthetic truth
// with fixed seeds, over many realisations on every core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "dftkit/science/bootstrap_errors.h"
#include "dftkit/science/prewhitening.h"
#include "dftkit/science/residual_correlation.h"
#include "dftkit/science/sinusoid_fit.h"
#include "dftkit/science/spectral_window.h"
#include "error_coverage.h"
#include "synthetic_series.h"

namespace dft::science {
namespace {

using dft::testing::defaultSettings;
using dft::testing::frequencyCoverage;
using dft::testing::nightlyTimes;
using dft::testing::Realisation;

TEST(ResidualCorrelationTest, HeaderExamples) {
  const std::vector<double> times{0, 1, 2, 3, 4, 5, 6, 7};
  const SignRuns runs = signRuns(times, std::vector<double>{1, 2, -1, -3, 0, 5, -2, -1});
  EXPECT_EQ(runs.runs, 4u);
  EXPECT_EQ(runs.positive, 4u);
  EXPECT_DOUBLE_EQ(runs.meanLength(), 2);
  EXPECT_DOUBLE_EQ(correlationFactor(runs), 1.25);
  EXPECT_EQ(correlationFactor(signRuns(times, std::vector<double>{1, -1, 1, -1, 1, -1, 1, -1})), 1);
  // Runs are counted in time order, whatever the file's order.
  const std::vector<double> shuffled{7, 0, 6, 1, 5, 2, 4, 3};
  EXPECT_EQ(signRuns(shuffled, std::vector<double>{-1, 1, -2, 2, 5, -1, 0, -3}).runs, 4u);
  EXPECT_EQ(timeOrder(std::vector<double>{3, 1, 2}), (std::vector<std::size_t>{1, 2, 0}));
  EXPECT_EQ(bootstrapBlockLength(1000, 2), 10u);
}

TEST(SinusoidFitTest, EqualWeightsAreNoWeights) {
  std::mt19937_64 random(4);
  const DataSeries series = dft::testing::synthetic(nightlyTimes(random, 120), {{0.31, 1, 0.2}}, 0.3, random);
  const SinusoidModel start{50, 10, {{0.3102, 0.9, 0.25}}};
  const FitResult plain = fitSinusoids(series.times, series.values, start);
  const std::vector<double> twos(series.times.size(), 2.0);
  const FitResult equal = fitSinusoids(series.times, series.values, twos, start);
  EXPECT_NEAR(equal.model.terms[0].frequency, plain.model.terms[0].frequency, 1e-12);
  EXPECT_NEAR(equal.termErrors[0].frequency / plain.termErrors[0].frequency, 1, 1e-9);
}

TEST(SpectralWindowTest, HeaderExamples) {
  const std::vector<double> days{0, 1, 2, 5, 9};
  const std::vector<double> window = spectralWindow(days, {}, 0.25, 2);
  ASSERT_EQ(window.size(), 9u);
  EXPECT_NEAR(window[0], 1, 1e-12);
  EXPECT_NEAR(window[4], 1, 1e-12);  // whole days repeat at 1 c/d
  EXPECT_EQ(strongWindowMaxima(window, 0.25).front(), 1.0);
  // Several chunks of frequencies: the same values on one thread and on four.
  std::mt19937_64 random(9);
  const std::vector<double> nights = nightlyTimes(random, 200);
  EXPECT_EQ(spectralWindow(nights, {}, 0.001, 12, 1), spectralWindow(nights, {}, 0.001, 12, 4));
  // A peak of 1 at 0.5 and one of 0.95 at 1.5, w = 1: close.
  const FrequencyGrid grid{0, 0.25, 9};
  const std::vector<double> spectrum{0, 0.1, 1, 0.1, 0, 0.2, 0.95, 0.1, 0};
  const std::vector<double> maxima{1.0};
  const std::optional<Alias> alias = strongestAlias(spectrum, grid, 0.5, 1, maxima, 0.1);
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->frequency, 1.5);
  EXPECT_EQ(alias->order, 1);
  EXPECT_TRUE(alias->close);
}

// One term on 150 nightly observations, and its prewhitening: what the
// Monte-Carlo refits start from.
struct OneTermFit {
  DataSeries series;
  PrewhitenSettings settings;
  Prewhitening result;
};
OneTermFit oneNightlyTerm() {
  std::mt19937_64 random(6);
  OneTermFit fit;
  fit.series = dft::testing::synthetic(nightlyTimes(random, 150), {{0.2345, 1, 0.3}}, 0.5, random);
  fit.settings = defaultSettings(fit.series);
  fit.settings.count = 1;
  fit.result = prewhiten(fit.series, fit.settings);
  return fit;
}

// Refits are seeded one by one: the same errors on 1 thread and on 4, other
// errors from another seed.
TEST(MonteCarloTest, TheSameForAnyThreadCount) {
  const OneTermFit fit = oneNightlyTerm();
  const DataSeries& series = fit.series;
  const Prewhitening& result = fit.result;
  const auto errors = [&](std::uint64_t seed, unsigned threads) {
    return monteCarloErrors(series.times, {}, result.model, result.residuals, 40, 5, seed, threads);
  };
  const MonteCarloErrors one = errors(7, 1), four = errors(7, 4), other = errors(8, 4);
  EXPECT_EQ(one.converged, 40u);
  EXPECT_EQ(one.terms[0].frequency, four.terms[0].frequency);
  EXPECT_EQ(one.terms[0].phase, four.terms[0].phase);
  EXPECT_EQ(one.zeroPoint, four.zeroPoint);
  EXPECT_NE(one.terms[0].frequency, other.terms[0].frequency);
  // And the scatter is of the size the covariance says, for white noise.
  EXPECT_NEAR(one.terms[0].frequency / result.found[0].fitError.frequency, 1, 0.35);
}

// The progress of the refits is told on the calling thread alone, each count
// larger than the one before, the last the refits asked for, however the
// threads shared them.
TEST(MonteCarloTest, TellsItsRefitsOnTheCallingThread) {
  const OneTermFit fit = oneNightlyTerm();
  const DataSeries& series = fit.series;
  const Prewhitening& result = fit.result;
  PrewhitenSettings settings = fit.settings;
  for (unsigned threads : {1u, 4u}) {
    std::vector<std::size_t> told;
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    monteCarloErrors(series.times, {}, result.model, result.residuals, 30, 5, 7, threads, [&](std::size_t made) {
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
      told.push_back(made);
    });
    EXPECT_FALSE(elsewhere) << threads;
    ASSERT_FALSE(told.empty()) << threads;
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()) && std::adjacent_find(told.begin(), told.end()) == told.end());
    EXPECT_EQ(told.back(), 30u);
    if (threads == 1) {
      std::vector<std::size_t> every(30);
      std::iota(every.begin(), every.end(), 1);
      EXPECT_EQ(told, every);
    }
  }
  // Through the loop's settings, with the refits asked for.
  settings.monteCarloRuns = 20;
  std::size_t lastMade = 0, runsTold = 0;
  settings.onRefit = [&](std::size_t made, std::size_t runs) { lastMade = made, runsTold = runs; };
  prewhiten(series, settings);
  EXPECT_EQ(runsTold, 20u);
  EXPECT_EQ(lastMade, 20u);
}

// On nightly sampling one weak true term: whenever --count 1 reports it at
// S/N >= 4.5, the default loop keeps it, since it judges the candidate as the
// table does.
TEST(StoppingRuleTest, KeepsAWeakTermTheTableReports) {
  constexpr int RUNS = 80;
  const Sinusoid truth{1.234, 0.55, 0.3};
  int reported = 0, kept = 0;
  for (int run = 0; run < RUNS; ++run) {
    std::mt19937_64 random(500 + run);
    const DataSeries series = dft::testing::synthetic(nightlyTimes(random, 150), {truth}, 1.0, random);
    PrewhitenSettings settings = defaultSettings(series);
    const double near = 0.5 / series.span();
    settings.count = 1;
    const Prewhitening one = prewhiten(series, settings);
    if (one.found.empty() || std::abs(one.found[0].fit.frequency - truth.frequency) > near || one.found[0].snr < 4.5) {
      continue;
    }
    ++reported;
    settings.count.reset();
    const Prewhitening loop = prewhiten(series, settings);
    kept += std::any_of(loop.found.begin(), loop.found.end(),
                        [&](const FoundFrequency& f) { return std::abs(f.fit.frequency - truth.frequency) <= near; });
  }
  std::cout << reported << " of " << RUNS << " runs report the weak term at S/N >= 4.5; the loop keeps it in " << kept
            << "\n";
  ASSERT_GE(reported, RUNS / 4);
  EXPECT_GE(kept, 0.9 * reported);
}

// The nightly window has a strong maximum near 1 c/d; the 1 c/d alias of a
// term then stands within 10% of the true peak and is flagged.
TEST(AliasTest, NightlySamplingFlagsTheDailyAlias) {
  std::mt19937_64 random(12);
  const Sinusoid truth{2.345, 1.0, 0.3};
  const DataSeries nightly = dft::testing::synthetic(nightlyTimes(random, 300), {truth}, 0.3, random);
  PrewhitenSettings settings;
  settings.grid = *searchGrid(nightly, 0, 5.0, 10);
  settings.count = 1;
  const Prewhitening result = prewhiten(nightly, settings);
  EXPECT_NEAR(result.found[0].fit.frequency, truth.frequency, 0.001);
  ASSERT_FALSE(result.windowMaxima.empty());
  EXPECT_NEAR(result.windowMaxima.front(), 1.0, 0.01);
  ASSERT_TRUE(result.found[0].alias);
  const Alias& alias = *result.found[0].alias;
  EXPECT_NEAR(std::abs(alias.frequency - truth.frequency), 1.0, 0.01);
  EXPECT_TRUE(alias.close) << alias.amplitude << " of " << result.found[0].peakAmplitude;

  // Times at random over the whole span repeat at no frequency: no alternative to name.
  std::uniform_real_distribution<double> anyTime(0, 100);
  std::vector<double> even;
  for (int j = 0; j < 300; ++j) even.push_back(anyTime(random));
  std::sort(even.begin(), even.end());
  const DataSeries spread = dft::testing::synthetic(even, {truth}, 0.3, random);
  settings.grid = *searchGrid(spread, 0, 5.0, 10);
  const Prewhitening plain = prewhiten(spread, settings);
  EXPECT_TRUE(plain.windowMaxima.empty());
  EXPECT_FALSE(plain.found[0].alias);
}

const std::vector<Sinusoid> TWO_TERMS{{1.37, 0.6, 0.1}, {2.71, 0.45, 0.6}};
constexpr std::size_t COVERAGE_RUNS = 300;
constexpr std::size_t COVERAGE_REFITS = 40;

void expectWithin(const char* what, double share, double low, double high) {
  EXPECT_GE(share, low) << what;
  EXPECT_LE(share, high) << what;
}

// Sigma varying fivefold: the weighted estimate scatters less than the
// unweighted one, and its errors still cover the truth about 68% of the time.
TEST(CoverageTest, HeteroscedasticNoiseWeighted) {
  std::mt19937_64 sampling(2026);
  const std::vector<double> times = nightlyTimes(sampling, 300);
  const Realisation varying = [](const std::vector<double>& t, std::mt19937_64& random) {
    return dft::testing::heteroscedastic(t, TWO_TERMS, 0.5, random);
  };
  const dft::testing::Coverage weighted = frequencyCoverage(times, TWO_TERMS, varying, COVERAGE_RUNS, 0, 70);
  const dft::testing::Coverage unweighted =
      frequencyCoverage(times, TWO_TERMS, varying, COVERAGE_RUNS, 0, 70, false);
  std::cout << "heteroscedastic: scatter " << weighted.frequencyScatter << " weighted, " << unweighted.frequencyScatter
            << " unweighted; coverage " << weighted.covariance << " (covariance), " << weighted.analytic
            << " (analytic)\n";
  EXPECT_LT(weighted.frequencyScatter, 0.9 * unweighted.frequencyScatter);
  expectWithin("covariance", weighted.covariance, 0.60, 0.76);
  expectWithin("analytic", weighted.analytic, 0.60, 0.76);
}

// White noise: every kind of error covers about 68%.
TEST(CoverageTest, WhiteNoiseEveryKind) {
  std::mt19937_64 sampling(2026);
  const std::vector<double> times = nightlyTimes(sampling, 300);
  const Realisation white = [](const std::vector<double>& t, std::mt19937_64& random) {
    return dft::testing::synthetic(t, TWO_TERMS, 0.5, random);
  };
  const dft::testing::Coverage c = frequencyCoverage(times, TWO_TERMS, white, COVERAGE_RUNS, COVERAGE_REFITS, 80);
  std::cout << "white: " << c.analytic << ' ' << c.covariance << ' ' << c.corrected << ' ' << c.monteCarlo
            << ", mean D " << c.meanCorrelationFactor << "\n";
  expectWithin("corrected", c.corrected, 0.60, 0.76);
  expectWithin("Monte-Carlo", c.monteCarlo, 0.60, 0.76);
}

// Red AR(1) noise, tau = 2.4 h, signals near 1-3 c/d: the covariance errors
// are far too small; the corrected and the Monte-Carlo ones cover 55-80%.
TEST(CoverageTest, RedNoiseCorrectedAndMonteCarlo) {
  std::mt19937_64 sampling(2026);
  const std::vector<double> times = nightlyTimes(sampling, 300);
  const Realisation red = [](const std::vector<double>& t, std::mt19937_64& random) {
    return dft::testing::redNoise(t, TWO_TERMS, 0.5, 0.1, random);
  };
  const dft::testing::Coverage c = frequencyCoverage(times, TWO_TERMS, red, COVERAGE_RUNS, COVERAGE_REFITS, 90);
  std::cout << "red: " << c.analytic << ' ' << c.covariance << ' ' << c.corrected << ' ' << c.monteCarlo
            << ", mean D " << c.meanCorrelationFactor << ", " << c.missed << " missed\n";
  EXPECT_LT(c.covariance, 0.60);
  EXPECT_GT(c.meanCorrelationFactor, CORRELATED_RESIDUALS);
  expectWithin("corrected", c.corrected, 0.55, 0.80);
  expectWithin("Monte-Carlo", c.monteCarlo, 0.55, 0.80);
}

}  // namespace
}  // namespace dft::science
