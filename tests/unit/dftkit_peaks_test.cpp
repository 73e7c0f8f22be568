// dftkit's peak finder and alias marks on constructed spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "dftkit/science/spectrum_peaks.h"

namespace dft::kit {
using namespace dft::science;
namespace {

// Each test builds a spectrum with hand-picked values, so the expected indices can be read off the
// input. Powers alone drive the tests of maxima, order and grid step. The alias test adds a window
// maximum and follows the whole chain: strongestPeaks picks the peaks, strongWindowFrequencies and
// gridStep read the same lines, and markAliases writes its marks into the list of peaks. Record
// indices and positions in that list are separate numbers.
std::vector<SpectrumLine> withPowers(const std::vector<float>& powers) {
  std::vector<SpectrumLine> lines;
  for (std::size_t i = 0; i < powers.size(); ++i) {
    const float frequency = 0.01f + 0.002f * static_cast<float>(i);
    lines.push_back(SpectrumLine{frequency, 1 / frequency, powers[i], 0});
  }
  return lines;
}

// Results are record indices in file order. In {1, 3, 3, 2, 5} the plateau at 1 and 2 has lower
// values on both sides and gives index 1; the final 5 needs only its one neighbour to be lower and
// gives index 4.
TEST(PlotPeaksTest, LocalMaxima) {
  struct Case {
    const char* corner;
    std::vector<float> powers;
    std::vector<std::size_t> maxima;
  };
  const Case cases[] = {
      {"single peak", {1, 3, 2}, {1}},
      {"plateau and an end", {1, 3, 3, 2, 5}, {1, 4}},
      {"plateau gives its first record", {1, 3, 3, 2}, {1}},
      {"plateau that rises again is no maximum", {1, 3, 3, 4, 2}, {3}},
      {"ends need one lower neighbour", {5, 3, 4}, {0, 2}},
      {"falling spectrum peaks at its start", {3, 2, 1}, {0}},
      {"all equal: the first, as the dialogue takes it", {2, 2, 2}, {0}},
      {"one record", {7}, {0}},
      {"no records", {}, {}},
      {"zeros around one value", {0, 0, 1e-30f, 0}, {2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localMaxima(withPowers(c.powers), &SpectrumLine::power), c.maxima) << c.corner;
  }
}

TEST(PlotPeaksTest, StrongestFirstAndEqualPowersInFileOrder) {
  // The maxima are records 1, 3, 5 and 7, the last a plateau of two 4s. Sorted by power they come
  // out as 1, 3, 7, 5, the tie between the 5s going to the earlier record.
  const std::vector<SpectrumLine> lines = withPowers({1, 5, 1, 5, 1, 3, 1, 4, 4, 1});
  std::vector<std::size_t> order;
  for (const Peak& peak : strongestPeaks(lines, 10)) order.push_back(peak.index);
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 3, 7, 5}));
  ASSERT_EQ(strongestPeaks(lines, 2).size(), 2u);
  EXPECT_EQ(strongestPeaks(lines, 2)[1].index, 3u);
  EXPECT_EQ(strongestPeaks(lines, 1)[0].line.period, lines[1].period);
}

TEST(PlotPeaksTest, GridStepFromFirstAndLastFrequency) {
  EXPECT_EQ(gridStep(withPowers({})), 0);
  EXPECT_EQ(gridStep(withPowers({1})), 0);
  EXPECT_NEAR(gridStep(withPowers({1, 2, 3, 4, 5})), 0.002, 1e-9);
}

// A grid of 1000 frequencies 0.010, 0.012, ... up to about 2 cycles per day,
// with peaks of power 1.0, 0.5 and 0.3 and one window maximum.
struct AliasCase {
  const char* corner;
  double strongest, second, third;  // frequencies; 0 leaves a peak out
  double windowAt;
  float windowValue;
  // Positions in the list of peaks, not record indices: 0 is the strongest peak, and an empty
  // optional means no alias.
  std::optional<std::size_t> secondAliasOf, thirdAliasOf;
};

constexpr double GRID_START = 0.01, GRID_STEP = 0.002;

// Rounds rather than truncates, because a quotient such as (1.1 - 0.01) / 0.002 = 545 can come out
// just below the whole number.
std::size_t gridIndex(double frequency) { return static_cast<std::size_t>(std::lround((frequency - GRID_START) / GRID_STEP)); }

std::vector<SpectrumLine> aliasSpectrum(const AliasCase& c) {
  std::vector<SpectrumLine> lines;
  for (int i = 0; i < 1000; ++i) {
    const float frequency = static_cast<float>(GRID_START + GRID_STEP * i);
    // The flat background adds no peak of its own, since each stretch of it borders on a higher
    // record.
    lines.push_back(SpectrumLine{frequency, 1 / frequency, 0.001f, 0.01f});
  }
  lines[gridIndex(c.strongest)].power = 1.0f;
  if (c.second > 0) lines[gridIndex(c.second)].power = 0.5f;
  if (c.third > 0) lines[gridIndex(c.third)].power = 0.3f;
  lines[gridIndex(c.windowAt)].window = c.windowValue;
  return lines;
}

TEST(PlotPeaksTest, AliasMarks) {
  const std::optional<std::size_t> none;
  // A window maximum must lie within one grid step, 0.002, of the two frequencies' difference or
  // sum: 1.102 - 0.1 misses 1.0 by one step and counts, 1.104 - 0.1 misses it by two and does not.
  // The mirror image is the sum, 1.25 + 0.75 = 2.0.
  const AliasCase cases[] = {
      {"distance equals the window maximum", 0.1, 1.1, 0, 1.0, 0.8f, 0, none},
      {"one step beyond it", 0.1, 1.102, 0, 1.0, 0.8f, 0, none},
      {"one step short of it", 0.1, 1.098, 0, 1.0, 0.8f, 0, none},
      {"two steps off", 0.1, 1.104, 0, 1.0, 0.8f, none, none},
      {"alias below the true peak", 1.3, 0.3, 0, 1.0, 0.8f, 0, none},
      {"alias through the mirror image", 1.25, 0.75, 0, 2.0, 0.8f, 0, none},
      {"mirror image one step off", 1.25, 0.752, 0, 2.0, 0.8f, 0, none},
      {"mirror image two steps off", 1.25, 0.754, 0, 2.0, 0.8f, none, none},
      {"window maximum at the threshold", 0.1, 1.1, 0, 1.0, STRONG_WINDOW, 0, none},
      {"window maximum below the threshold", 0.1, 1.1, 0, 1.0, 0.19f, none, none},
      {"partner is the second peak", 0.1, 0.5, 1.5, 1.0, 0.8f, none, 1},
  };
  for (const AliasCase& c : cases) {
    const std::vector<SpectrumLine> lines = aliasSpectrum(c);
    std::vector<Peak> peaks = strongestPeaks(lines, 3);
    markAliases(peaks, strongWindowFrequencies(lines), gridStep(lines));
    ASSERT_GE(peaks.size(), 2u) << c.corner;
    EXPECT_FALSE(peaks[0].aliasOf) << c.corner << ": the strongest peak is never an alias";
    EXPECT_EQ(peaks[1].aliasOf, c.secondAliasOf) << c.corner;
    if (c.third > 0) {
      ASSERT_EQ(peaks.size(), 3u) << c.corner;
      EXPECT_EQ(peaks[2].aliasOf, c.thirdAliasOf) << c.corner;
    }
    if (peaks[1].aliasOf) {
      EXPECT_NEAR(peaks[1].windowFrequency, c.windowAt, 1e-6) << c.corner;
    }
  }
}

}  // namespace
}  // namespace dft::kit
