// The constants and boundaries of the frequency analysis, each pinned by a
// case that fails when it moves: the width of the S/N box, the search width
// of the FAP, the combination tolerance, the highest harmonic, the degrees of
// freedom of the covariance, the S/N limit itself, the grid's last frequency,
// a fit that gives up, and the moments every part shares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <random>
#include <vector>

#include "dftkit/science/combinations.h"
#include "dftkit/science/gsl_handles.h"
#include "dftkit/science/moments.h"
#include "dftkit/science/prewhitening.h"
#include "dftkit/science/significance.h"
#include "dftkit/science/sinusoid_fit.h"
#include "synthetic_series.h"

namespace dft::science {
namespace {

using dft::testing::defaultSettings;
using dft::testing::nightlyTimes;
using dft::testing::noiseless;
using dft::testing::synthetic;

TEST(MomentsTest, HeaderExamples) {
  const std::vector<double> values{1, 2, 6};
  EXPECT_DOUBLE_EQ(weightedMean(values), 3);
  EXPECT_DOUBLE_EQ(weightedMean(values, std::vector<double>{1, 1, 0}), 1.5);
  EXPECT_DOUBLE_EQ(weightedVariance(values), 14.0 / 3);  // divided by N, not N - 1
  EXPECT_DOUBLE_EQ(weightedVariance(values, std::vector<double>{2, 2, 2}), 14.0 / 3);
  EXPECT_EQ(weightedMean({}), 0);
  const TimeExtent extent = timeExtent(std::vector<double>{3, 1, 2});
  EXPECT_EQ(extent.first, 1);
  EXPECT_EQ(extent.last, 3);
  EXPECT_EQ(extent.length(), 2);
  EXPECT_EQ(extent.middle(), 2);
}

// The box holds the grid frequencies within half its width either side, both
// ends included; a box twice as wide or open at an end fails a row.
TEST(SignificanceTest, BoxNoiseEdges) {
  const std::vector<double> amplitudes{1, 2, 3, 4};
  const FrequencyGrid grid{0, 1, 4};
  struct Case {
    const char* corner;
    double frequency, width, noise;
  };
  const Case cases[] = {
      {"header example", 1.5, 3, 2.5},
      {"header example at an end", 0, 2, 1.5},   // 0 and 1
      {"both edges on grid points", 1, 2, 2},    // 0, 1 and 2
      {"one grid point inside", 2, 1, 3},        // 1.5 to 2.5
      {"just short of both neighbours", 2, 1.999, 3},
      {"wider than the grid", 0, 100, 2.5},
      {"no grid point inside: the nearest", 2.9, 0.1, 4},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(boxNoise(amplitudes, grid, c.frequency, c.width), c.noise) << c.corner;
    EXPECT_DOUBLE_EQ(BoxNoise(amplitudes, grid, c.width).at(c.frequency), c.noise) << c.corner;
  }
  EXPECT_EQ(noiseCurve(amplitudes, grid, 2.5), (std::vector<double>{1.5, 2, 3, 3.5}));
  EXPECT_EQ(noiseCurve(amplitudes, grid, 2), (std::vector<double>{1.5, 2, 3, 3.5}));
  EXPECT_DOUBLE_EQ(signalToNoise(3, 1.5), 2);
  EXPECT_EQ(signalToNoise(3, 0), 0);
  EXPECT_EQ(PrewhitenSettings{}.box, 2);  // c/d
  EXPECT_EQ(PrewhitenSettings{}.snr, 4);
}

// W = (fmax - fmin) sqrt(4 pi var(t)), var(t) over N: times 0, 1, 2, 3 have
// variance 1.25, and a range of 1 c/d gives sqrt(5 pi).
TEST(SignificanceTest, SearchWidthOfTheFalseAlarmProbability) {
  DataSeries series;
  series.times = {0, 1, 2, 3};
  series.values = {0, 0, 0, 0};
  EXPECT_DOUBLE_EQ(searchWidth(FrequencyGrid{0.5, 0.01, 101}, series), std::sqrt(5 * M_PI));
  EXPECT_DOUBLE_EQ(searchWidth(FrequencyGrid{0.5, 0.02, 101}, series), 2 * std::sqrt(5 * M_PI));
}

TEST(CombinationTest, ToleranceIsInclusiveAndTheTenthHarmonicCounts) {
  struct Case {
    const char* corner;
    std::vector<Sinusoid> terms;
    double tolerance;
    std::vector<std::string> marks;
  };
  const double offset = std::abs(0.601 - 2 * 0.3);  // exactly the distance to 2 f1, as computed
  const Case cases[] = {
      {"exactly at the tolerance", {{0.3, 1, 0}, {0.601, 0.2, 0}}, offset, {"", "2f1"}},
      {"just beyond it", {{0.3, 1, 0}, {0.601, 0.2, 0}}, offset * (1 - 1e-9), {"", ""}},
      {"within it, not within half", {{0.3, 1, 0}, {0.607, 0.2, 0}}, 0.01, {"", "2f1"}},
      {"a sum within it, not within half", {{0.3, 1, 0}, {0.47, 0.8, 0}, {0.776, 0.1, 0}}, 0.01, {"", "", "f1+f2"}},
      {"the tenth harmonic", {{0.1, 1, 0}, {1.003, 0.2, 0}}, 0.01, {"", "10f1"}},
      {"the eleventh is not looked for", {{0.1, 1, 0}, {1.1, 0.2, 0}}, 0.001, {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(combinationMarks(c.terms, c.tolerance), c.marks) << c.corner;
  EXPECT_EQ(HIGHEST_HARMONIC, 10);
}

// The loop's tolerance is --resolution / T: a harmonic 0.7 / T away from 2 f1
// is marked, one 1.3 / T away is not, and with --resolution 0.5 neither is.
TEST(CombinationTest, PrewhiteningMarksWithinResolutionOverSpan) {
  std::mt19937_64 random(41);
  const std::vector<double> times = nightlyTimes(random, 300);
  struct Case {
    double offsetInResolutions, resolution;
    const char* mark;
  };
  const Case cases[] = {{0.7, 1, "2f1"}, {1.3, 1, ""}, {0.7, 0.5, ""}, {0.4, 0.5, "2f1"}};
  for (const Case& c : cases) {
    const double span = timeExtent(times).length();
    const DataSeries series = noiseless(times, {{0.3, 1, 0.1}, {0.6 + c.offsetInResolutions / span, 0.4, 0.7}});
    PrewhitenSettings settings = defaultSettings(series);
    settings.count = 2;
    settings.resolution = c.resolution;
    const Prewhitening result = prewhiten(series, settings);
    ASSERT_EQ(result.found.size(), 2u);
    EXPECT_EQ(result.found[1].mark, c.mark) << c.offsetInResolutions << " / T, resolution " << c.resolution;
  }
}

// The covariance is scaled by chi^2 / (N - p): every observation taken twice
// doubles chi^2 and halves (J^T J)^-1, so the squared errors change by
// (N - p) / (2 N - p), 6 / 16 for N = 10 and one term (p = 4); chi^2 / N
// would give 1 / 2.
TEST(SinusoidFitTest, CovarianceCountsTheDegreesOfFreedom) {
  std::mt19937_64 random(17);
  std::normal_distribution<double> noise(0, 0.1);
  std::vector<double> times, values;
  for (int j = 0; j < 10; ++j) {
    times.push_back(j * 1.37);
    values.push_back(2 + std::sin(2 * M_PI * (0.21 * times.back() + 0.3)) + noise(random));
  }
  std::vector<double> twiceTimes, twiceValues;
  for (int copy = 0; copy < 2; ++copy) {
    twiceTimes.insert(twiceTimes.end(), times.begin(), times.end());
    twiceValues.insert(twiceValues.end(), values.begin(), values.end());
  }
  const SinusoidModel start{6, 2, {{0.2102, 1, 0.5}}};
  const FitResult once = fitSinusoids(times, values, start);
  const FitResult twice = fitSinusoids(twiceTimes, twiceValues, start);
  ASSERT_TRUE(once.converged && twice.converged);
  const double expected = 6.0 / 16;
  const auto ratio = [](double a, double b) { return (b * b) / (a * a); };
  EXPECT_NEAR(ratio(once.zeroPointError, twice.zeroPointError), expected, 1e-6);
  EXPECT_NEAR(ratio(once.termErrors[0].frequency, twice.termErrors[0].frequency), expected, 1e-6);
  EXPECT_NEAR(ratio(once.termErrors[0].amplitude, twice.termErrors[0].amplitude), expected, 1e-6);
  EXPECT_NEAR(ratio(once.termErrors[0].phase, twice.termErrors[0].phase), expected, 1e-6);
}

// No term: the zero point is the mean and its error the standard error of a
// mean, s / sqrt(N) with s^2 over N - 1: for 1 to 5, sqrt(2.5 / 5).
TEST(SinusoidFitTest, TheMeanAloneFromItself) {
  const std::vector<double> times{0, 1, 2, 3, 4}, values{1, 2, 3, 4, 5};
  const FitResult fit = fitSinusoids(times, values, SinusoidModel{2, 3, {}});
  EXPECT_TRUE(fit.converged);  // the start is the minimum: GSL takes no step
  EXPECT_DOUBLE_EQ(fit.model.zeroPoint, 3);
  EXPECT_NEAR(fit.zeroPointError, std::sqrt(0.5), 1e-15);
}

// A fit that runs out of iterations is never reported as found.
TEST(SinusoidFitTest, AFitThatGivesUpStopsTheLoop) {
  std::mt19937_64 random(23);
  const DataSeries series = synthetic(nightlyTimes(random, 150), {{0.2345, 1.0, 0.3}}, 0.3, random);
  SinusoidModel start{50, 10, {{0.2351, 0.8, 0.1}}};
  EXPECT_FALSE(fitSinusoids(series.times, series.values, start, 1).converged);
  PrewhitenSettings settings = defaultSettings(series);
  settings.fitIterations = 1;
  const Prewhitening result = prewhiten(series, settings);
  EXPECT_EQ(result.stop, StopReason::NotConverged);
  EXPECT_TRUE(result.found.empty());
  EXPECT_TRUE(result.model.terms.empty());
  ASSERT_TRUE(result.next);
  EXPECT_NEAR(result.next->frequency, 0.2345, 0.002);
}

TEST(SinusoidFitTest, GslAllocationFailureIsBadAlloc) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators end the process on an impossible size";
#endif
  const std::size_t impossible = std::numeric_limits<std::size_t>::max() / 16;
  EXPECT_THROW(gsl::vector(impossible), std::bad_alloc);
  EXPECT_THROW(gsl::matrix(impossible, 2), std::bad_alloc);
}

// A peak exactly at the S/N limit is kept; one a hair below it is not.
TEST(PrewhitenTest, SignalToNoiseLimitIsInclusive) {
  std::mt19937_64 random(31);
  const DataSeries series = synthetic(nightlyTimes(random, 200), {{0.2345, 1.0, 0.3}, {0.412, 0.3, 0.6}}, 0.5, random);
  PrewhitenSettings settings = defaultSettings(series);
  settings.fap = 1;  // the S/N rule alone
  const Prewhitening loose = prewhiten(series, settings);
  ASSERT_EQ(loose.stop, StopReason::SignalToNoise);
  const std::size_t found = loose.found.size();
  settings.count = found + 1;
  settings.snr = loose.next->snr;
  const Prewhitening atLimit = prewhiten(series, settings);
  ASSERT_EQ(atLimit.found.size(), found + 1) << "at the limit";
  EXPECT_EQ(atLimit.found.back().snr, loose.next->snr);  // judged as the table judges it
  settings.snr = std::nextafter(loose.next->snr, 1e300);
  EXPECT_EQ(prewhiten(series, settings).found.size(), found) << "just above the peak";
}

TEST(PrewhitenTest, SearchGridKeepsALastFrequencyLostToRounding) {
  DataSeries series;
  for (int j = 0; j <= 100; ++j) series.times.push_back(j);  // T = 100
  series.values.assign(series.times.size(), 0);
  // (0.3 - 0.1) / 0.01 is 19.999999999999996 in double precision.
  const FrequencyGrid grid = *searchGrid(series, 0.1, 0.3, 1);
  EXPECT_EQ(grid.count, 21u);
  EXPECT_NEAR(grid.at(grid.count - 1), 0.3, 1e-12);
  // One step less than a whole one short of fmax is not a frequency.
  EXPECT_EQ(searchGrid(series, 0.1, 0.3 - 0.0001, 1)->count, 20u);
}

}  // namespace
}  // namespace dft::science
