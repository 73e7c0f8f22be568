#include "dftkit/draw/axis_ticks.h"

#include "dftkit/io/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace dft::kit {
namespace {

// The step among 1, 2 and 5 times a power of ten closest above the raw step.
double niceStep(double rawStep) {
  const double power = std::pow(10.0, std::floor(std::log10(rawStep)));
  const double mantissa = rawStep / power;
  if (mantissa <= 1.0 + 1e-9) return power;
  if (mantissa <= 2.0 + 1e-9) return 2 * power;
  if (mantissa <= 5.0 + 1e-9) return 5 * power;
  return 10 * power;
}

}  // namespace

AxisTicks niceTicks(double low, double high, int intervals) {
  if (low > high) std::swap(low, high);
  if (!(high > low)) {
    // A single value: a range of a tenth of it on either side, or +-1 around zero.
    const double half = low != 0 ? std::abs(low) * 0.1 : 1.0;
    low -= half;
    high += half;
  }
  AxisTicks ticks;
  ticks.step = niceStep((high - low) / std::max(intervals, 1));
  // Ticks as whole multiples of the step, so that 0.1 * 3 prints as 0.3.
  const double first = std::floor(low / ticks.step + 1e-9);
  const double last = std::ceil(high / ticks.step - 1e-9);
  ticks.low = first * ticks.step;
  ticks.high = last * ticks.step;
  for (double k = first; k <= last + 0.5; k += 1) ticks.values.push_back(k * ticks.step);
  return ticks;
}

AxisTicks ticksWithin(double low, double high, int intervals) {
  AxisTicks ticks = niceTicks(low, high, intervals);
  if (low > high) std::swap(low, high);
  if (!(high > low)) return ticks;
  const double slack = ticks.step * 1e-9;
  std::erase_if(ticks.values, [&](double value) { return value < low - slack || value > high + slack; });
  ticks.low = low;
  ticks.high = high;
  return ticks;
}

AxisTicks ticksReachingEnds(double low, double high, int intervals) {
  AxisTicks ticks = ticksWithin(low, high, intervals);
  if (low > high) std::swap(low, high);
  if (!(high > low)) return ticks;
  // The share of a step an end may be short of a tick and still end on it.
  constexpr double END_REACH = 0.25;
  const double lowTick = std::ceil(low / ticks.step - END_REACH) * ticks.step;
  const double highTick = std::floor(high / ticks.step + END_REACH) * ticks.step;
  if (lowTick < low) {
    ticks.low = lowTick;
    ticks.values.insert(ticks.values.begin(), lowTick);
  }
  if (highTick > high) {
    ticks.high = highTick;
    ticks.values.push_back(highTick);
  }
  return ticks;
}

std::string tickText(double value, double step) {
  if (std::abs(value) < step * 1e-6) value = 0;  // no "-0" and no 1e-17 for zero
  const double magnitude = std::max(std::abs(value), step);
  if (step < 1e-4 || magnitude >= 1e6) {
    return printfText("%.3g", value);
  }
  // The fewest decimals that show every multiple of the step: 0.25 needs 2.
  int decimals = 0;
  while (decimals < 6) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::abs(scaled - std::round(scaled)) < 1e-6 * scaled) break;
    ++decimals;
  }
  return printfText("%.*f", decimals, value);
}

}  // namespace dft::kit
