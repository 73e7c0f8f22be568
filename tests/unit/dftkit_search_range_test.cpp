// The range a prewhitening searches by default: the highest frequency the
// sampling's time differences carry, on series of known truth where half the
// mean sampling rate N / (2 T) would stop short of the star.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dftkit/report/prewhiten_report.h"
#include "dftkit/report/prewhiten_settings.h"
#include "dftkit/science/prewhitening.h"
#include "dftkit/science/search_range.h"
#include "synthetic_series.h"

namespace dft::kit {
using namespace dft::science;
namespace {

using dft::testing::synthetic;

// One night's run at a fixed cadence: `count` times from `start` every `cadence` days.
void addRun(std::vector<double>& times, double start, double cadence, int count) {
  for (int k = 0; k < count; ++k) times.push_back(start + cadence * k);
}

// Twenty seasons of a few nights each, three observations a night an hour
// or two apart: 480 points over twenty years, as an archive of a bright star
// gives them.
std::vector<double> decadesTimes(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> times;
  for (int season = 0; season < 20; ++season) {
    for (int night = 0; night < 8; ++night) {
      const double evening = season * 365.25 + 120 * unit(random) + 0.1 * unit(random);
      for (int k = 0; k < 3; ++k) times.push_back(evening + k * (0.04 + 0.04 * unit(random)));
    }
  }
  std::sort(times.begin(), times.end());
  return times;
}

// Times drawn at random over `days`: a survey's sparse visits.
std::vector<double> randomTimes(std::mt19937_64& random, std::size_t count, double days) {
  std::uniform_real_distribution<double> over(0, days);
  std::vector<double> times(count);
  for (double& time : times) time = over(random);
  std::sort(times.begin(), times.end());
  return times;
}

// Two visits on 67 nights of 100, two to five hours apart: 134 points.
std::vector<double> twoVisitNights(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> nights(100);
  for (int night = 0; night < 100; ++night) nights[night] = night;
  std::shuffle(nights.begin(), nights.end(), random);
  std::vector<double> times;
  for (int k = 0; k < 67; ++k) {
    const double first = nights[k] + 0.05 + 0.1 * unit(random);
    times.push_back(first);
    times.push_back(first + 0.08 + 0.12 * unit(random));
  }
  std::sort(times.begin(), times.end());
  return times;
}

double meanRate(const std::vector<double>& times) {
  return static_cast<double>(times.size()) / (2 * (times.back() - times.front()));
}

TEST(SearchRangeTest, ARegularCadenceReachesItsNyquistFrequency) {
  std::vector<double> times;
  addRun(times, 0, 0.5, 200);
  const SearchRange range = samplingRange(times);
  EXPECT_EQ(range.basis, RangeBasis::Cadence);
  EXPECT_DOUBLE_EQ(range.fmax, 1.0);
  ASSERT_TRUE(range.nyquist);
  EXPECT_DOUBLE_EQ(*range.nyquist, 1.0);
}

TEST(SearchRangeTest, NightlyRunsAtACadenceReachItsNyquistFrequency) {
  std::vector<double> times;
  for (int night = 0; night < 60; night += 1 + night % 3) addRun(times, night + 0.1, 1.0 / 48, 14);
  const SearchRange range = samplingRange(times);
  EXPECT_EQ(range.basis, RangeBasis::Cadence);
  EXPECT_NEAR(range.fmax, 24, 1e-9);
  EXPECT_EQ(rangeText(0, range), "0 to 24 c/d, from the 30-min cadence (its Nyquist frequency)");
}

// Random times reach far beyond N / (2 T); a few near-coincident points do not set the range.
TEST(SearchRangeTest, RandomTimesReachBeyondHalfTheMeanRate) {
  std::mt19937_64 random(3);
  std::vector<double> times = randomTimes(random, 400, 100);
  const SearchRange range = samplingRange(times);
  EXPECT_EQ(range.basis, RangeBasis::Spacings);
  EXPECT_GT(range.fmax, 4 * meanRate(times));
  EXPECT_FALSE(range.nyquist);
  // Five pairs a microsecond apart would say 500000 c/d; the quantile moves by a few of its 40 places.
  for (int k = 0; k < 5; ++k) times.push_back(times[40 * k] + 1e-6);
  EXPECT_NEAR(samplingRange(times).fmax / range.fmax, 1, 0.25);
}

// One visit a night at the same hour, on six nights in ten: the 1-d cadence, 0.5 c/d.
TEST(SearchRangeTest, OneVisitANightIsADailyCadence) {
  std::mt19937_64 random(8);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> times;
  for (int night = 0; night < 100; ++night) {
    if (unit(random) < 0.6) times.push_back(night + 0.2);
  }
  const SearchRange range = samplingRange(times);
  EXPECT_EQ(range.basis, RangeBasis::Cadence);
  EXPECT_NEAR(range.fmax, 0.5, 1e-12);
  EXPECT_EQ(rangeText(0, range), "0 to 0.5 c/d, from the 1-d cadence (its Nyquist frequency)");
}

TEST(SearchRangeTest, ACapOnTheGridIsSaid) {
  std::vector<double> times;
  addRun(times, 0, 0.001, 1000);
  const SearchRange range = defaultSearchRange(times, 0, 0.1, 1001);
  EXPECT_TRUE(range.capped);
  EXPECT_DOUBLE_EQ(range.fmax, 100);
  EXPECT_NEAR(range.uncapped, 500, 1e-9);
  EXPECT_NE(rangeText(0, range).find("; cut to "), std::string::npos);
  EXPECT_NE(rangeText(0, range).find("allows 500 c/d): give --fmax"), std::string::npos);
}

TEST(SearchRangeTest, CadenceTexts) {
  EXPECT_EQ(cadenceText(1.0 / 48), "30-min");
  EXPECT_EQ(cadenceText(2.0), "2-d");
  EXPECT_EQ(cadenceText(0.25), "6-h");
  EXPECT_EQ(cadenceText(2.0 / 86400), "2-s");
}

// Set-ups where N / (2 T) stops short of the star: each is found with the
// default settings, and the report says how the range was chosen.
TEST(SearchRangeTest, TheStarIsFoundWithTheDefaults) {
  struct Case {
    const char* name;
    std::uint64_t seed;
    std::vector<double> (*times)(std::mt19937_64&);
    double frequency;
    double oldTop;  // N / (2 T) at most
  };
  const Case cases[] = {
      {"twenty years of 480 points", 1, decadesTimes, 1.78, 0.035},
      {"random sampling", 2, [](std::mt19937_64& r) { return randomTimes(r, 400, 100); }, 3.93, 2.01},
      {"a 100-day series of 134 points", 3, twoVisitNights, 2.37, 0.75},
  };
  for (const Case& c : cases) {
    std::mt19937_64 random(c.seed);
    const std::vector<double> times = c.times(random);
    ASSERT_LT(meanRate(times), c.oldTop) << c.name;
    const DataSeries series = synthetic(times, {{c.frequency, 0.05, 0.3}}, 0.01, random);
    const PrewhitenSettings settings = prewhitenSettings(PrewhitenRequest{}, series);
    EXPECT_GT(settings.grid.at(settings.grid.count - 1), c.frequency) << c.name;
    const Prewhitening result = prewhiten(series, settings);
    ASSERT_FALSE(result.found.empty()) << c.name;
    EXPECT_NEAR(result.found[0].fit.frequency, c.frequency, 0.1 / result.span) << c.name;
    const std::string table = prewhitenTable("S.DAT", series, result, settings, TableFormat::Text);
    EXPECT_NE(table.find("\nrange: 0 to "), std::string::npos) << table;
    EXPECT_NE(table.find("quantile of the spacings"), std::string::npos) << c.name << "\n" << table;
  }
}

}  // namespace
}  // namespace dft::kit
