// A series of observations as the frequency analysis takes it: time in days
// and value, in double precision.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dft::science {

/// The observations in double precision, the times counted from an epoch so
/// that no trigonometry sees a time of millions of days.
struct DataSeries {
  double epoch = 0;                 ///< days, on the file's own scale (a BJD, say)
  std::vector<double> storedTimes;  ///< as the file holds them: epoch + times, unrounded
  std::vector<double> times;        ///< days since `epoch`
  std::vector<double> values;
  std::vector<double> errors;  ///< one sigma per observation; empty: every weight equal
  std::string recordEnd = "\r\n";  ///< the file's own: CR LF, or LF when it has no CR
  /// The set (a site, a night, a sector) of each observation, 0, 1, ...:
  /// each has a zero point of its own in the fit. Empty: one set.
  std::vector<std::size_t> sets;
  std::vector<std::string> setNames;  ///< one per set, as the input named it; empty with one set
  std::string unit;  ///< the values' unit once made relative ("ppt", "ppm", "mmag"); empty: the file's own
  /// How many sets: setNames.size(), or 1 without sets. {sets {0, 1, 1}, names {"a", "b"}} gives 2.
  std::size_t setCount() const { return sets.empty() ? 1 : setNames.size(); }
  double span() const;             ///< last time less first, in days
  /// 1 / sigma^2 per observation, empty when there are no errors: errors
  /// {0.5, 2} give {4, 0.25}. The errors must be positive and finite.
  std::vector<double> weights() const;
};

/// The fewest observations prewhiten takes; a fit of K terms needs more than
/// its 1 + 3 K parameters besides.
inline constexpr std::size_t FEWEST_OBSERVATIONS = 4;

}  // namespace dft::science
