// The data file of the dialogue read for prewhitening: time in days and value,
// by the same free-form rules, with the checks the analysis needs.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace dft::plot {

/// The observations as read (32-bit values, as the dialogue stores them) and
/// in double precision for the analysis.
struct DataSeries {
  std::vector<float> storedTimes;
  std::vector<double> times;
  std::vector<double> values;
  std::string recordEnd = "\r\n";  ///< the file's own: CR LF, or LF when it has no CR
  double span() const;             ///< last time less first, in days
};

/// The fewest observations prewhiten takes; a fit of K terms needs more than
/// its 1 + 3 K parameters besides.
inline constexpr std::size_t FEWEST_OBSERVATIONS = 4;

/// Reads the first `observations` records (all when none) of the data file at
/// `path`. Throws InputError: a record the reader refuses, fewer records than
/// asked for, fewer than 4 observations, or times that span no time
/// ("D.DAT: the times span 0 days; a frequency needs a span").
DataSeries readDataSeries(const std::string& path, std::optional<std::size_t> observations, std::ostream& warnings);

/// The same from text already in memory, `name` naming it in messages.
DataSeries dataSeriesFromText(std::string text, std::string_view name, std::optional<std::size_t> observations,
                              std::ostream& warnings);

}  // namespace dft::plot
