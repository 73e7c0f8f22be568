// The observations a file gave, in any layout, made into the series the
// analysis takes: the checks every layout shares and the epoch.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dftkit/science/data_series.h"

namespace dft::kit {

/// Columns of equal length as read, times on the file's own scale; `errors`
/// empty when the file gave none.
struct ObservationColumns {
  std::vector<double> times;
  std::vector<double> values;
  std::vector<double> errors;
  std::vector<std::string> setLabels{};  ///< each observation's set; empty: one set
};

/// Moves `columns` into a series with its times counted from `epoch`, or,
/// without one, from the middle of their span. Throws InputError naming
/// `name`: fewer observations than `observations` asked for, fewer than 4
/// ("D.DAT holds 3 observations; a fit needs at least 4"), or no span
/// ("D.DAT: the times span 0 days; a frequency needs a span"), a time, value
/// or error that is not a finite number, or an error not above 0 ("the
/// series: observation 3 has an error of -0.1; errors must be positive"). Times
/// 2459000.5 to 2459010.5 give epoch 2459005.5 and times -5 to 5. Set labels
/// make the series' sets (science::setsFromLabels).
science::DataSeries seriesFromColumns(ObservationColumns columns, std::string_view name,
                                      std::optional<std::size_t> observations, std::optional<double> epoch);

}  // namespace dft::kit
