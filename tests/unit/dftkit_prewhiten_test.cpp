// The prewhitening on synthetic series of known truth: the spectrum against
// the plain sum, the fit, the significance and the errors, calibrated over
// many noise realisations with fixed seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "dftkit/io/data_file.h"
#include "dftkit/io/real_records.h"
#include "dftkit/report/prewhiten_report.h"
#include "dftkit/science/amplitude_spectrum.h"
#include "dftkit/science/combinations.h"
#include "dftkit/science/data_series.h"
#include "dftkit/science/prewhitening.h"
#include "dftkit/science/significance.h"
#include "dftkit/science/sinusoid_fit.h"
#include "synthetic_series.h"

namespace dft::kit {
using namespace dft::science;
namespace {

using dft::testing::nightlyTimes;
using dft::testing::phaseDistance;
using dft::testing::synthetic;
using dft::testing::truePhaseAt;
// The tests climb from the parts to the whole: spectrum sums, noise and false-alarm formulas,
// combination marks and the fit are checked alone before prewhiten runs them together on nightly
// series. There the path is a run's own: settings come from the series, prewhiten returns the
// terms found and the reason it stopped, and the report is built from that result. Within a test
// one random engine usually draws first the times and then the noise, so an added or reordered
// draw changes the data that follow, and with them the numbers the limits are compared to.
constexpr double DAYS = dft::testing::CAMPAIGN_DAYS;

PrewhitenSettings defaultSettings(const DataSeries& series) { return dft::testing::defaultSettings(series); }

TEST(AmplitudeSpectrumTest, RecurrenceAgreesWithThePlainSum) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  // 37 observations (not whole groups of lanes) near a large Julian date, and
  // 5000 frequencies: several chunks, the last one and its last block partial.
  std::vector<double> times, values;
  for (int j = 0; j < 37; ++j) {
    times.push_back(2450000 + 80 * unit(random));
    values.push_back(3 * std::sin(2 * M_PI * 0.731 * times.back()) + unit(random));
  }
  const FrequencyGrid grid{0.05, 0.0007, 5000};
  const std::vector<double> plain = amplitudeSpectrumDirect(times, values, grid);
  const std::vector<double> oneThread = amplitudeSpectrum(times, values, grid, 1);
  double worst = 0;
  for (std::size_t k = 0; k < grid.count; ++k) worst = std::max(worst, std::abs(oneThread[k] - plain[k]));
  // The plain sum's own angles near 2.45e6 days are good to about 1e-8 radians.
  EXPECT_LT(worst, 2e-8);
  // The values do not depend on the number of threads.
  EXPECT_EQ(amplitudeSpectrum(times, values, grid, 3), oneThread);
  // A thread count of 0 is accepted too and must give the same bits, so the way the work is split
  // may not influence the sums.
  EXPECT_EQ(amplitudeSpectrum(times, values, grid, 0), oneThread);
}

TEST(AmplitudeSpectrumTest, SemiAmplitudeOfAnEvenlySampledSinusoid) {
  std::vector<double> times, values;
  for (int j = 0; j < 64; ++j) {
    // 64 samples of 0.25 days cover 16 days, so 0.5 c/d makes 8 whole cycles and the next grid
    // frequency, 0.5 + 1/16, makes 9. Over whole cycles the offset 5 sums to zero and the two
    // frequencies do not mix, which is why 3 and 0 come out almost exactly.
    times.push_back(j * 0.25);
    values.push_back(5 + 3 * std::sin(2 * M_PI * 0.5 * times.back() + 0.4));
  }
  const std::vector<double> spectrum = amplitudeSpectrum(times, values, FrequencyGrid{0.5, 0.0625, 2});
  EXPECT_NEAR(spectrum[0], 3, 1e-12);
  EXPECT_NEAR(spectrum[1], 0, 1e-12);  // a whole cycle more over the span
}

// The largest difference of two spectra over the largest value of the first.
double relativeDifference(const std::vector<double>& expected, const std::vector<double>& actual) {
  double worst = 0;
  for (std::size_t k = 0; k < expected.size(); ++k) worst = std::max(worst, std::abs(actual[k] - expected[k]));
  // Dividing by the largest expected value, not point by point, keeps frequencies with almost no
  // amplitude from dominating. Both spectra must have the same length.
  return worst / *std::max_element(expected.begin(), expected.end());
}

TEST(AmplitudeSpectrumTest, WholeWeightsAreRepeatedObservations) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> times, values, weights, repeatedTimes, repeatedValues;
  for (int j = 0; j < 41; ++j) {
    times.push_back(60 * unit(random));
    values.push_back(2 * std::sin(2 * M_PI * 0.37 * times.back()) + unit(random));
    // Weights cycle through 1, 2, 3, and the inner loop stores each observation that many times,
    // so 41 weighted observations become 81 plain ones with the same sums.
    weights.push_back(1 + j % 3);
    for (int copy = 0; copy < 1 + j % 3; ++copy) {
      repeatedTimes.push_back(times.back());
      repeatedValues.push_back(values.back());
    }
  }
  const FrequencyGrid grid{0.01, 0.003, 3000};
  const std::vector<double> repeated = amplitudeSpectrum(repeatedTimes, repeatedValues, grid, 1);
  EXPECT_LT(relativeDifference(repeated, amplitudeSpectrum(times, values, weights, grid, 1)), 1e-12);
  EXPECT_LT(relativeDifference(repeated, amplitudeSpectrumDirect(times, values, weights, grid)), 1e-12);
  // Equal weights, whatever their size, are no weights.
  const std::vector<double> equal(times.size(), 0.37);
  const std::vector<double> unweighted = amplitudeSpectrum(times, values, grid, 1);
  EXPECT_LT(relativeDifference(unweighted, amplitudeSpectrum(times, values, equal, grid, 1)), 1e-12);
  // Empty weights are every weight 1, to the bit.
  EXPECT_EQ(amplitudeSpectrum(times, values, {}, grid, 2), unweighted);
  EXPECT_EQ(amplitudeSpectrumDirect(times, values, {}, grid), amplitudeSpectrumDirect(times, values, grid));
}

TEST(AmplitudeSpectrumTest, WeightedSumsAgreeWithThePlainSumOnEveryThreadCount) {
  std::mt19937_64 random(12);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> times, values, weights;
  for (int j = 0; j < 250; ++j) {
    times.push_back(2460000 + 30 * unit(random));
    values.push_back(std::sin(2 * M_PI * 3.1 * times.back()) + unit(random));
    weights.push_back(1 / std::pow(0.01 + 0.05 * unit(random), 2));  // 1 / sigma^2, sigma varying fivefold
  }
  const FrequencyGrid grid{0.2, 0.0031, 4500};
  const std::vector<double> oneThread = amplitudeSpectrum(times, values, weights, grid, 1);
  // The limit is looser than the 1e-12 above because these times lie near 2.46 million days: the
  // direct sum's angles are huge there and keep fewer digits after the whole turns are dropped.
  EXPECT_LT(relativeDifference(amplitudeSpectrumDirect(times, values, weights, grid), oneThread), 1e-8);
  EXPECT_EQ(amplitudeSpectrum(times, values, weights, grid, 4), oneThread);
}

TEST(AmplitudeSpectrumTest, RefusesWeightsNoSpectrumCanComeFrom) {
  const std::vector<double> times{0, 1, 2}, values{1, 2, 3};
  const FrequencyGrid grid{0, 0.1, 5};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // In order: too few weights, a negative one, NaN, infinity, and weights that are each allowed
  // but add up to 0 and so leave no observation.
  const std::vector<std::vector<double>> refused{{1, 1}, {1, -1, 1}, {1, nan, 1}, {1, infinity, 1}, {0, 0, 0}};
  for (const std::vector<double>& weights : refused) {
    EXPECT_THROW(amplitudeSpectrum(times, values, weights, grid), std::invalid_argument) << weights.size();
    EXPECT_THROW(amplitudeSpectrumDirect(times, values, weights, grid), std::invalid_argument) << weights.size();
  }
  // A weight of 0 leaves its observation out.
  EXPECT_LT(relativeDifference(amplitudeSpectrum(std::vector<double>{0, 1}, std::vector<double>{1, 2}, grid, 1),
                               amplitudeSpectrum(times, values, std::vector<double>{1, 1, 0}, grid, 1)),
            1e-14);
}

TEST(SignificanceTest, BoxNoiseAndFalseAlarmProbability) {
  const std::vector<double> amplitudes{1, 2, 3, 4};
  const FrequencyGrid grid{0, 1, 4};
  EXPECT_DOUBLE_EQ(boxNoise(amplitudes, grid, 1.5, 3), 2.5);
  // A box wider than the grid takes in all four amplitudes, so the result is their plain mean.
  EXPECT_DOUBLE_EQ(boxNoise(amplitudes, grid, 0, 100), 2.5);
  EXPECT_DOUBLE_EQ(boxNoise(amplitudes, grid, 2.9, 0.1), 4);  // no grid point inside: the nearest, 3
  // A box 2.5 wide reaches 1.25 to each side and is cut off at the ends of the grid: at 0 it holds
  // 1 and 2, mean 1.5; at 2 it holds 2, 3 and 4, mean 3; at 3 it holds 3 and 4, mean 3.5.
  EXPECT_EQ(noiseCurve(amplitudes, grid, 2.5), (std::vector<double>{1.5, 2, 3, 3.5}));

  // z = 100 x 0.16 / 4 = 4 for an amplitude of 0.4 in 100 values of variance 1.
  const double single = std::exp(-4.0);
  struct Case {
    double amplitude, variance, width, fap;
  };
  // The third case works out as exp(-4) = 0.0183, 10 x 2 x 0.0183 = 0.366, and 1 - 0.9817 x
  // exp(-0.366), about 0.32. In the last, z = 400 and sqrt(z) = 20; the expected value is the
  // first-order form, because 1 - p would round to 1 and lose the result.
  const Case cases[] = {
      {0, 1, 10, 1},                                                 // no peak at all
      {0.4, 1, 0, single},                                           // one frequency only
      {0.4, 1, 10, 1 - (1 - single) * std::exp(-10 * 2 * single)},  // a range: sqrt(z) = 2
      {0.4, 0, 10, 1},                                               // no variance: nothing to judge by
      {4, 1, 1e4, (1e4 * 20 + 1) * std::exp(-400.0)},                // far below the rounding of 1 - p
  };
  for (const Case& c : cases) {
    // The tolerance is relative, with a tiny floor for zero. A fixed 1e-12 would accept 0 for the
    // last case, whose value is near 4e-169.
    EXPECT_NEAR(falseAlarmProbability(c.amplitude, 100, c.variance, c.width), c.fap, 1e-12 * c.fap + 1e-300)
        << c.amplitude << ' ' << c.width;
  }
}

TEST(CombinationTest, HarmonicsAndCombinationsOfStrongerTerms) {
  struct Case {
    const char* corner;
    std::vector<Sinusoid> terms;
    std::vector<std::string> marks;
  };
  // With the tolerance 0.01, 0.895 is 0.005 from 3 x 0.3 and is marked, while 0.62 is 0.02 from 2
  // x 0.3 and is not. In the fifth case 0.6 is twice 0.3, but the 0.3 term is the weaker one, so
  // neither gets a mark.
  const Case cases[] = {
      {"header example: a harmonic", {{0.3, 1, 0}, {0.601, 0.2, 0}}, {"", "2f1"}},
      {"third harmonic", {{0.3, 1, 0}, {0.895, 0.2, 0}}, {"", "3f1"}},
      {"sum", {{0.3, 1, 0}, {0.47, 0.8, 0}, {0.775, 0.1, 0}}, {"", "", "f1+f2"}},
      {"difference, higher first", {{0.3, 1, 0}, {0.47, 0.8, 0}, {0.165, 0.1, 0}}, {"", "", "f2-f1"}},
      {"only stronger terms count", {{0.6, 1, 0}, {0.3, 0.5, 0}}, {"", ""}},
      {"beyond the tolerance", {{0.3, 1, 0}, {0.62, 0.2, 0}}, {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(combinationMarks(c.terms, 0.01), c.marks) << c.corner;
}

TEST(SinusoidFitTest, RecoversExactTermsFromAnOffStart) {
  SinusoidModel truth{50, 1, {{0.25, 2, 0}}};
  EXPECT_DOUBLE_EQ((SinusoidModel{0, 1, {{0.25, 2, 0}}}.at(1)), 3);  // the header's example
  truth.terms = {{0.1234, 1.5, 0.3}, {0.41, 0.6, 0.85}};
  std::mt19937_64 random(3);
  const std::vector<double> times = nightlyTimes(random, 150);
  std::vector<double> values;
  for (double time : times) values.push_back(truth.at(time));
  // A negative amplitude and shifted frequencies and phases to start from.
  const SinusoidModel start{50, 0.5, {{0.1236, -1.2, 0.75}, {0.4098, 0.5, 0.8}}};
  // The start's amplitude -1.2 at phase 0.75 is the same curve as +1.2 at phase 0.25, close to the
  // true 0.3. The fit must return that positive form with its phase brought into [0, 1), as the
  // checks below demand.
  const FitResult fit = fitSinusoids(times, values, start);
  EXPECT_TRUE(fit.converged);
  EXPECT_NEAR(fit.model.zeroPoint, 1, 1e-9);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(fit.model.terms[i].frequency, truth.terms[i].frequency, 1e-10);
    EXPECT_NEAR(fit.model.terms[i].amplitude, truth.terms[i].amplitude, 1e-9);
    EXPECT_NEAR(phaseDistance(fit.model.terms[i].phase, truth.terms[i].phase), 0, 1e-9);
    EXPECT_GE(fit.model.terms[i].phase, 0);
    EXPECT_LT(fit.model.terms[i].phase, 1);
  }
}

TEST(PrewhitenTest, SearchGrid) {
  DataSeries series;
  // The spacing is 100 / 199, as 200 times have 199 gaps between them.
  for (int j = 0; j < 200; ++j) series.times.push_back(j * 0.5025125628140704);  // 100 days
  series.values.assign(200, 0);
  const FrequencyGrid grid = *searchGrid(series, 0, std::nullopt, 10);
  // Ten steps per 1 / T give 1 / (10 x 100) = 0.001. With no upper limit the grid ends at N / (2
  // T) = 200 / 200 = 1, so both ends included it has 1001 frequencies.
  EXPECT_DOUBLE_EQ(grid.step, 0.001);
  EXPECT_EQ(grid.count, 1001u);
  // One step per 1 / T is 0.01, and 2.5 / 0.01 = 250 steps have 251 points. A limit that is given
  // may lie above N / (2 T).
  EXPECT_EQ(searchGrid(series, 0.5, 3.0, 1)->count, 251u);
  EXPECT_FALSE(searchGrid(series, 1.5, std::nullopt, 10));  // above N / (2 T)
  // A range of no width yields no grid rather than a single frequency.
  EXPECT_FALSE(searchGrid(series, 0.5, 0.5, 10));
}

TEST(PrewhitenTest, OneSinusoidWithinThreeErrors) {
  std::mt19937_64 random(11);
  const Sinusoid truth{0.2345, 1.0, 0.3};
  const DataSeries series = synthetic(nightlyTimes(random, 200), {truth}, 0.5, random);
  const Prewhitening result = prewhiten(series, defaultSettings(series));
  ASSERT_EQ(result.found.size(), 1u);
  // No count was asked for, so the loop went on after the real term and ended when the next peak
  // failed the S/N limit.
  EXPECT_EQ(result.stop, StopReason::SignalToNoise);
  const FoundFrequency& found = result.found[0];
  EXPECT_LT(std::abs(found.fit.frequency - truth.frequency), 3 * found.analyticError.frequency);
  EXPECT_LT(std::abs(found.fit.amplitude - truth.amplitude), 3 * found.analyticError.amplitude);
  // The fitted phase is counted from the result's epoch, so the true one is moved there before the
  // two are compared.
  EXPECT_LT(phaseDistance(found.fit.phase, truePhaseAt(truth, result.epoch)), 3 * found.analyticError.phase);
  EXPECT_NEAR(result.zeroPoint, 10, 3 * result.zeroPointError);
  // The scatter falls back to the noise put in, 0.5, only if the sinusoid has been subtracted
  // completely.
  EXPECT_NEAR(result.residualRms, 0.5, 0.05);
  EXPECT_GT(found.snr, 10);
  EXPECT_LT(found.fap, 1e-10);
  // The least-squares errors agree with the analytic ones within a third.
  EXPECT_NEAR(found.fitError.frequency / found.analyticError.frequency, 1, 0.33);
  EXPECT_NEAR(found.fitError.amplitude / found.analyticError.amplitude, 1, 0.33);
}

// Over 300 noise realisations on one sampling, the true value lies within one
// error of the fitted one in about 68% of the runs: the errors are neither too
// small nor too large.
TEST(PrewhitenTest, ErrorsAreCalibrated) {
  std::mt19937_64 random(2024);
  const Sinusoid truth{0.2345, 1.0, 0.3};
  // Drawn once, outside the loop, so that the runs differ in their noise alone and the scatter
  // measures what the errors claim to describe.
  const std::vector<double> times = nightlyTimes(random, 150);
  constexpr int RUNS = 300;
  struct Share {
    const char* what;
    int within = 0;
  } shares[6] = {{"analytic frequency"}, {"least-squares frequency"}, {"analytic amplitude"},
                 {"least-squares amplitude"}, {"analytic phase"}, {"least-squares phase"}};
  for (int run = 0; run < RUNS; ++run) {
    const DataSeries series = synthetic(times, {truth}, 0.5, random);
    PrewhitenSettings settings = defaultSettings(series);
    // One term per run lets each share be divided by RUNS.
    settings.count = 1;
    const Prewhitening result = prewhiten(series, settings);
    ASSERT_EQ(result.found.size(), 1u);
    const FoundFrequency& found = result.found[0];
    const double frequencyOff = std::abs(found.fit.frequency - truth.frequency);
    const double amplitudeOff = std::abs(found.fit.amplitude - truth.amplitude);
    const double phaseOff = phaseDistance(found.fit.phase, truePhaseAt(truth, result.epoch));
    shares[0].within += frequencyOff < found.analyticError.frequency;
    shares[1].within += frequencyOff < found.fitError.frequency;
    shares[2].within += amplitudeOff < found.analyticError.amplitude;
    shares[3].within += amplitudeOff < found.fitError.amplitude;
    shares[4].within += phaseOff < found.analyticError.phase;
    shares[5].within += phaseOff < found.fitError.phase;
  }
  for (const Share& share : shares) {
    const double fraction = static_cast<double>(share.within) / RUNS;
    // With 300 runs a true share of 0.68 scatters by sqrt(0.68 x 0.32 / 300) = 0.027, so 0.60 and
    // 0.76 lie about three standard deviations out on either side.
    EXPECT_GT(fraction, 0.60) << share.what;
    EXPECT_LT(fraction, 0.76) << share.what;
    std::cout << share.what << ": " << fraction << " within one error\n";
  }
}

TEST(PrewhitenTest, CloseFrequenciesAndAHarmonic) {
  std::mt19937_64 random(5);
  const double resolution = 1 / DAYS;
  // Amplitudes fall from term to term, because the loop takes the strongest peak first and the
  // checks pair found[i] with truth[i] by position. The second term lies 2.5 resolutions from the
  // first, and the last, 0.6, is twice 0.3.
  const std::vector<Sinusoid> truth{
      {0.3, 1.0, 0.1}, {0.3 + 2.5 * resolution, 0.6, 0.7}, {1.17, 0.45, 0.4}, {0.6, 0.3, 0.2}};
  const DataSeries series = synthetic(nightlyTimes(random, 400), truth, 0.3, random);
  const Prewhitening result = prewhiten(series, defaultSettings(series));
  ASSERT_EQ(result.found.size(), truth.size());
  for (std::size_t i = 0; i < truth.size(); ++i) {
    EXPECT_NEAR(result.found[i].fit.frequency, truth[i].frequency, 0.2 * resolution) << "f" << i + 1;
    EXPECT_NEAR(result.found[i].fit.amplitude, truth[i].amplitude, 0.05) << "f" << i + 1;
  }
  EXPECT_EQ(result.found[3].mark, "2f1");
  // The joined string is empty only if none of the three marks has any text.
  EXPECT_EQ(result.found[0].mark + result.found[1].mark + result.found[2].mark, "");
}

// Pure noise: almost never a frequency above S/N 4, and the FAP of the
// highest noise peak spread over [0, 1] as a probability is.
TEST(PrewhitenTest, PureNoise) {
  std::mt19937_64 random(99);
  constexpr int RUNS = 300;
  int reported = 0;
  std::vector<double> faps;
  for (int run = 0; run < RUNS; ++run) {
    const DataSeries series = synthetic(nightlyTimes(random, 150), {}, 1.0, random);
    const Prewhitening result = prewhiten(series, defaultSettings(series));
    reported += !result.found.empty();
    // next holds the peak at which the loop stopped, and it is empty when there is none, so it
    // must be tested before use.
    if (result.next) faps.push_back(result.next->fap);
  }
  EXPECT_LE(reported, RUNS / 50);
  // Every run that reported nothing must have contributed its FAP, or the shares below would
  // describe a selected sample.
  ASSERT_GE(faps.size(), static_cast<std::size_t>(RUNS - reported));
  std::sort(faps.begin(), faps.end());
  const auto shareBelow = [&](double level) {
    // lower_bound needs the sorted list and counts the values strictly below the level.
    return static_cast<double>(std::lower_bound(faps.begin(), faps.end(), level) - faps.begin()) /
           static_cast<double>(faps.size());
  };
  // A false-alarm probability below a level should happen at most that often
  // (the bound errs on the side of caution) and not be stuck at either end:
  // each quarter of [0, 1] holds at least a tenth of the runs.
  for (double level : {0.05, 0.1, 0.25, 0.5}) {
    // Three standard deviations of a binomial share: for level 0.05 and 300 runs that is 0.038, so
    // up to 0.088 passes, while the lower limit is 0.0125.
    const double spread = 3 * std::sqrt(level * (1 - level) / static_cast<double>(faps.size()));
    EXPECT_LE(shareBelow(level), level + spread) << level;
    EXPECT_GE(shareBelow(level), level / 4) << level;
  }
  for (double quarter : {0.0, 0.25, 0.5, 0.75}) {
    // The top quarter's limit is pushed just past 1, since shareBelow leaves out values equal to
    // the level and a FAP of exactly 1 would otherwise be lost.
    EXPECT_GE(shareBelow(quarter + 0.25 + (quarter == 0.75 ? 1e-9 : 0)) - shareBelow(quarter), 0.1) << quarter;
  }
  std::cout << reported << " of " << RUNS << " runs reported a frequency; FAP of the highest noise peak below 0.05, "
            << "0.1, 0.25, 0.5: " << shareBelow(0.05) << ", " << shareBelow(0.1) << ", " << shareBelow(0.25) << ", "
            << shareBelow(0.5) << "\n";
}

TEST(DataSeriesTest, RefusesWhatNoFrequencyCanComeFrom) {
  struct Case {
    const char* corner;
    std::string text;
    std::optional<std::size_t> observations;
    const char* message;
  };
  const Case cases[] = {
      {"three observations", "1 2\r\n2 3\r\n3 4\r\n", std::nullopt, "D.DAT holds 3 observations; a fit needs at least 4"},
      {"fewer than asked", "1 2\r\n2 3\r\n3 4\r\n4 4\r\n", 6, "D.DAT holds 4 observations, fewer than the 6 asked for"},
      {"no span", "5 2\r\n5 3\r\n5 4\r\n5 1\r\n", std::nullopt, "D.DAT: the times span 0 days"},
      {"a value the reader refuses", "1 2\r\n2 x\r\n", std::nullopt, "D.DAT, record 2: invalid real in \"2 x\""},
  };
  for (const Case& c : cases) {
    std::ostringstream warnings;
    // The exception is caught by hand, as EXPECT_THROW would check its type but not the message.
    // Each expected message may be only a part of the whole text.
    try {
      dataSeriesFromText(c.text, "D.DAT", c.observations, warnings);
      ADD_FAILURE() << c.corner << " was taken";
    } catch (const InputError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.corner << ": " << error.what();
    }
  }
  std::ostringstream warnings;
  // Four observations are asked for, so reading ends before "9 9", whose record has no line end.
  const DataSeries lf = dataSeriesFromText("1 2\n2 3\n3 4\n4 4\n9 9", "D.DAT", 4, warnings);
  EXPECT_EQ(lf.recordEnd, "\n");
  EXPECT_EQ(lf.times.size(), 4u);
  EXPECT_EQ(warnings.str(), "");  // the unended record was never read
}

// The table's last line says why the loop ended.
TEST(PrewhitenReportTest, EveryStopIsExplained) {
  std::mt19937_64 random(8);
  const DataSeries signal = synthetic(nightlyTimes(random, 150), {{0.2345, 1.0, 0.3}}, 0.5, random);
  const DataSeries noise = synthetic(nightlyTimes(random, 150), {}, 1.0, random);
  // A term has three parameters and the zero point is a fourth, so four observations leave no
  // degree of freedom even for the first term. Both lists of times are filled by hand because no
  // reader does it here.
  DataSeries tiny;
  tiny.times = {0, 1, 2, 3};
  tiny.storedTimes = {0, 1, 2, 3};
  tiny.values = {1, 2, 1, 2};
  struct Case {
    const char* corner;
    // A reference, so the three series above have to outlive the cases.
    const DataSeries& series;
    std::optional<std::size_t> count;
    const char* lastLine;
    std::size_t fitIterations = MAX_FIT_ITERATIONS;
  };
  const Case cases[] = {
      {"as many as asked", signal, 1, "stopped after 1 frequency, as asked"},
      {"the next peak is noise", noise, std::nullopt, "stopped: the next peak, at "},
      {"no room for a term", tiny, std::nullopt, "stopped: another frequency would leave the fit no degree of freedom"},
      {"a fit out of iterations", signal, std::nullopt,
       "stopped: the fit with the peak at 0.23", 1},
  };
  for (const Case& c : cases) {
    PrewhitenSettings settings = defaultSettings(c.series);
    settings.count = c.count;
    settings.fitIterations = c.fitIterations;
    const std::string table =
        prewhitenTable("D.DAT", c.series, prewhiten(c.series, settings), settings, TableFormat::Text);
    // The table ends in a line feed, so the search starts before it and finds the one that ends
    // the line before the last. rfind with position 0 then matches only at the start of that line,
    // which lets a case give just its beginning.
    const std::size_t lastLine = table.rfind('\n', table.size() - 2) + 1;
    EXPECT_EQ(table.substr(lastLine).rfind(c.lastLine, 0), 0u) << c.corner << ":\n" << table;
  }
  // A fit out of iterations is named as such, and nothing of it is shown.
  PrewhitenSettings settings = defaultSettings(signal);
  settings.fitIterations = 1;
  const std::string table = prewhitenTable("D.DAT", signal, prewhiten(signal, settings), settings, TableFormat::Text);
  EXPECT_NE(table.find(" c/d did not converge in 1 iterations; nothing of it is reported\n"), std::string::npos)
      << table;
  EXPECT_EQ(table.find("\n f1 "), std::string::npos) << table;
}

// Under a low S/N limit noise peaks pass one after another: without a count
// the loop stops at its cap and says so; a count asked for is not capped.
TEST(PrewhitenReportTest, ALowLimitWithoutACountStopsAtTheCap) {
  std::mt19937_64 random(21);
  const DataSeries noise = synthetic(nightlyTimes(random, 150), {}, 1.0, random);
  PrewhitenSettings settings = defaultSettings(noise);
  settings.snr = 0.01;
  settings.fap = 1;  // the S/N rule alone lets noise through
  settings.mostTermsUnasked = 3;
  const Prewhitening capped = prewhiten(noise, settings);
  EXPECT_EQ(capped.found.size(), 3u);
  EXPECT_EQ(capped.stop, StopReason::TermLimit);
  const std::string table = prewhitenTable("D.DAT", noise, capped, settings, TableFormat::Text);
  EXPECT_NE(table.find("\nstopped after 3 frequencies, the most taken without --count; give --count for more\n"),
            std::string::npos)
      << table;
  settings.count = 5;
  const Prewhitening asked = prewhiten(noise, settings);
  EXPECT_EQ(asked.found.size(), 5u);
  EXPECT_EQ(asked.stop, StopReason::Count);
  EXPECT_EQ(MOST_TERMS_UNASKED, 100u);  // the default the README and --help state
}

TEST(PrewhitenReportTest, ResidualsInTheDataLayout) {
  DataSeries series;
  series.storedTimes = {10.5f, 2450000.5f};
  Prewhitening result;
  result.residuals = {-0.015625, 0.1};
  // Columns are 16 characters wide and right-aligned. The series was built without a reader, so
  // the line ends are its default, CR LF. In the second text the residual is longer than its
  // column and is set off by one space.
  EXPECT_EQ(residualsText(series, result), "            10.5       -0.015625\r\n       2450000.5             0.1\r\n");
  // Times as the file holds them and residuals in full precision, never run together.
  series.storedTimes = {2459000.1234567};
  result.residuals = {-0.012345678901234568};
  EXPECT_EQ(residualsText(series, result), " 2459000.1234567 -0.012345678901234568\r\n");
}

}  // namespace
}  // namespace dft::kit
