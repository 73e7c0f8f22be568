// Where an axis puts its ticks and what their labels say.
#pragma once

#include <string>
#include <vector>

namespace dft::kit {

/// An axis range widened to whole tick steps, with the ticks inside it.
struct AxisTicks {
  double low = 0;
  double high = 1;
  double step = 1;
  std::vector<double> values;  ///< low, low + step, ..., high
};

/// Ticks at multiples of 1, 2 or 5 times a power of ten, about `intervals`
/// of them, on a range that covers [low, high]: (0.01, 0.99, 5) gives 0 to 1
/// by 0.2. A range of one value is widened around it.
AxisTicks niceTicks(double low, double high, int intervals);

/// The ticks of niceTicks that lie inside [low, high], on the range [low, high]
/// itself: (0.01, 2.03, 5) gives 0.01 to 2.03 with ticks 0.5, 1, 1.5, 2.
AxisTicks ticksWithin(double low, double high, int intervals);

/// The ticks of niceTicks on an axis that ends at a tick wherever the data's
/// end lies within a quarter step of one, and at the data's end elsewhere, so
/// that a grid ending a hair short of a round number still has its tick there:
/// (0.01, 19.998, 10) gives 0 to 20 by 2; (0.01, 2.03, 5) gives 0 to 2.03
/// with ticks 0, 0.5, 1, 1.5, 2.
AxisTicks ticksReachingEnds(double low, double high, int intervals);

/// A tick label with as many decimals as the step needs: (0.4, 0.2) -> "0.4",
/// (0.75, 0.25) -> "0.75",
/// (1500, 500) -> "1500", (-0, 1) -> "0"; very small or large steps in
/// exponent form: (3e-5, 1e-5) -> "3e-05".
std::string tickText(double value, double step);

}  // namespace dft::kit
