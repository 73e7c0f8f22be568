// What a table says of the file its series came from: the layout, the
// columns, the errors and the rows dropped.
#pragma once

#include <string>

#include "dftkit/io/series_input.h"

namespace dft::kit {

/// The layout in words: "data records", "text table", "FITS table LIGHTCURVE (HDU 2)".
std::string layoutText(const SeriesReport& input);

/// The weights in words: "equal" without errors, else "1 / mag_err^2".
std::string weightsText(const SeriesReport& input);

/// One line for the table's heading, empty for the dialogue's records read
/// whole (nothing to say beyond the count): "input: text table; time bjd,
/// value mag, errors mag_err (taken by default; --no-weights to ignore); 2
/// rows dropped (a NaN or an empty field)".
std::string inputLine(const SeriesReport& input);

}  // namespace dft::kit
