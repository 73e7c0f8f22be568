// The strongest period of the spectrum file, its error from the frequency
// step, and both rounded to the decimals the error justifies.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/series.h"

namespace dft {

/// 0.001 as a 32-bit float: the least error ever reported.
inline constexpr float ERROR_FLOOR = 0.001f;

/// Reads records 1 to max(NF, 1) of the spectrum file back and returns the
/// period of the first record with the greatest power (equal powers do not
/// replace). A file with fewer records ends the run at its end.
float findStrongestPeriod(RunMemory& memory, std::string_view spectrumFileName, std::int32_t frequencyCount);

/// E = P^2 x step, K = 1 - nearest(log10 E), both values rounded to K
/// decimals and the error floored at ERROR_FLOOR: P = 12.3456, step 0.000123
/// give 12.346 and 0.019. E = 0 ends the run with log10's SING error, E < 0
/// with its DOMAIN error.
PeriodEstimate estimatePeriodError(float periodFound, float frequencyStep);
/// The same with every fault met by `Faults` (instantiated for both policies).
template <typename Faults>
PeriodEstimate estimatePeriodErrorWith(float periodFound, float frequencyStep);

}  // namespace dft
