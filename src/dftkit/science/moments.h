// The few summaries of a series every part of the analysis takes the same
// way: the (weighted) mean and variance of values, and the extent of times.
#pragma once

#include <span>

namespace dft::science {

/// sum w x / sum w; the plain mean when `weights` is empty (every weight 1).
/// {1, 2, 6} gives 3; with weights {1, 1, 0}, 1.5. Nothing to average gives 0.
double weightedMean(std::span<const double> values, std::span<const double> weights = {});

/// sum w (x - m)^2 / sum w about the weighted mean m: the spread of the values
/// themselves, divided by the total weight (N without weights), never by N - 1.
/// {1, 2, 6} gives 14 / 3. Nothing to average gives 0.
double weightedVariance(std::span<const double> values, std::span<const double> weights = {});

/// The first and last of a set of times, in days.
struct TimeExtent {
  double first = 0;
  double last = 0;
  double length() const { return last - first; }        ///< the span T
  double middle() const { return (first + last) / 2; }  ///< where phases are counted from
};

/// The earliest and latest of `times`, in any order: {3, 1, 2} gives {1, 3},
/// length 2, middle 2. No times give {0, 0}.
TimeExtent timeExtent(std::span<const double> times);

}  // namespace dft::science
