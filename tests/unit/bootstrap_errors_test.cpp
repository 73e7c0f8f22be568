// The Monte-Carlo resampler itself: on a small weighted series in shuffled
// time order, the resampled values worked out here from the drawn block
// starts; every start of [0, N - L] drawn, none beyond; the block length's
// cap; the scatter of the refits with N - 1; a single refit.
#include "dftkit/science/bootstrap_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "dftkit/science/prewhitening.h"
#include "dftkit/science/sinusoid_fit.h"
#include "synthetic_series.h"

namespace dft::science {
namespace {

// Ten observations out of time order, weights from 1/4 to 16, residuals all
// different (so each resampled value names its source).
struct Fixture {
  std::vector<double> times{3.0, 0.0, 1.0, 7.5, 2.0, 4.0, 6.0, 5.0, 9.0, 8.0};
  std::vector<double> weights{1, 4, 0.25, 2, 1, 9, 0.5, 1, 16, 3};
  std::vector<double> residuals{0.1, -0.2, 0.3, 0.05, -0.15, 0.25, -0.05, 0.4, -0.3, 0.2};
  SinusoidModel model{0, 10, {{0.1, 2, 0.3}}};
};

std::vector<std::size_t> byTime(const std::vector<double>& times) {
  std::vector<std::size_t> order(times.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
  return order;
}

// The replicate's values from the block starts its generator draws: residual
// r of source s moved to target t as r sqrt(w_s) / sqrt(w_t).
std::vector<double> expectedReplicate(const Fixture& f, std::size_t block, std::uint64_t seed, std::uint32_t replicate) {
  const std::size_t n = f.times.size();
  const std::vector<std::size_t> order = byTime(f.times);
  std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32), replicate, 0U};
  std::mt19937_64 random(sequence);
  std::uniform_int_distribution<std::size_t> start(0, n - block);
  std::vector<double> values(n);
  for (std::size_t placed = 0; placed < n;) {
    const std::size_t from = start(random);
    for (std::size_t b = 0; b < block && placed < n; ++b, ++placed) {
      const std::size_t target = order[placed], source = order[from + b];
      values[target] = f.model.at(f.times[target]) + f.residuals[source] * std::sqrt(f.weights[source]) / std::sqrt(f.weights[target]);
    }
  }
  return values;
}

struct ReplicateCase {
  const char* name;
  std::size_t block;
  std::uint64_t seed;
  std::uint32_t replicate;
};

TEST(BootstrapResampling, ValuesAreTheDrawnBlocksOfWeightedResiduals) {
  const ReplicateCase cases[] = {
      {"BlocksOfThree", 3, 7, 0},
      {"AnotherReplicate", 3, 7, 5},
      {"ASeedAbove32Bits", 4, 0x100000007ULL, 1},
      {"BlocksOfOne", 1, 3, 2},
  };
  const Fixture f;
  for (const ReplicateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> values = resampledSeries(f.times, f.weights, f.model, f.residuals, c.block, c.seed, c.replicate);
    const std::vector<double> expected = expectedReplicate(f, c.block, c.seed, c.replicate);
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t j = 0; j < values.size(); ++j) EXPECT_NEAR(values[j], expected[j], 1e-12) << j;
  }
}

// The block lengths clamped to [1, N]: one block of N is the series itself.
TEST(BootstrapResampling, OneBlockOfEveryObservationIsTheSeriesItself) {
  const Fixture f;
  for (const std::size_t block : {std::size_t{10}, std::size_t{50}}) {
    const std::vector<double> values = resampledSeries(f.times, f.weights, f.model, f.residuals, block, 7, 3);
    for (std::size_t j = 0; j < values.size(); ++j) EXPECT_NEAR(values[j], f.model.at(f.times[j]) + f.residuals[j], 1e-12);
  }
  EXPECT_EQ(resampledSeries(f.times, f.weights, f.model, f.residuals, 0, 7, 3),
            resampledSeries(f.times, f.weights, f.model, f.residuals, 1, 7, 3));
}

// Over many replicates, from each value back to its source: the blocks are
// consecutive in time order, their starts cover all of [0, N - L] (the last
// included) and never go beyond.
TEST(BootstrapResampling, EveryBlockStartIsDrawnAndNoneBeyondTheLast) {
  const Fixture f;
  const std::size_t n = f.times.size(), block = 3;
  const std::vector<std::size_t> order = byTime(f.times);
  std::set<std::size_t> starts;
  for (std::size_t replicate = 0; replicate < 200; ++replicate) {
    const std::vector<double> values = resampledSeries(f.times, f.weights, f.model, f.residuals, block, 11, replicate);
    for (std::size_t placed = 0; placed < n; placed += block) {
      std::size_t from = n;
      for (std::size_t b = 0; b < block && placed + b < n; ++b) {
        const std::size_t target = order[placed + b];
        const double moved = (values[target] - f.model.at(f.times[target])) * std::sqrt(f.weights[target]);
        std::size_t rank = n;
        for (std::size_t s = 0; s < n; ++s) {
          if (std::fabs(f.residuals[order[s]] * std::sqrt(f.weights[order[s]]) - moved) < 1e-12) rank = s;
        }
        ASSERT_LT(rank, n) << "value " << target << " of replicate " << replicate << " is no residual moved";
        if (b == 0) from = rank;
        ASSERT_EQ(rank, from + b) << "replicate " << replicate;
      }
      starts.insert(from);
    }
  }
  EXPECT_EQ(starts.size(), n - block + 1);
  EXPECT_EQ(*starts.rbegin(), n - block);
}

TEST(BootstrapBlockLength, ThreeRunsLongAtLeastTheCubeRootAtMostAQuarter) {
  struct Case {
    std::size_t observations;
    double meanRunLength;
    std::size_t expected;
  };
  const Case cases[] = {
      {1000, 2, 10},  // the cube root
      {1000, 5, 15},  // three runs
      {40, 10, 10},   // capped at N / 4
      {40, 2.5, 8},
      {3, 4, 1},      // N / 4 is 0: at least 1
      {0, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bootstrapBlockLength(c.observations, c.meanRunLength), c.expected) << c.observations << " " << c.meanRunLength;
  }
}

// A series the refits converge on: one term on 60 weighted observations.
struct FitFixture {
  std::vector<double> times, weights, residuals;
  SinusoidModel model{0, 5, {{0.13, 1, 0.2}}};
};

FitFixture fitFixture() {
  FitFixture f;
  std::mt19937_64 random(31);
  std::normal_distribution<double> noise(0, 0.1);
  for (int j = 0; j < 60; ++j) {
    f.times.push_back(0.7 * j + 0.1 * std::sin(j));
    f.weights.push_back(1 + j % 3);
    f.residuals.push_back(noise(random) / std::sqrt(f.weights.back()));
  }
  return f;
}

double sampleDeviation(const std::vector<double>& offsets) {
  const double mean = std::accumulate(offsets.begin(), offsets.end(), 0.0) / static_cast<double>(offsets.size());
  double sum = 0;
  for (const double o : offsets) sum += (o - mean) * (o - mean);
  return std::sqrt(sum / static_cast<double>(offsets.size() - 1));
}

// The errors are the scatter, with N - 1, of the refits of the replicates.
TEST(MonteCarloErrorsTest, TheScatterOfTheReplicatesRefits) {
  const FitFixture f = fitFixture();
  constexpr std::size_t RUNS = 6, BLOCK = 4;
  std::vector<double> zeroPoint, frequency, amplitude, phase;
  for (std::size_t i = 0; i < RUNS; ++i) {
    const std::vector<double> values = resampledSeries(f.times, f.weights, f.model, f.residuals, BLOCK, 9, i);
    const FitResult fit = fitSinusoids(f.times, values, f.weights, f.model);
    ASSERT_TRUE(fit.converged);
    zeroPoint.push_back(fit.model.zeroPoint - f.model.zeroPoint);
    frequency.push_back(fit.model.terms[0].frequency - f.model.terms[0].frequency);
    amplitude.push_back(fit.model.terms[0].amplitude - f.model.terms[0].amplitude);
    phase.push_back(std::remainder(fit.model.terms[0].phase - f.model.terms[0].phase, 1.0));
  }
  const MonteCarloErrors errors = monteCarloErrors(f.times, f.weights, f.model, f.residuals, RUNS, BLOCK, 9, 2);
  EXPECT_EQ(errors.converged, RUNS);
  EXPECT_EQ(errors.failed, 0u);
  EXPECT_EQ(errors.blockLength, BLOCK);
  EXPECT_NEAR(errors.zeroPoint / sampleDeviation(zeroPoint), 1, 1e-9);
  EXPECT_NEAR(errors.terms[0].frequency / sampleDeviation(frequency), 1, 1e-9);
  EXPECT_NEAR(errors.terms[0].amplitude / sampleDeviation(amplitude), 1, 1e-9);
  EXPECT_NEAR(errors.terms[0].phase / sampleDeviation(phase), 1, 1e-9);
}

// Three sites of 20 observations each, in time order, with zero points of
// their own: each set's zero point error is the scatter, with N - 1, of that
// set's zero point over the refits of the replicates.
TEST(MonteCarloErrorsTest, EachSetsZeroPointIsTheScatterOfItsRefits) {
  FitFixture f = fitFixture();
  f.model.laterZeroPoints = {5.3, 4.8};
  std::vector<std::size_t> sets;
  for (std::size_t j = 0; j < f.times.size(); ++j) sets.push_back(j / 20);
  constexpr std::size_t RUNS = 8, BLOCK = 3;
  std::vector<std::vector<double>> zeroPoints(3);
  for (std::size_t i = 0; i < RUNS; ++i) {
    const std::vector<double> values = resampledSeries(f.times, f.weights, f.model, f.residuals, BLOCK, 17, i, sets);
    const FitResult fit = fitSinusoids(f.times, values, f.weights, f.model, MAX_FIT_ITERATIONS, 1, sets);
    ASSERT_TRUE(fit.converged);
    for (std::size_t s = 0; s < 3; ++s) zeroPoints[s].push_back(fit.model.zeroPointOf(s) - f.model.zeroPointOf(s));
  }
  const MonteCarloErrors errors =
      monteCarloErrors(f.times, f.weights, f.model, f.residuals, RUNS, BLOCK, 17, 3, {}, sets);
  EXPECT_EQ(errors.converged, RUNS);
  ASSERT_EQ(errors.laterZeroPoints.size(), 2u);
  EXPECT_NEAR(errors.zeroPoint / sampleDeviation(zeroPoints[0]), 1, 1e-9);
  EXPECT_NEAR(errors.laterZeroPoints[0] / sampleDeviation(zeroPoints[1]), 1, 1e-9);
  EXPECT_NEAR(errors.laterZeroPoints[1] / sampleDeviation(zeroPoints[2]), 1, 1e-9);
  // One set has no later zero points to scatter.
  EXPECT_TRUE(monteCarloErrors(f.times, f.weights, fitFixture().model, f.residuals, RUNS, BLOCK, 17, 1)
                  .laterZeroPoints.empty());
}

// One converged refit has no scatter: errors of 0, not NaN.
TEST(MonteCarloErrorsTest, OneConvergedRefitGivesErrorsOfZero) {
  const FitFixture f = fitFixture();
  const MonteCarloErrors errors = monteCarloErrors(f.times, f.weights, f.model, f.residuals, 1, 4, 9, 1);
  EXPECT_EQ(errors.converged, 1u);
  EXPECT_EQ(errors.zeroPoint, 0.0);
  ASSERT_EQ(errors.terms.size(), 1u);
  EXPECT_EQ(errors.terms[0].frequency, 0.0);
  EXPECT_EQ(errors.terms[0].amplitude, 0.0);
  EXPECT_EQ(errors.terms[0].phase, 0.0);
}

// Through the prewhitening: one refit asked for is no Monte-Carlo error, and
// two are.
TEST(MonteCarloErrorsTest, APrewhiteningWithOneRefitGivesNoMonteCarloError) {
  std::mt19937_64 random(5);
  const DataSeries series = dft::testing::synthetic(dft::testing::nightlyTimes(random, 120), {{0.31, 1, 0.2}}, 0.2, random);
  PrewhitenSettings settings = dft::testing::defaultSettings(series);
  settings.count = 1;
  for (const std::size_t runs : {std::size_t{1}, std::size_t{2}}) {
    settings.monteCarloRuns = runs;
    const Prewhitening result = prewhiten(series, settings, 2);
    ASSERT_EQ(result.found.size(), 1u);
    EXPECT_EQ(result.monteCarloRuns, runs);
    EXPECT_EQ(result.found[0].monteCarloError.has_value(), runs == 2) << runs;
  }
}

}  // namespace
}  // namespace dft::science
