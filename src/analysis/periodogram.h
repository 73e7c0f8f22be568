// The periodogram sweep: Fourier power and spectral window at evenly spaced
// trial frequencies, one spectrum record each, in the order of the frequencies.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/series.h"
#include "analysis/sweep_progress.h"

namespace dft {

/// Writes one record per trial frequency f = lowest + i * step, i = 0..NF-1,
/// with step = (highest - lowest) / NF, and returns the step. NF = 0 ends the
/// run with "divide by 0" ("invalid" when highest equals lowest); NF < 0
/// writes nothing; an angle of 2^31 radians or more ends it with cos's TLOSS
/// error after the records of the lower frequencies. The frequencies from the
/// third on may be computed on worker threads (sweep_plan.h); the records,
/// the unit operations and the run's ending are those of one pass per
/// frequency, to the byte. A long sweep shows its progress at `place` when
/// that is a terminal, no name is blank and the spectrum goes to a regular file.
float sweepSpectrum(RunMemory& memory, std::string_view dataFileName, std::string_view spectrumFileName, std::int32_t observationCount,
                    std::int32_t frequencyCount, const SeriesSummary& summary,
                    ProgressPlace place = DIALOGUE_PROGRESS_PLACE);

}  // namespace dft
