// The peak table: the dialogue's period error for each peak, guarded where
// the dialogue's rule would end the run, and the alias marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dftkit/report/peak_table.h"

namespace dft::kit {
using namespace dft::science;
namespace {

Peak peakAt(float frequency, float period, float power) { return Peak{0, SpectrumLine{frequency, period, power, 0.01f}, {}, 0}; }

TEST(PlotPeakTableTest, PeriodErrorsByTheDialoguesRule) {
  const std::vector<Peak> peaks = {peakAt(0.081f, 12.3456f, 1), peakAt(0.0123f, 81, 0.5f)};
  // The expected numbers agree with period squared times step: 12.3456 squared times 0.000123 is
  // 0.01875, given as 0.019 to two digits. The best period is then rounded to the error's last
  // decimal, 12.346.
  const PeriodErrors errors = periodErrors(peaks, 0.000123);
  ASSERT_EQ(errors.estimates.size(), 2u);
  ASSERT_TRUE(errors.estimates[0]);
  EXPECT_EQ(errors.estimates[0]->bestPeriod, 12.346f);
  EXPECT_EQ(errors.estimates[0]->periodError, 0.019f);
  EXPECT_EQ(errors.note, "");
  EXPECT_EQ(periodLabel(peaks[0], errors.estimates[0]), "12.346 d");
  // Without an estimate there is no error to set the decimals, and the label falls back to four
  // significant digits.
  EXPECT_EQ(periodLabel(peaks[0], std::nullopt), "12.35 d");

  // A coarser step leaves fewer decimals: 11.2108 squared times 0.00198 is about 0.249, so the
  // error is 0.25 and the period 11.21.
  const PeriodErrors sample = periodErrors({peakAt(0.0892f, 11.2108f, 1)}, 0.00198);
  ASSERT_TRUE(sample.estimates[0]);
  EXPECT_EQ(sample.estimates[0]->bestPeriod, 11.21f);
  EXPECT_EQ(sample.estimates[0]->periodError, 0.25f);
  EXPECT_EQ(periodLabel(peakAt(0.0892f, 11.2108f, 1), sample.estimates[0]), "11.21 d");
}

TEST(PlotPeakTableTest, StepsTheDialoguesRuleRefusesGiveNoErrorColumn) {
  struct Case {
    const char* corner;
    float period;
    double step;
    const char* note;
  };
  // The last row fails by size alone: 3e30 squared is 9e60, beyond the largest float of about
  // 3.4e38, though period and step are both valid.
  const Case cases[] = {
      {"one record: no step", 10, 0, "no period errors: the frequency step is 0, not a positive number"},
      {"decreasing times: negative step", -10, -0.002, "the frequency step is -0.002, not a positive number"},
      {"an error beyond 32 bits", 3e30f, 1, "no period error where the dialogue's rule fails: floating-point error"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const PeriodErrors errors = periodErrors({peakAt(1 / c.period, c.period, 1)}, c.step);
    // Ends the capture before the ASSERT below, which may leave the test early. The failure is to
    // be told in the note, not on stderr.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.corner;
    // The estimate stays in the list as an empty entry, so estimates and peaks keep the same
    // indices.
    ASSERT_EQ(errors.estimates.size(), 1u) << c.corner;
    EXPECT_FALSE(errors.estimates[0]) << c.corner;
    EXPECT_NE(errors.note.find(c.note), std::string::npos) << c.corner << ": " << errors.note;
  }
}

TEST(PlotPeakTableTest, TableRows) {
  std::vector<SpectrumLine> lines;
  // Frequencies 0.1 to 0.5 with periods 10, 5, 3.33, 2.5 and 2, all at power 0.1. Raising the
  // second and fourth gives two local maxima, neither at an end.
  for (int i = 0; i < 5; ++i) lines.push_back(SpectrumLine{0.1f * (i + 1), 10.0f / (i + 1), 0.1f, 0.01f});
  lines[1].power = 0.5f;
  lines[3].power = 0.25f;
  PeakScan scan(5);
  for (const SpectrumLine& line : lines) scan.add(line);
  PeakSummary spectrum = scan.finish();
  // A reference, so the alias set below is in the summary that peakTable prints.
  std::vector<Peak>& peaks = spectrum.peaks;
  // Peaks are counted from 0 and ranks from 1: the weaker peak points at index 0, which the table
  // shows as "alias of 1?".
  peaks[1].aliasOf = 0;
  peaks[1].windowFrequency = 0.2;
  const std::string table = peakTable("E.DAT", spectrum, periodErrors(peaks, spectrum.step));
  EXPECT_NE(table.find("E.DAT: 5 records, frequency step 0.1 c/d; the 2 strongest of 2 local maxima\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("rank frequency (c/d)      period (d)           power          window  best period    error\n"),
            std::string::npos)
      << table;
  // The strongest peak comes first. Its error is 5 squared times the step of 0.1, that is 2.5.
  EXPECT_NE(table.find("   1    2.000000E-01        5.000000    5.000000E-01    1.000000E-02        5.000    2.500\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("  alias of 1? (window maximum at 0.2 c/d)\n"), std::string::npos) << table;
}

}  // namespace
}  // namespace dft::kit
