// Sets with their own zero points, tested against the truth of synthetic
// campaigns: three sites whose zero points differ, and two space-telescope
// sectors at different flux levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dftkit/draw/prewhiten_picture.h"
#include "dftkit/io/text_table.h"
#include "dftkit/science/amplitude_spectrum.h"
#include "dftkit/science/fit_sums.h"
#include "dftkit/science/prewhitening.h"
#include "dftkit/science/relative_units.h"
#include "dftkit/science/series_sets.h"
#include "dftkit/science/sinusoid_fit.h"
#include "synthetic_series.h"

namespace dft::science {
namespace {

using testing::phaseDistance;
using testing::truePhaseAt;

// A site: the hours of the day (as fractions) its nights cover, and its zero
// point's offset from the first site's, in magnitudes.
struct Site {
  const char* name;
  double nightStart, nightEnd;
  double offset;
};

// Three longitudes: each site's night falls at other hours of the day, so
// that together they cover most of it.
constexpr Site SITES[] = {{"chile", 0.05, 0.30, 0}, {"australia", 0.40, 0.62, 0.12}, {"canaries", 0.72, 0.95, -0.07}};

constexpr double STAR_MAGNITUDE = 11.5;
constexpr double CAMPAIGN = 60;  // days

// A star of six terms of 5 to 25 mmag.
const std::vector<Sinusoid> STAR = {{5.4321, 0.025, 0.10}, {7.1234, 0.018, 0.55}, {3.3456, 0.012, 0.80},
                                    {11.8765, 0.009, 0.25}, {9.2468, 0.007, 0.40}, {14.5790, 0.005, 0.65}};

// The three sites' nights (seven in ten clear, a point every 10 minutes),
// the star plus each site's offset and white noise of `sigma` mag.
DataSeries threeSiteCampaign(std::mt19937_64& random, double sigma) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> noise(0, sigma);
  std::vector<double> times;
  std::vector<std::string> labels;
  std::vector<double> offsets;
  for (int night = 0; night < static_cast<int>(CAMPAIGN); ++night) {
    for (const Site& site : SITES) {
      if (unit(random) > 0.7) continue;
      for (double t = night + site.nightStart; t < night + site.nightEnd; t += 1.0 / 144) {
        times.push_back(t);
        labels.emplace_back(site.name);
        offsets.push_back(site.offset);
      }
    }
  }
  DataSeries series = testing::noiseless(times, STAR);
  for (std::size_t j = 0; j < times.size(); ++j) {
    series.values[j] += STAR_MAGNITUDE - 10 + offsets[j] + noise(random);
  }
  setsFromLabels(series, labels);
  return series;
}

PrewhitenSettings settingsUpTo(const DataSeries& series, double fmax, double snr = 4) {
  PrewhitenSettings settings;
  settings.grid = *searchGrid(series, 0, fmax, 10);
  settings.snr = snr;
  return settings;
}

// The true term within half a resolution element of `frequency`, if any.
const Sinusoid* trueTermNear(const std::vector<Sinusoid>& truth, double frequency, double span) {
  for (const Sinusoid& term : truth) {
    if (std::abs(term.frequency - frequency) < 0.5 / span) return &term;
  }
  return nullptr;
}

TEST(SeriesSetsTest, HeaderExamples) {
  DataSeries series;
  series.times = {0, 1, 5, 6};
  series.values = {1, 1, 1, 1};
  const std::vector<std::string> labels = {"b", "a", "b", "b"};
  setsFromLabels(series, labels);
  EXPECT_EQ(series.sets, (std::vector<std::size_t>{0, 1, 0, 0}));
  EXPECT_EQ(series.setNames, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(series.setCount(), 2u);
  EXPECT_EQ(setSizes(series.sets, 2), (std::vector<std::size_t>{3, 1}));
  const std::vector<std::string> one = {"x", "x", "x", "x"};
  setsFromLabels(series, one);
  EXPECT_TRUE(series.sets.empty());
  EXPECT_EQ(series.setCount(), 1u);

  setsFromGaps(series, 2);
  EXPECT_EQ(series.sets, (std::vector<std::size_t>{0, 0, 1, 1}));
  EXPECT_EQ(series.setNames, (std::vector<std::string>{"1", "2"}));
  setsFromLabels(series, one);
  setsFromGaps(series, 4);
  EXPECT_EQ(series.setCount(), 1u);
  // Out of time order, the gap is still judged in time order.
  series.times = {5, 0, 6, 1};
  setsFromGaps(series, 2);
  EXPECT_EQ(series.sets, (std::vector<std::size_t>{1, 0, 1, 0}));
  // A series of sets has each set cut at its own gaps.
  series.times = {0, 5, 1, 2};
  const std::vector<std::string> sites = {"A", "A", "B", "B"};
  setsFromLabels(series, sites);
  setsFromGaps(series, 2);
  EXPECT_EQ(series.sets, (std::vector<std::size_t>{0, 2, 1, 1}));
  EXPECT_EQ(series.setNames, (std::vector<std::string>{"A/1", "B", "A/2"}));

  const std::vector<std::size_t> sets = {0, 1, 1};
  EXPECT_EQ(setMeans(std::vector<double>{1, 2, 4}, {}, sets, 2), (std::vector<double>{1, 3}));
  EXPECT_EQ(setMeans(std::vector<double>{1, 2, 4}, std::vector<double>{1, 3, 1}, sets, 2),
            (std::vector<double>{1, 2.5}));

  SinusoidModel model{0, 1, {{0.25, 2, 0}}, {5}};
  EXPECT_DOUBLE_EQ(model.at(1), 3);
  EXPECT_DOUBLE_EQ(model.at(1, 1), 7);
  EXPECT_EQ(termStart(0, 3), 3u);
  EXPECT_EQ(termStart(1, 3), 6u);
  EXPECT_EQ(termsIn(9, 3), 2u);
}

// Sets all 0 with one zero point are no sets, to the bit.
TEST(SeriesSetsTest, OneSetIsTheFitWithoutSets) {
  std::mt19937_64 random(5);
  const DataSeries series = testing::synthetic(testing::nightlyTimes(random, 200), {{0.2345, 1.0, 0.3}}, 0.5, random);
  const SinusoidModel start{50, 10, {{0.2345, 0.9, 0.2}}};
  const std::vector<std::size_t> zeros(series.times.size(), 0);
  const FitResult plain = fitSinusoids(series.times, series.values, {}, start);
  const FitResult withSets = fitSinusoids(series.times, series.values, {}, start, MAX_FIT_ITERATIONS, 1, zeros);
  EXPECT_EQ(withSets.model.zeroPoint, plain.model.zeroPoint);
  EXPECT_EQ(withSets.zeroPointError, plain.zeroPointError);
  EXPECT_EQ(withSets.model.terms[0].frequency, plain.model.terms[0].frequency);
  EXPECT_EQ(withSets.termErrors[0].amplitude, plain.termErrors[0].amplitude);
  EXPECT_THROW(fitSinusoids(series.times, series.values, {}, start, MAX_FIT_ITERATIONS, 1, std::vector<std::size_t>{0}),
               std::invalid_argument);
  std::vector<std::size_t> beyond = zeros;
  beyond[3] = 1;
  EXPECT_THROW(fitSinusoids(series.times, series.values, {}, start, MAX_FIT_ITERATIONS, 1, beyond),
               std::invalid_argument);
}

// Three sites whose zero points differ by +0.12 and -0.07 mag: taken as one
// set, the offsets make the strongest "frequency" a whole number of cycles
// per day; each site with its own zero point gives the six terms, none
// else, the offsets within 3 sigma and the amplitudes unbiased.
TEST(SeriesSetsTest, ThreeSitesWithTheirOwnZeroPoints) {
  std::mt19937_64 random(23);
  const DataSeries series = threeSiteCampaign(random, 0.004);
  ASSERT_EQ(series.setCount(), 3u);

  DataSeries oneSet = series;
  oneSet.sets.clear();
  oneSet.setNames.clear();
  PrewhitenSettings settings = settingsUpTo(series, 20);
  settings.count = 1;
  const Prewhitening unsplit = prewhiten(oneSet, settings);
  ASSERT_EQ(unsplit.found.size(), 1u);
  const double f1 = unsplit.found[0].fit.frequency;
  EXPECT_LT(std::abs(f1 - std::round(f1)), 0.01) << f1;
  EXPECT_GT(unsplit.found[0].fit.amplitude, 0.05);

  const Prewhitening result = prewhiten(series, settingsUpTo(series, 20));
  ASSERT_EQ(result.found.size(), STAR.size());
  EXPECT_EQ(result.stop, StopReason::SignalToNoise);
  for (const FoundFrequency& found : result.found) {
    const Sinusoid* truth = trueTermNear(STAR, found.fit.frequency, result.span);
    ASSERT_NE(truth, nullptr) << "spurious term at " << found.fit.frequency;
    EXPECT_LT(std::abs(found.fit.frequency - truth->frequency), 3 * found.fitError.frequency) << truth->frequency;
    EXPECT_LT(std::abs(found.fit.amplitude - truth->amplitude), 3 * found.fitError.amplitude) << truth->frequency;
    EXPECT_LT(phaseDistance(found.fit.phase, truePhaseAt(*truth, result.epoch)), 3 * found.fitError.phase);
  }
  ASSERT_EQ(result.setZeroPoints.size(), 3u);
  for (std::size_t s = 0; s < 3; ++s) {
    const SetZeroPoint& point = result.setZeroPoints[s];
    EXPECT_EQ(point.name, SITES[s].name);
    EXPECT_GT(point.error, 0);
    EXPECT_LT(std::abs(point.value - (STAR_MAGNITUDE + SITES[s].offset)), 3 * point.error) << point.name;
  }
  EXPECT_EQ(result.zeroPoint, result.setZeroPoints[0].value);
  EXPECT_EQ(result.zeroPointError, result.setZeroPoints[0].error);
}

// With --mc every site's zero point has the scatter of the refits as its
// error too: for white noise it agrees with the least-squares error (60
// refits give it to about 10%) once every term is fitted and the residuals
// are white; set 0's is the series' zero point's; without refits there is none.
TEST(SeriesSetsTest, ThreeSitesZeroPointsHaveMonteCarloErrors) {
  std::mt19937_64 random(29);
  const DataSeries series = threeSiteCampaign(random, 0.004);
  PrewhitenSettings settings = settingsUpTo(series, 20);
  settings.count = STAR.size();
  const Prewhitening without = prewhiten(series, settings);
  ASSERT_EQ(without.setZeroPoints.size(), 3u);
  EXPECT_FALSE(without.zeroPointMonteCarloError.has_value());
  for (const SetZeroPoint& point : without.setZeroPoints) EXPECT_FALSE(point.monteCarloError.has_value());

  settings.monteCarloRuns = 60;
  settings.seed = 5;
  const Prewhitening result = prewhiten(series, settings);
  ASSERT_EQ(result.monteCarloRuns, 60u);
  ASSERT_EQ(result.setZeroPoints.size(), 3u);
  for (const SetZeroPoint& point : result.setZeroPoints) {
    ASSERT_TRUE(point.monteCarloError.has_value()) << point.name;
    EXPECT_GT(*point.monteCarloError / point.error, 0.7) << point.name;
    EXPECT_LT(*point.monteCarloError / point.error, 1.3) << point.name;
  }
  ASSERT_TRUE(result.zeroPointMonteCarloError.has_value());
  EXPECT_EQ(*result.zeroPointMonteCarloError, *result.setZeroPoints[0].monteCarloError);
}

// The first spectrum is that of the data less each set's weighted mean.
TEST(SeriesSetsTest, TheDataSpectrumIsOfTheDataLessEachSetsMean) {
  std::mt19937_64 random(3);
  DataSeries series = threeSiteCampaign(random, 0.004);
  series.errors.assign(series.times.size(), 0.004);
  for (std::size_t j = 0; j < series.errors.size(); j += 3) series.errors[j] = 0.008;
  PrewhitenSettings settings = settingsUpTo(series, 20);
  settings.count = 1;
  const Prewhitening result = prewhiten(series, settings);
  const std::vector<double> weights = series.weights();
  const std::vector<double> means = setMeans(series.values, weights, series.sets, series.setCount());
  std::vector<double> lessMeans = series.values;
  for (std::size_t j = 0; j < lessMeans.size(); ++j) lessMeans[j] -= means[series.sets[j]];
  const std::vector<double> expected = amplitudeSpectrum(series.times, lessMeans, weights, settings.grid);
  ASSERT_EQ(result.dataSpectrum.size(), expected.size());
  const double largest = *std::max_element(expected.begin(), expected.end());
  for (std::size_t k = 0; k < expected.size(); k += 7) EXPECT_NEAR(result.dataSpectrum[k], expected[k], 1e-9 * largest);
}

// The set zero points' errors come from the same covariance as the terms':
// over 200 campaigns, each true zero point lies within one error of its fit
// in about 68% of the cases; and the amplitudes, fitted with the sets' zero
// points, are unbiased: their mean offset is a small fraction of an error.
TEST(SeriesSetsTest, ZeroPointErrorsCoverTheTruth) {
  std::mt19937_64 random(77);
  const DataSeries shape = threeSiteCampaign(random, 0.004);
  const SinusoidModel truth{0, STAR_MAGNITUDE, STAR, {STAR_MAGNITUDE + SITES[1].offset, STAR_MAGNITUDE + SITES[2].offset}};
  std::normal_distribution<double> noise(0, 0.004);
  std::size_t within = 0, cases = 0;
  std::vector<double> amplitudeOffsets(STAR.size(), 0);
  for (int run = 0; run < 200; ++run) {
    std::vector<double> values(shape.times.size());
    for (std::size_t j = 0; j < values.size(); ++j) values[j] = truth.at(shape.times[j], shape.sets[j]) + noise(random);
    const FitResult fit = fitSinusoids(shape.times, values, {}, truth, MAX_FIT_ITERATIONS, 1, shape.sets);
    ASSERT_TRUE(fit.converged);
    for (std::size_t s = 0; s < 3; ++s) {
      const double error = s == 0 ? fit.zeroPointError : fit.laterZeroPointErrors[s - 1];
      within += std::abs(fit.model.zeroPointOf(s) - truth.zeroPointOf(s)) < error;
      ++cases;
    }
    for (std::size_t i = 0; i < STAR.size(); ++i) {
      amplitudeOffsets[i] += (fit.model.terms[i].amplitude - STAR[i].amplitude) / fit.termErrors[i].amplitude / 200;
    }
  }
  EXPECT_NEAR(static_cast<double>(within) / static_cast<double>(cases), 0.683, 0.06);
  // The mean of 200 offsets of unit spread scatters by 0.07.
  for (std::size_t i = 0; i < STAR.size(); ++i) EXPECT_LT(std::abs(amplitudeOffsets[i]), 0.25) << STAR[i].frequency;
}

// Two sectors of a space telescope, half an hour's cadence, a day's gap in
// each, the second sector's flux 3% above the first's (a different aperture).
DataSeries twoSectors(std::mt19937_64& random, const std::vector<Sinusoid>& star, double level, double sigma) {
  std::normal_distribution<double> noise(0, sigma);
  DataSeries series;
  std::vector<std::string> labels;
  for (int sector = 0; sector < 2; ++sector) {
    const double start = sector * 30.0;
    const double scale = sector == 0 ? 1.0 : 1.03;
    for (double t = start; t < start + 26; t += 1.0 / 48) {
      if (t > start + 12.5 && t < start + 13.5) continue;
      double relative = 1;
      for (const Sinusoid& term : star) relative += term.amplitude * std::sin(2 * M_PI * (term.frequency * t + term.phase));
      series.times.push_back(t);
      series.storedTimes.push_back(t);
      series.values.push_back(level * scale * relative + noise(random));
      labels.push_back("sector " + std::to_string(sector + 1));
    }
  }
  setsFromLabels(series, labels);
  return series;
}

// A 3% step between the sectors, taken as one set, is a run of spurious
// low-frequency terms; each sector with its own zero point leaves the two
// true terms alone, the fit converged, and in ppt their relative amplitudes.
// The S/N limit of 5 stands above the highest peaks the noise alone makes
// over 2,400 observations, so that a term beyond the two is the step's.
TEST(SeriesSetsTest, TwoSectorsAtDifferentFluxLevels) {
  std::mt19937_64 random(31);
  const std::vector<Sinusoid> star = {{2.3456, 0.005, 0.2}, {0.7891, 0.002, 0.6}};
  const DataSeries series = twoSectors(random, star, 1000, 0.5);
  DataSeries oneSet = series;
  oneSet.sets.clear();
  oneSet.setNames.clear();
  const Prewhitening unsplit = prewhiten(oneSet, settingsUpTo(series, 10, 5));
  const auto lowAndFalse = [&](const FoundFrequency& found) {
    return found.fit.frequency < 0.5 && !trueTermNear(star, found.fit.frequency, unsplit.span);
  };
  EXPECT_GE(std::count_if(unsplit.found.begin(), unsplit.found.end(), lowAndFalse), 2);

  const Prewhitening result = prewhiten(series, settingsUpTo(series, 10, 5));
  EXPECT_EQ(result.stop, StopReason::SignalToNoise);
  ASSERT_EQ(result.found.size(), 2u);
  for (const FoundFrequency& found : result.found) {
    ASSERT_NE(trueTermNear(star, found.fit.frequency, result.span), nullptr) << found.fit.frequency;
  }
  ASSERT_EQ(result.setZeroPoints.size(), 2u);
  EXPECT_NEAR(result.setZeroPoints[1].value / result.setZeroPoints[0].value, 1.03, 1e-4);

  DataSeries relative = series;
  normaliseSets(relative, RelativeUnit::Ppt);
  EXPECT_EQ(relative.unit, "ppt");
  const Prewhitening inPpt = prewhiten(relative, settingsUpTo(relative, 10, 5));
  ASSERT_EQ(inPpt.found.size(), 2u);
  for (const FoundFrequency& found : inPpt.found) {
    const Sinusoid* truth = trueTermNear(star, found.fit.frequency, inPpt.span);
    ASSERT_NE(truth, nullptr);
    EXPECT_LT(std::abs(found.fit.amplitude - 1e3 * truth->amplitude), 3 * found.fitError.amplitude);
  }
  for (const SetZeroPoint& point : inPpt.setZeroPoints) EXPECT_LT(std::abs(point.value), 3 * point.error);
}

TEST(RelativeUnitsTest, HeaderExamples) {
  struct Case {
    RelativeUnit unit;
    std::vector<double> values, errors;
    std::vector<double> relative, relativeErrors;
  };
  const double mmagPerLn = 2.5e3 / std::log(10.0);
  const Case cases[] = {
      {RelativeUnit::Ppt, {99, 101}, {}, {-10, 10}, {}},
      {RelativeUnit::Ppm, {99, 101}, {1, 1}, {-1e4, 1e4}, {1e4, 1e4}},
      {RelativeUnit::Mmag, {99, 101}, {1, 1}, {-2.5e3 * std::log10(0.99), -2.5e3 * std::log10(1.01)},
       {mmagPerLn / 99, mmagPerLn / 101}},
  };
  for (const Case& c : cases) {
    DataSeries series;
    series.times = {0, 1};
    series.values = c.values;
    series.errors = c.errors;
    normaliseSets(series, c.unit);
    EXPECT_EQ(series.unit, relativeUnitName(c.unit));
    for (std::size_t j = 0; j < 2; ++j) {
      EXPECT_NEAR(series.values[j], c.relative[j], 1e-9) << series.unit;
      if (!c.errors.empty()) {
        EXPECT_NEAR(series.errors[j], c.relativeErrors[j], 1e-9) << series.unit;
      }
    }
  }
  EXPECT_NEAR(-2.5e3 * std::log10(1.01), -10.80, 0.005);
  EXPECT_EQ(relativeUnitNamed("mmag"), RelativeUnit::Mmag);
  EXPECT_FALSE(relativeUnitNamed("mag"));
}

// Each set relative to its own level: two sets at 100 and 200 give the same
// relative values.
TEST(RelativeUnitsTest, EachSetToItsOwnLevel) {
  DataSeries series;
  series.times = {0, 1, 2, 3};
  series.values = {99, 101, 198, 202};
  const std::vector<std::string> labels = {"a", "a", "b", "b"};
  setsFromLabels(series, labels);
  normaliseSets(series, RelativeUnit::Ppt);
  const double expected[] = {-10, 10, -10, 10};
  for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(series.values[j], expected[j], 1e-12) << j;
}

TEST(RelativeUnitsTest, RefusesWhatHasNoRelativeValue) {
  DataSeries series;
  series.times = {0, 1, 2};
  series.values = {1, 0, 2};
  try {
    normaliseSets(series, RelativeUnit::Mmag);
    FAIL() << "a value of 0 taken in mmag";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "observation 2 has a value of 0; mmag needs every value above 0 (a flux)");
  }
  series.values = {-1, -2, -3};
  const std::vector<std::string> labels = {"a", "b", "b"};
  setsFromLabels(series, labels);
  try {
    normaliseSets(series, RelativeUnit::Ppt);
    FAIL() << "a negative level taken";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "set 'a' has a mean level of -1; relative units need a positive level (a flux)");
  }
}

}  // namespace
}  // namespace dft::science

namespace dft::kit {
namespace {

// A set column's field is a label as written; an empty one drops the row,
// and a set column third is not taken for the errors.
TEST(SetColumnTest, LabelsAsWrittenAndEmptyOnesDropped) {
  ColumnChoice choice;
  choice.set = "site";
  const TableRead read = readTextTable("t,v,site\n1,2,A\n2,3,\n3,4,La Palma\n4,nan,B\n", "T.CSV", choice, {});
  EXPECT_EQ(read.columns.setLabels, (std::vector<std::string>{"A", "La Palma"}));
  EXPECT_TRUE(read.columns.errors.empty());
  EXPECT_EQ(read.setColumn, "site");
  EXPECT_EQ(read.dropped, 2u);
  choice.set = "3";
  EXPECT_EQ(readTextTable("t v site\n1 2 A\n2 3 B\n", "T.DAT", choice, {}).columns.setLabels,
            (std::vector<std::string>{"A", "B"}));
}

// The picture's amplitude axis names a relative unit; mmag grows downwards.
TEST(SetColumnTest, ThePicturesUnitIsTheSeries) {
  science::DataSeries series;
  EXPECT_EQ(amplitudeUnit(series, true).name, "mmag");
  EXPECT_EQ(amplitudeUnit(series, false).name, "the values' unit");
  series.unit = "ppt";
  const AmplitudeUnit ppt = amplitudeUnit(series, true);
  EXPECT_EQ(ppt.name, "ppt");
  EXPECT_EQ(ppt.scale, 1);
  EXPECT_FALSE(ppt.magnitudes);
  series.unit = "mmag";
  EXPECT_TRUE(amplitudeUnit(series, false).magnitudes);
  EXPECT_EQ(amplitudeUnit(series, false).scale, 1);
}

}  // namespace
}  // namespace dft::kit
