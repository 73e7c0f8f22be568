// The first pass over a data file: mean value and range of trial frequencies.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/series.h"

namespace dft {

/// Reads the first sample's time, rewinds, then sums the values of samples 1
/// to N. Samples (0,1) (1,2) (2,3) (3,4) with N = 4 give mean 2.5, lowest
/// 1/3 and highest 2/3. N = 0 ends the run with "invalid", a zero span with
/// "divide by 0"; a short file with the end-of-file report.
SeriesSummary scanSeries(RunMemory& memory, std::string_view dataFileName, std::int32_t observationCount);

}  // namespace dft
