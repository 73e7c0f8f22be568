// A fold's phase bins and the thinning of the points drawn under them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dftkit/draw/phase_bins.h"

namespace dft::kit {
namespace {

// Checks how a fold's points become bins and how a large set of points is cut down for drawing.
// Small folds with known answers fix each bin's centre phase, mean, error and count, and that
// empty bins are left out. Simulated noise then tests the size of the errors statistically, and
// index lists fix the thinning. The tests share no state, and the seeded generator keeps the noise
// repeatable.
TEST(PhaseBinsTest, MeansAndTheirErrorsPerBin) {
  struct Case {
    const char* what;
    std::vector<double> phases, values;
    std::size_t bins;
    std::vector<PhaseBin> expected;
  };
  const Case cases[] = {
      {"two bins, one empty of none", {0.1, 0.15, 0.6}, {1, 3, 5}, 2, {{0.25, 2, 1, 2}, {0.75, 5, 0, 1}}},
      {"an empty bin is left out", {0.05, 0.95}, {1, 2}, 4, {{0.125, 1, 0, 1}, {0.875, 2, 0, 1}}},
      {"a phase of 1 falls into the last bin", {1.0, 0.99}, {2, 4}, 2, {{0.75, 3, 1, 2}}},
      {"the error of the mean: s / sqrt(n)", {0.1, 0.2, 0.3, 0.4}, {1, 2, 3, 4}, 1,
       {{0.5, 2.5, std::sqrt(5.0 / 3 / 4), 4}}},
      {"a level far from zero keeps its spread", {0.1, 0.2}, {1e8 + 1, 1e8 + 3}, 1, {{0.5, 1e8 + 2, 1, 2}}},
  };
  for (const Case& c : cases) {
    const std::vector<PhaseBin> bins = phaseBins(c.phases, c.values, c.bins);
    ASSERT_EQ(bins.size(), c.expected.size()) << c.what;
    for (std::size_t k = 0; k < bins.size(); ++k) {
      EXPECT_DOUBLE_EQ(bins[k].phase, c.expected[k].phase) << c.what;
      EXPECT_DOUBLE_EQ(bins[k].mean, c.expected[k].mean) << c.what;
      EXPECT_NEAR(bins[k].error, c.expected[k].error, 1e-12) << c.what;
      EXPECT_EQ(bins[k].count, c.expected[k].count) << c.what;
    }
  }
}

// Over many folds of a noisy sinusoid the bins' errors are what their means
// scatter by: the chi-square per bin comes out near 1.
TEST(PhaseBinsTest, ErrorsOfTheMeansMatchTheirScatter) {
  std::mt19937_64 generator(7);
  std::normal_distribution<double> noise(0, 0.3);
  std::uniform_real_distribution<double> phase(0, 1);
  double chiSquare = 0;
  std::size_t terms = 0;
  for (int realisation = 0; realisation < 200; ++realisation) {
    std::vector<double> phases, values;
    for (int j = 0; j < 1000; ++j) {
      phases.push_back(phase(generator));
      values.push_back(noise(generator));
    }
    for (const PhaseBin& bin : phaseBins(phases, values, 20)) {
      // The values are drawn about 0, so a bin's mean is itself its deviation from the truth.
      // About 50 of the 1000 points fall into each bin, which matters because a bin of one point
      // has error 0 and would divide by zero.
      chiSquare += bin.mean * bin.mean / (bin.error * bin.error);
      ++terms;
    }
  }
  EXPECT_NEAR(chiSquare / static_cast<double>(terms), 1.0, 0.05);
}

TEST(PhaseBinsTest, ThinnedIndices) {
  struct Case {
    std::size_t count, most;
    std::vector<std::size_t> kept;
  };
  // The kept indices are evenly spaced from 0 and at most the number asked for: 10 points to 4 go
  // in steps of 3, since steps of 2 would keep 5.
  const Case cases[] = {
      {10, 4, {0, 3, 6, 9}}, {10, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {5, 20, {0, 1, 2, 3, 4}},
      {9, 3, {0, 3, 6}},     {0, 5, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(thinnedIndices(c.count, c.most), c.kept) << c.count << " to " << c.most;
}

}  // namespace
}  // namespace dft::kit
