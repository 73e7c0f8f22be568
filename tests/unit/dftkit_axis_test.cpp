// dftkit's axis ticks and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dftkit/draw/axis_ticks.h"
#include "dftkit/draw/axis_titles.h"
#include "dftkit/draw/prewhiten_picture.h"
#include "dftkit/science/data_series.h"
#include "dftkit/io/number_text.h"

namespace dft::kit {
namespace {

// Checks how ticks are chosen for a range and how the numbers and titles beside an axis are
// worded. The three tick functions differ in what they do with the ends: niceTicks widens the axis
// to whole steps, ticksWithin keeps the data's own ends, and ticksReachingEnds moves an end only
// to a tick close outside it. Units then pass through the title functions and amplitudeUnit, and
// single numbers through tickText and shortNumber.
TEST(PlotAxisTest, NiceTicks) {
  struct Case {
    const char* corner;
    double low, high;
    int intervals;
    double tickLow, tickHigh, step;
  };
  // The expected steps are 1, 2 or 5 times a power of ten, the smallest not below range /
  // intervals. For 0 to 0.118 in 5 intervals that is 0.0236, so the step is 0.05 and the axis ends
  // at 0.15, after 3 intervals and not 5. A single value has no range to divide, so it is widened
  // first: 5 becomes 4.5 to 5.5, and 0 becomes -1 to 1.
  const Case cases[] = {
      {"range widened to whole steps", 0.01, 0.99, 5, 0, 1, 0.2},
      {"step of five", 0, 0.118, 5, 0, 0.15, 0.05},
      {"negative low", -3, 7, 5, -4, 8, 2},
      {"ends on ticks stay", 0, 1, 10, 0, 1, 0.1},
      {"one value is widened around it", 5, 5, 4, 4.5, 5.5, 0.5},
      {"zero alone", 0, 0, 4, -1, 1, 0.5},
      {"reversed bounds", 1, 0, 10, 0, 1, 0.1},
  };
  for (const Case& c : cases) {
    const AxisTicks ticks = niceTicks(c.low, c.high, c.intervals);
    EXPECT_NEAR(ticks.low, c.tickLow, 1e-12) << c.corner;
    EXPECT_NEAR(ticks.high, c.tickHigh, 1e-12) << c.corner;
    EXPECT_NEAR(ticks.step, c.step, 1e-12) << c.corner;
    // Stops here when there are no ticks, since back() of an empty vector is undefined.
    ASSERT_FALSE(ticks.values.empty()) << c.corner;
    EXPECT_NEAR(ticks.values.back(), c.tickHigh, 1e-12) << c.corner;
    // Both ends carry a tick, hence one more than the intervals: 0 to 0.15 by 0.05 has 4. The
    // quotient is rounded because floating-point division can land just below a whole number,
    // which a plain cast would cut to one less.
    EXPECT_EQ(ticks.values.size(), static_cast<std::size_t>(std::lround((c.tickHigh - c.tickLow) / c.step)) + 1)
        << c.corner;
  }
}

TEST(PlotAxisTest, TicksWithinTheDataRange) {
  const AxisTicks ticks = ticksWithin(0.01, 2.03, 5);
  EXPECT_EQ(ticks.low, 0.01);
  EXPECT_EQ(ticks.high, 2.03);
  // The range 2.02 over 5 intervals gives 0.404, so the step is 0.5. Ticks at 0 and 2.5 would lie
  // outside the data and are left out.
  EXPECT_EQ(ticks.values, (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
  EXPECT_EQ(ticksWithin(0, 1, 2).values, (std::vector<double>{0, 0.5, 1}));
  EXPECT_NEAR(ticksWithin(3, 3, 4).low, 2.6, 1e-12) << "one value is still widened";
}

TEST(PlotAxisTest, TicksReachTheAxisEnds) {
  struct Case {
    const char* corner;
    double low, high;
    int intervals;
    double axisLow, axisHigh;
    std::vector<double> ends;  ///< the first tick and the last
    std::size_t count;
  };
  // An end moves outwards to a near tick but never inwards, which would cut off data. So 19.998
  // becomes 20 at a step of 2, while 20.003 stays and its last tick is 20. That case also has only
  // 5 ticks: 20.003 / 10 is just over 2, which pushes the step up to 5.
  const Case cases[] = {
      {"a grid a hair short of 20 ends on its tick", 0.01, 19.998, 10, 0, 20, {0, 20}, 11},
      {"a grid just past a tick keeps it", 0.0, 20.003, 10, 0, 20.003, {0, 20}, 5},
      {"an end far from a tick stays the data's", 0.01, 2.03, 5, 0, 2.03, {0, 2}, 5},
      {"both ends far from ticks", 0.37, 1.63, 5, 0.37, 1.63, {0.5, 1.5}, 3},
      {"the dialogue's spectrum, 0.00198 to 0.99", 0.00198, 0.99, 10, 0, 1, {0, 1}, 11},
      {"ends just past ticks stay the data's", 4.996, 7.004, 4, 4.996, 7.004, {5, 7}, 3},
      {"reversed bounds", 19.998, 0.01, 10, 0, 20, {0, 20}, 11},
  };
  for (const Case& c : cases) {
    const AxisTicks ticks = ticksReachingEnds(c.low, c.high, c.intervals);
    EXPECT_NEAR(ticks.low, c.axisLow, 1e-12) << c.corner;
    EXPECT_NEAR(ticks.high, c.axisHigh, 1e-12) << c.corner;
    ASSERT_EQ(ticks.values.size(), c.count) << c.corner;
    EXPECT_NEAR(ticks.values.front(), c.ends.front(), 1e-12) << c.corner;
    EXPECT_NEAR(ticks.values.back(), c.ends.back(), 1e-12) << c.corner;
    for (double value : ticks.values) {
      EXPECT_GE(value, ticks.low - 1e-12) << c.corner << ": a tick before the axis";
      EXPECT_LE(value, ticks.high + 1e-12) << c.corner << ": a tick past the axis";
    }
  }
}

TEST(PlotAxisTest, AxesNameTheValuesUnit) {
  struct Case {
    std::string title, expected;
  };
  // A unit that is itself an expression gets brackets before it is squared, as e-/s² would square
  // the seconds alone; mag needs none. With no unit stated the power's title says so in words, and
  // the other titles drop the brackets.
  const Case cases[] = {
      {powerTitle(""), "power (value's unit squared)"},
      {powerTitle("mag"), "power (mag\u00b2)"},
      {powerTitle("e-/s"), "power ((e-/s)\u00b2)"},
      {phaseValueTitle(false, false, ""), "value"},
      {phaseValueTitle(false, false, "e-/s"), "value (e-/s)"},
      {phaseValueTitle(false, true, "e-/s"), "value (growing downwards, e-/s)"},
      {phaseValueTitle(true, true, "mag"), "magnitude (brighter upwards, mag)"},
      {foldValueTitle(false, "ppt"), "value less the other terms (ppt)"},
      {foldValueTitle(true, ""), "magnitude less the other terms"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.title, c.expected);
}

// The fold's and the amplitudes' unit: made relative first, then magnitudes,
// then the unit the file or --unit states, else unsaid.
TEST(PlotAxisTest, AmplitudeUnitsInTheirOrder) {
  struct Case {
    const char* what;
    std::string relative, stated;
    bool magnitudes;
    std::string name, valuesUnit;
    double scale;
  };
  // The scale is the factor from valuesUnit to name: values in mag shown in mmag need 1000, so
  // 0.002 mag is 2 mmag. Values already made relative in mmag keep a scale of 1, or they would be
  // multiplied twice.
  const Case cases[] = {
      {"as read, unit unknown", "", "", false, "the values' unit", "", 1},
      {"as read, the file's TUNIT", "", "e-/s", false, "e-/s", "e-/s", 1},
      {"magnitudes shown in mmag", "", "mag", true, "mmag", "mag", 1000},
      {"made relative, the file's unit no more", "ppt", "e-/s", false, "ppt", "ppt", 1},
      {"made relative in mmag", "mmag", "", false, "mmag", "mmag", 1},
  };
  for (const Case& c : cases) {
    science::DataSeries series;
    series.unit = c.relative;
    const AmplitudeUnit unit = amplitudeUnit(series, c.magnitudes, c.stated);
    EXPECT_EQ(unit.name, c.name) << c.what;
    EXPECT_EQ(unit.valuesUnit, c.valuesUnit) << c.what;
    EXPECT_EQ(unit.scale, c.scale) << c.what;
  }
}

TEST(PlotAxisTest, TickAndLabelTexts) {
  struct Case {
    double value, step;
    const char* text;
  };
  // The step decides the decimals, so 1e-17, the kind of remainder that tick arithmetic leaves at
  // zero, reads "0.0" beside ticks 0.1 apart. Negative zero loses its sign, and very small or
  // large values turn to exponents.
  const Case cases[] = {
      {0.4, 0.2, "0.4"}, {0.75, 0.25, "0.75"}, {1500, 500, "1500"}, {-0.0, 1, "0"},
      {1e-17, 0.1, "0.0"}, {3e-5, 1e-5, "3e-05"}, {0.3, 0.1, "0.3"}, {2e6, 1e6, "2e+06"},
  };
  for (const Case& c : cases) EXPECT_EQ(tickText(c.value, c.step), c.text) << c.value << " by " << c.step;
  // The second argument counts significant digits, not decimals: 11.2108 to 4 is 11.21. Trailing
  // zeros are not filled in, so 0.5 to 3 stays 0.5.
  EXPECT_EQ(shortNumber(11.2108, 4), "11.21");
  EXPECT_EQ(shortNumber(0.5, 3), "0.5");
}

}  // namespace
}  // namespace dft::kit
