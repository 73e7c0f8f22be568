// The phase file: every observation's phase with respect to the period found,
// beside its value, for plotting the folded series.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/series.h"

namespace dft {

/// Writes one record (phase, value) per observation of the data file into
/// the file `phaseFileName`, opened after the data file. With period 1.25 and
/// first time 100.0, time 103.25 gives phase 0.6 and time 97.0 gives -0.4.
/// A period of zero ends the run with "invalid" before any record.
void foldByPeriod(RunMemory& memory, std::string_view dataFileName, std::int32_t observationCount, float period,
                  std::string_view phaseFileName);

/// The phase of one observation: (t - reference) / period less its whole
/// cycles, truncated toward zero, stored as a 32-bit float. A quotient of
/// 2^63 periods or more in magnitude ends the run with "invalid".
float phaseOf(float time, float referenceTime, float period);

}  // namespace dft
