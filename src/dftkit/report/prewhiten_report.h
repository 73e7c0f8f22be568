// What prewhiten writes: the table of the frequencies (aligned or CSV) and
// the residuals file.
#pragma once

#include <string>
#include <string_view>

#include "dftkit/science/data_series.h"
#include "dftkit/science/prewhitening.h"

namespace dft::kit {

/// How prewhiten writes its table: aligned columns, or comma-separated values.
enum class TableFormat { Text, Csv };

/// The table: a heading with the series and the search, one line per
/// frequency (f1 first) with frequency, period, amplitude and phase, each
/// with its analytic and least-squares errors, S/N, FAP and mark, then why
/// the loop stopped. CSV: a header line and one line per frequency.
std::string prewhitenTable(std::string_view name, const science::DataSeries& series, const science::Prewhitening& result,
                           const science::PrewhitenSettings& settings, TableFormat format);

/// The residuals in the data file's layout: one record "time residual" per
/// observation, the time as the file holds it, with the file's record end,
/// each value in the shortest text that reads back to the same double,
/// right-aligned in 16 columns and never without a blank before it:
/// "            10.5       -0.015625\r\n", " 2459000.1234567 -0.012345678901234568\r\n".
std::string residualsText(const science::DataSeries& series, const science::Prewhitening& result);

}  // namespace dft::kit
