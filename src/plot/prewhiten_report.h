// What prewhiten writes: the table of the frequencies (aligned or CSV) and
// the residuals file.
#pragma once

#include <string>
#include <string_view>

#include "plot/command_line.h"
#include "plot/data_series.h"
#include "plot/prewhitening.h"

namespace dft::plot {

/// The table: a heading with the series and the search, one line per
/// frequency (f1 first) with frequency, period, amplitude and phase, each
/// with its analytic and least-squares errors, S/N, FAP and mark, then why
/// the loop stopped. CSV: a header line and one line per frequency.
std::string prewhitenTable(std::string_view name, const DataSeries& series, const Prewhitening& result,
                           const PrewhitenSettings& settings, TableFormat format);

/// The residuals in the data file's layout: one record "time residual" per
/// observation with the file's record end, each value in the shortest text
/// that reads back to the same 32-bit float: "            10.5       -0.015625\r\n".
std::string residualsText(const DataSeries& series, const Prewhitening& result);

}  // namespace dft::plot
