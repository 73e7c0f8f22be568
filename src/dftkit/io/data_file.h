// The data file of the dialogue read for the frequency analysis: time in days
// and value, by the same free-form rules, with the checks the analysis needs.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "dftkit/science/data_series.h"

namespace dft::kit {

/// Reads the first `observations` records (all when none) of the data file at
/// `path`. Throws InputError: a record the reader refuses, fewer records than
/// asked for, fewer than 4 observations, or times that span no time
/// ("D.DAT: the times span 0 days; a frequency needs a span").
science::DataSeries readDataSeries(const std::string& path, std::optional<std::size_t> observations, std::ostream& warnings);

/// The same from text already in memory, `name` naming it in messages.
science::DataSeries dataSeriesFromText(std::string text, std::string_view name, std::optional<std::size_t> observations,
                              std::ostream& warnings);

}  // namespace dft::kit
