// The amplitude spectrum within its accuracy at every frequency, the lowest
// included, where an error in the weighted mean shows as a peak of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dftkit/report/amplitude_table.h"
#include "dftkit/science/amplitude_spectrum.h"
#include "dftkit/science/data_series.h"
#include "dftkit/science/moments.h"

namespace dft::science {
namespace {

// A(f) summed in extended precision from the extended weighted mean: the
// reference, good to far below 1e-13 of the amplitudes.
double referenceAmplitude(const std::vector<double>& times, const std::vector<double>& values,
                          const std::vector<double>& weights, double frequency) {
  long double total = 0, weighted = 0;
  for (std::size_t j = 0; j < times.size(); ++j) {
    total += weights[j];
    weighted += static_cast<long double>(weights[j]) * values[j];
  }
  const long double mean = weighted / total;
  long double re = 0, im = 0;
  for (std::size_t j = 0; j < times.size(); ++j) {
    const long double angle = 2 * 3.141592653589793238462643383279502884L * frequency * times[j];
    const long double deviation = weights[j] * (values[j] - mean);
    re += deviation * std::cos(angle);
    im -= deviation * std::sin(angle);
  }
  return static_cast<double>(2 * std::hypot(re, im) / total);
}

TEST(AmplitudeAccuracyTest, WeightedMeanOfTwelveWithinTheAccuracyAtTheLowestFrequencies) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> over(0, 100), spread(0.5, 2);
  std::normal_distribution<double> noise(0, 0.1);
  constexpr std::size_t COUNT = 200'000;
  std::vector<double> times(COUNT), values(COUNT), weights(COUNT);
  for (std::size_t j = 0; j < COUNT; ++j) {
    times[j] = over(random);
    const double sigma = 0.1 * spread(random);
    weights[j] = 1 / (sigma * sigma);
    values[j] = 12 + 0.001 * std::sin(2 * M_PI * 3.1 * times[j]) + 0.01 * noise(random);
  }
  const FrequencyGrid grid{0, 0.001, 10'001};
  SpectrumSettings settings;
  settings.accuracy = 1e-10;
  AmplitudeSpectra spectra(times, weights, grid, settings);
  ASSERT_TRUE(spectra.nonUniform());
  const std::vector<double> amplitudes = spectra.amplitudes(values);
  const double largest = *std::max_element(amplitudes.begin(), amplitudes.end());
  double worst = 0;
  for (std::size_t k : {0, 1, 2, 3, 5, 10, 20, 50, 100, 3100, 9999}) {
    worst = std::max(worst, std::abs(amplitudes[k] - referenceAmplitude(times, values, weights, grid.at(k))) / largest);
  }
  EXPECT_LT(worst, settings.accuracy);
  std::cout << "worst error over the largest amplitude: " << worst << "\n";
}

// The table's digits show the accuracy: each amplitude read back lies within
// a hundredth of it (of the largest amplitude) of the one computed.
TEST(AmplitudeAccuracyTest, TheTablesDigitsShowTheAccuracy) {
  DataSeries series;
  for (int j = 0; j < 50; ++j) series.times.push_back(j * 0.37);
  const FrequencyGrid grid{0, 0.01, 4};
  const std::vector<double> amplitudes{0.123456789012345, 1.23456789012345, 2.5e-7, 0.999999999999951};
  const std::string table =
      kit::amplitudeTable("S.DAT", series, grid, amplitudes, {}, kit::SpectrumMethod{true, 1e-10});
  std::istringstream lines(table);
  std::size_t k = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double frequency = 0, amplitude = 0;
    fields >> frequency >> amplitude;
    ASSERT_LT(k, amplitudes.size());
    EXPECT_LT(std::abs(amplitude - amplitudes[k]), 1e-12) << line;
    ++k;
  }
  EXPECT_EQ(k, amplitudes.size());
}

TEST(AmplitudeAccuracyTest, TheWeightedMeanIsCompensated) {
  CompensatedSum sum;
  for (double term : {1e16, 1.0, -1e16}) sum.add(term);
  EXPECT_EQ(sum.value(), 1);
  // 10^6 values of 12.1 with weights 1 and 3: a running sum loses digits, the mean does not.
  std::vector<double> values(1'000'000, 12.1), weights(1'000'000);
  for (std::size_t j = 0; j < weights.size(); ++j) weights[j] = j % 2 ? 3 : 1;
  EXPECT_EQ(weightedMean(values, weights), 12.1);
  EXPECT_EQ(weightedMean(values, {}), 12.1);
}

}  // namespace
}  // namespace dft::science
