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

/// The summary from the scan's stored sum of N values and its first and last
/// times, each fault met by `Faults` (instantiated for both policies):
/// summarizeScan<EndRunAtFault>(10, 4, 0, 3) gives mean 2.5, lowest 1/3, highest 2/3.
template <typename Faults>
SeriesSummary summarizeScan(float sum, std::int32_t observationCount, float firstTime, float lastTime);

}  // namespace dft
