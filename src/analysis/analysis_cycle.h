// The analysis of one dialogue cycle, apart from its questions: the scan, the
// sweep, the peak search and the error estimate, in that order, through the
// dialogue's units. The dialogue runs it with its 12-character name fields;
// dftkit sweep runs it with the names the user gave in full.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/series.h"
#include "analysis/sweep_progress.h"

namespace dft {

/// Writes the spectrum file of `frequencyCount` trial frequencies for the
/// first `observationCount` observations of the data file and returns the
/// period and its error, rounded. Names go to openUnit as given (up to 81
/// characters; blanks trimmed, a blank name takes the next argument). Every
/// failure ends the run through its report, as in the dialogue.
PeriodEstimate analyseSeries(RunMemory& memory, std::string_view dataFileName, std::int32_t observationCount,
                             std::string_view spectrumFileName, std::int32_t frequencyCount,
                             ProgressPlace progressPlace = DIALOGUE_PROGRESS_PLACE);

}  // namespace dft
