// The few summaries of a series every part of the analysis takes the same
// way: the (weighted) mean and variance of values, and the extent of times.
#pragma once

#include <span>

namespace dft::science {

/// A sum that keeps the low-order part each addition rounds away
/// (Neumaier's): 1e16, 1, -1e16 add up to 1, where a running sum gives 0.
class CompensatedSum {
 public:
  void add(double term);
  double value() const { return sum_ + carry_; }

 private:
  double sum_ = 0;
  double carry_ = 0;
};

/// sum w x / sum w; the plain mean when `weights` is empty (every weight 1).
/// {1, 2, 6} gives 3; with weights {1, 1, 0}, 1.5. Nothing to average gives 0.
/// Compensated sums of exact products, refined once by the mean of the
/// deviations from it: within an ulp or two of the exact mean for any count,
/// so that no error of it shows as a peak at the lowest frequencies.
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
