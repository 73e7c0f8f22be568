/*
 * Checks the analysis from a sample file to folded phases: the scan gives the mean and the
 * frequency limits, the sweep writes the spectrum from them, and the period estimate and the
 * folding are tested on plain numbers. A sweep needs the summary of an earlier scan, and both are
 * handed the same RunMemory. Floats are compared exactly, some by their bits, because the rounding
 * itself is under test. Inputs that must end the run go through runCatchingEnd, which hands back
 * the exit status and, where a test looks at it, the report text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "analysis/fault_policy.h"
#include "analysis/frequency_record.h"
#include "analysis/peak_search.h"
#include "analysis/periodogram.h"
#include "analysis/phase_folding.h"
#include "analysis/series_scan.h"
#include "recordio/text_unit.h"
#include "run_end.h"
#include "scratch_dir.h"

namespace dft {
namespace {

using testing::Ending;
using testing::runCatchingEnd;

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

class SeriesScanTest : public testing::ScratchDirTest {};

// The times span 3, so the lowest frequency is 1/3. The highest agrees with N / (2 * span) = 4 /
// 6, and the mean is 10 / 4.
TEST_F(SeriesScanTest, FourSamples) {
  writeFile("D.DAT", "0 1\n1 2\n2 3\n3 4\n");
  RunMemory memory;
  SeriesSummary summary = scanSeries(memory, "D.DAT", 4);
  EXPECT_EQ(summary.meanValue, 2.5f);
  EXPECT_EQ(bits(summary.lowestFrequency), 0x3eaaaaabu);   // 0.33333334
  EXPECT_EQ(bits(summary.highestFrequency), 0x3f2aaaabu);  // 0.6666667
}

// Ten additions of 0.1f, each rounded to a float, reach 1.0000001 rather than 1, and a tenth of
// that is one float above 0.1f. A sum kept in higher precision would give 0x3dcccccd and fail
// here.
TEST_F(SeriesScanTest, RunningSumIsRoundedAfterEveryAddition) {
  std::string bytes;
  for (int i = 0; i < 10; ++i) bytes += std::to_string(i) + " 0.1\n";
  writeFile("D.DAT", bytes);
  RunMemory memory;
  EXPECT_EQ(bits(scanSeries(memory, "D.DAT", 10).meanValue), 0x3dccccceu);  // 0.10000001
}

// The fourth line would fail to convert, so the test passes only if reading stops after three
// samples. The lowest frequency is then 1 / (4 - 0).
TEST_F(SeriesScanTest, OnlyTheFirstNSamplesAreRead) {
  writeFile("D.DAT", "0 1\n2 1\n4 1\nnot a number\n");
  RunMemory memory;
  EXPECT_EQ(scanSeries(memory, "D.DAT", 3).lowestFrequency, 0.25f);
}

// The span is the last time minus the first, not the largest minus the smallest: times 5, 6, 5
// give a span of 0 just as a single observation does, and 1/0 follows. Two values of 3e38 each fit
// a float, but their sum of 6e38 does not.
TEST_F(SeriesScanTest, EndingsOfTheScan) {
  struct Case { const char* name; const char* data; std::int32_t count; int status; };
  const Case cases[] = {
      {"N = 0 is 0/0", "0 1\n1 2\n", 0, EXIT_FP_INVALID},
      {"one observation", "5 1\n", 1, EXIT_FP_DIVIDE_BY_ZERO},
      {"last time equals first", "5 1\n6 1\n5 1\n", 3, EXIT_FP_DIVIDE_BY_ZERO},
      {"fewer samples than N", "0 1\n1 2\n", 3, EXIT_STATEMENT_FAILURE},
      {"sum beyond float range", "0 3e38\n1 3e38\n", 2, EXIT_FP_OVERFLOW},
  };
  for (const Case& c : cases) {
    writeFile("D.DAT", c.data);
    RunMemory memory;
    Ending ending = runCatchingEnd([&] { scanSeries(memory, "D.DAT", c.count); });
    EXPECT_EQ(ending.status, c.status) << c.name << ": " << ending.report;
  }
}

// With no pass over the samples the sum stays 0, and 0 / -2 is negative zero, hence the sign test.
// The last time keeps the 7 set below while the first time is 3, so the lowest frequency is 1 / (7
// - 3).
TEST_F(SeriesScanTest, NegativeCountMakesNoPass) {
  writeFile("D.DAT", "3 1\n");
  RunMemory memory;
  memory.lastTime = 7;  // from an earlier scan of the run
  SeriesSummary summary = scanSeries(memory, "D.DAT", -2);
  EXPECT_TRUE(std::signbit(summary.meanValue));
  EXPECT_EQ(summary.lowestFrequency, 0.25f);
}

// A time of zero makes the angle zero at every frequency, so the deviation 5 - 2 = 3 goes whole
// into the cosine sum.
TEST(Sweep, ObservationAtTimeZeroAddsCosineOneAndSineZero) {
  FourierSums sums;
  accumulateObservation(sums, 0.37f, 0.0f, 5.0f, 2.0f);
  EXPECT_EQ(sums.cos, 1.0f);
  EXPECT_EQ(sums.sin, 0.0f);
  EXPECT_EQ(sums.devCos, 3.0f);
  EXPECT_EQ(sums.devSin, 0.0f);
}

// The cosine takes the extended angle and the sine the angle rounded to a float. For 150 and
// 2.45e6 the angle is about 2.31e9, already past 2^31, so the cosine fails first. In the second
// case the extended angle is still below 2^31 and the cosine passes; floats just below 2^31 are
// 128 apart, so the rounded angle lands on the limit and the sine fails.
TEST(Sweep, AnglesOfTwoToThe31AreATotalLoss) {
  struct Case { const char* corner; float frequency, time; const char* report; };
  const Case cases[] = {
      {"the extended angle: the cosine is named first", 150.0f, 2.45e6f,
       "\r\nrun-time error M6205: MATH\r\n- cos: TLOSS error\r\n"},
      // theta = 2147483644.72 radians, rounded to the float 2^31.
      {"only the angle rounded to 32 bits: the sine is named", 0x1.170192p+7f, 2450001.0f,
       "\r\nrun-time error M6205: MATH\r\n- sin: TLOSS error\r\n"},
  };
  for (const Case& c : cases) {
    FourierSums sums;
    Ending ending = runCatchingEnd([&] { accumulateObservation(sums, c.frequency, c.time, 1.0f, 0.0f); });
    EXPECT_EQ(ending.status, EXIT_FUNCTION_ERROR) << c.corner;
    EXPECT_EQ(ending.report, c.report) << c.corner;
  }
}

TEST(Sweep, NegativeCountGivesZeroPowerAndWindow) {
  SpectrumLine line = spectrumLine(0.5f, FourierSums{}, -3);
  EXPECT_EQ(line.power, 0.0f);
  EXPECT_EQ(line.window, 0.0f);
  EXPECT_EQ(line.period, 2.0f);
}

class SweepFileTest : public testing::ScratchDirTest {};

// Each value equals the mean, so the deviation sums stay 0 and only the window, which does not
// depend on the values, varies. The result is the frequency step: with a span of 3.7 the limits
// are 0.27027 and 0.54054, and a third of their distance is 0.09009. The lines start at the lowest
// frequency and stop one step short of the highest.
TEST_F(SweepFileTest, EqualValuesGiveZeroPowerWhileTheWindowVaries) {
  writeFile("D.DAT", "0 5\n1.3 5\n2.1 5\n3.7 5\n");
  RunMemory memory;
  SeriesSummary summary = scanSeries(memory, "D.DAT", 4);
  EXPECT_EQ(sweepSpectrum(memory, "D.DAT", "S.DAT", 4, 3, summary), 0x1.71024ep-4f);  // 0.09009009
  EXPECT_EQ(readFile("S.DAT"),
            "    2.702703E-01        3.700000    0.000000E+00    2.486951E-02\r\n"
            "    3.603604E-01        2.775000    0.000000E+00    1.224413E-02\r\n"
            "    4.504504E-01        2.220000    0.000000E+00    2.043662E-01\r\n");
}

// Dividing the frequency range by zero lines ends the run before the old spectrum file is emptied
// or written.
TEST_F(SweepFileTest, ZeroFrequenciesAfterBothFilesAreOpen) {
  writeFile("D.DAT", "0 5\n1 6\n2 5\n");
  writeFile("S.DAT", "old contents\r\n");
  RunMemory memory;
  SeriesSummary summary = scanSeries(memory, "D.DAT", 3);
  Ending ending = runCatchingEnd([&] { sweepSpectrum(memory, "D.DAT", "S.DAT", 3, 0, summary); });
  EXPECT_EQ(ending.status, EXIT_FP_DIVIDE_BY_ZERO);
  EXPECT_EQ(readFile("S.DAT"), "old contents\r\n");
}

// The expected errors agree with period squared times step: 12.3456^2 * 0.000123 = 0.01875, given
// as 0.019, and the period is rounded at the same decimal place to 12.346. In the last case the
// error of 4990 becomes 5000, and 100 rounded to thousands is 0. For 0.7312 the product is only
// 0.00006, so the floor applies.
TEST(PeriodEstimate, WorkedExamples) {
  struct Case { float period, step, bestPeriod, periodError; };
  const Case cases[] = {
      {12.3456f, 0.000123f, 12.346f, 0.019f},
      {81.0f, 0.0000041f, 81.0f, 0.027f},
      {2.54321f, 0.0004f, 2.5432f, 0.0026f},
      {150.27f, 0.0002f, 150.0f, 5.0f},
      {0.7312f, 0.00011f, 0.7312f, ERROR_FLOOR},
      {100.0f, 0.499f, 0.0f, 5000.0f},  // a coarse grid rounds the period away
  };
  for (const Case& c : cases) {
    PeriodEstimate estimate = estimatePeriodError(c.period, c.step);
    EXPECT_EQ(estimate.bestPeriod, c.bestPeriod) << c.period;
    EXPECT_EQ(estimate.periodError, c.periodError) << c.period;
  }
}

TEST(PeriodEstimate, ZeroAndNegativeStepsAreLogarithmErrors) {
  struct Case { float step; const char* report; };
  const Case cases[] = {
      {0.0f, "\r\nrun-time error M6202: MATH\r\n- log10: SING error\r\n"},
      {-0.001f, "\r\nrun-time error M6201: MATH\r\n- log10: DOMAIN error\r\n"},
  };
  for (const Case& c : cases) {
    Ending ending = runCatchingEnd([&] { estimatePeriodError(10.0f, c.step); });
    EXPECT_EQ(ending.status, EXIT_FUNCTION_ERROR);
    EXPECT_EQ(ending.report, c.report);
  }
}

// From 100 with a period of 1.25, time 97 is -2.4 cycles and its phase is -0.4; rounding down
// instead of toward zero would give 0.6.
TEST(PhaseFolding, PhasesAreFractionsTruncatedTowardZero) {
  struct Case { float time; float phase; };
  const Case cases[] = {{103.25f, 0.6f}, {97.0f, -0.4f}, {101.25f, 0.0f}, {100.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(phaseOf(c.time, 100.0f, 1.25f), c.phase) << c.time;
}

TEST(PhaseFolding, WholeCyclesBeyondTwoToThe31StayFractions) {
  // Period 0.7f; the quotients run from 4.3 * 10^9 to 5.7 * 10^12 periods.
  struct Case { float time; float phase; };
  const Case cases[] = {
      {3.0e9f, 0x1.662d8cp-1f},     // 0.69956624
      {1.7e10f, 0x1.bce81cp-1f},    // 0.86895835
      {-2.2e10f, -0x1.4ed766p-1f},  // -0.6539871
      {4.0e12f, 0x1.69fddp-1f},     // 0.70701456
  };
  for (const Case& c : cases) EXPECT_EQ(phaseOf(c.time, 0.0f, 0.7f), c.phase) << c.time;
}

// Minus 2^63 would fit a signed 64-bit integer, yet it must fail just as plus 2^63 does.
TEST(PhaseFolding, InvalidQuotientsOfTheFolding) {
  struct Case { const char* corner; float time, referenceTime, period; };
  const Case cases[] = {
      {"a period of zero gives 0/0", 100.0f, 100.0f, 0.0f},
      {"2^63 periods", 0x1p63f, 0.0f, 1.0f},
      {"-2^63 periods", -0x1p63f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    Ending ending = runCatchingEnd([&] { phaseOf(c.time, c.referenceTime, c.period); });
    EXPECT_EQ(ending.status, EXIT_FP_INVALID) << c.corner;
    EXPECT_EQ(ending.report, "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n") << c.corner;
  }
}

}  // namespace
}  // namespace dft
