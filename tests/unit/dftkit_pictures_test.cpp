// What the pictures say beside their curves: the frequency marks' labels, the
// amplitudes' unit, and the phase picture's input, a phase file or a series
// folded by a period.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dftkit/draw/prewhiten_picture.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/phase_input.h"

namespace dft::kit {
namespace {

TEST(PictureTextTest, MarksNameTheirFrequencyAndCombination) {
  EXPECT_EQ(frequencyLabel(1, 0.1783412, "2f1"), "f2 0.178341 = 2f1");
  EXPECT_EQ(frequencyLabel(0, 7.2993010, ""), "f1 7.2993");
  EXPECT_EQ(frequencyLabel(2, 16.3998937, "f1+f2"), "f3 16.3999 = f1+f2");
  EXPECT_EQ(frequencyLabel(0, 2.2, "", 1.2), "f1 2.2 (or 1.2?)");
}

TEST(PictureTextTest, AmplitudesInTheValuesUnitOrInMillimagnitudes) {
  const AmplitudeUnit magnitudes = amplitudeUnit(true);
  EXPECT_EQ(magnitudes.name, "mmag");
  EXPECT_EQ(magnitudes.scale, 1000);
  EXPECT_TRUE(magnitudes.magnitudes);
  const AmplitudeUnit plain = amplitudeUnit(false);
  EXPECT_EQ(plain.name, "the values' unit");
  EXPECT_EQ(plain.scale, 1);
  EXPECT_FALSE(plain.magnitudes);
}

TEST(PhaseInputTest, FoldedPhasesFromTheFirstTime) {
  EXPECT_EQ(foldedPhases({10, 12.5, 15.5}, 2), (std::vector<double>{0, 0.25, 0.75}));
  EXPECT_EQ(foldedPhases({10, 12.5}, 2, 9.5), (std::vector<double>{0.25, 0.5}));
  // Times of two and a half million days keep their phases in double precision.
  const std::vector<double> phases = foldedPhases({2459000.1234, 2459000.1234 + 0.137 * 1000.25}, 0.137);
  EXPECT_NEAR(phases[1], 0.25, 1e-6);
}

class PhaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/dftkit-phase-XXXXXX";
    const int descriptor = ::mkstemp(name);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    path_ = name;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  void write(const std::string& text) const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  std::string path_;
};

// A series of a sinusoid of period 2.5 d at BJD times: folded by its period
// every observation lies on the curve; without one it is refused.
TEST_F(PhaseFileTest, ASeriesIsFoldedByItsPeriodOrRefusedWithoutOne) {
  std::string text;
  char record[64];
  for (int j = 0; j < 50; ++j) {
    const double time = 2459000.3 + 1.37 * j;
    std::snprintf(record, sizeof record, "%.6f %.6f\n", time, std::sin(2 * M_PI * (time - 2459000.3) / 2.5));
    text += record;
  }
  write(text);
  std::ostringstream warnings;
  const PhaseInput folded = readPhaseInput(path_, 2.5, warnings);
  EXPECT_TRUE(folded.folded);
  ASSERT_EQ(folded.lines.size(), 50u);
  // Phase 0 is prewhiten's: the middle of the span, 33.565 d after the
  // sinusoid's zero, 13.426 cycles of 2.5 d.
  const double shift = 1.37 * 49 / 2 / 2.5;
  for (const PhaseLine& line : folded.lines) {
    EXPECT_GE(line.phase, 0);
    EXPECT_LT(line.phase, 1);
    EXPECT_NEAR(line.value, std::sin(2 * M_PI * (line.phase + shift)), 1e-4);
  }
  try {
    readPhaseInput(path_, std::nullopt, warnings);
    ADD_FAILURE() << "a series without a period was drawn";
  } catch (const InputError& error) {
    EXPECT_EQ(error.what(), path_ + ": its first column runs from 2459000 to 2459068 days, not phases within "
                                    "[-1, 1]; give --period P to fold its times");
  }
}

// A table's columns are chosen as for the analysis, and --epoch sets phase 0:
// a CSV of times, a flux and a magnitude whose magnitude is a sinusoid of
// period 2.5 d, 0 at the epoch, folded on it lies on the curve.
TEST_F(PhaseFileTest, ATablesColumnsAndTheEpochOfPhaseZero) {
  std::string text = "# my star\nbjd,flux,mag,mag_err\n";
  char record[96];
  const double epoch = 2459001.1;
  for (int j = 0; j < 50; ++j) {
    const double time = 2459000.3 + 1.37 * j;
    std::snprintf(record, sizeof record, "%.6f,1000,%.6f,0.01\n", time, std::sin(2 * M_PI * (time - epoch) / 2.5));
    text += record;
  }
  write(text);
  std::ostringstream warnings;
  SeriesRequest request;
  request.columns.value = "mag";
  request.epoch = epoch;
  const PhaseInput folded = readPhaseInput(path_, 2.5, warnings, request);
  ASSERT_EQ(folded.lines.size(), 50u);
  for (const PhaseLine& line : folded.lines) EXPECT_NEAR(line.value, std::sin(2 * M_PI * line.phase), 1e-4);
  request.observations = 10;
  EXPECT_EQ(readPhaseInput(path_, 2.5, warnings, request).lines.size(), 10u);
  // Columns chosen without a period: still a series of times, refused.
  EXPECT_THROW(readPhaseInput(path_, std::nullopt, warnings, request), InputError);
}

// A table whose times lie within [-1, 1] (two days, counted from their
// middle) is still a series of times: with a period it is folded, from the
// epoch prewhiten counts its phases from; without one it is drawn as phases.
TEST_F(PhaseFileTest, ATableOfTimesWithinOneDayOfZeroIsFolded) {
  std::string text = "time,mag\n";
  char record[96];
  for (int j = 0; j < 41; ++j) {
    const double time = -1 + 0.05 * j;
    std::snprintf(record, sizeof record, "%.6f,%.6f\n", time, std::sin(2 * M_PI * time / 0.3));
    text += record;
  }
  write(text);
  std::ostringstream warnings;
  const PhaseInput folded = readPhaseInput(path_, 0.3, warnings);
  EXPECT_TRUE(folded.folded);
  ASSERT_EQ(folded.lines.size(), 41u);
  for (const PhaseLine& line : folded.lines) {
    EXPECT_GE(line.phase, 0);
    EXPECT_LT(line.phase, 1);
    EXPECT_NEAR(line.value, std::sin(2 * M_PI * line.phase), 1e-4);
  }
  EXPECT_FALSE(readPhaseInput(path_, std::nullopt, warnings).folded);
}

// A phase file is drawn as it is, with or without the period of its title.
TEST_F(PhaseFileTest, APhaseFileIsDrawnAsItIs) {
  write("  -.250000  12.5\r\n   .000000  12.0\r\n   .500000  12.2\r\n   .750000  12.9\r\n");
  std::ostringstream warnings;
  for (const std::optional<double> period : {std::optional<double>(), std::optional<double>(11.21)}) {
    const PhaseInput input = readPhaseInput(path_, period, warnings);
    EXPECT_FALSE(input.folded);
    ASSERT_EQ(input.lines.size(), 4u);
    EXPECT_EQ(input.lines[0].phase, -0.25f);
    EXPECT_EQ(input.lines[3].value, 12.9f);
  }
}

}  // namespace
}  // namespace dft::kit
