// The periodogram sweep: Fourier power and spectral window at evenly spaced
// trial frequencies, one spectrum record each, one pass over the data each.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/fourier_sums.h"
#include "analysis/series.h"

namespace dft {

/// Writes one record per trial frequency f = lowest + i * step, i = 0..NF-1,
/// with step = (highest - lowest) / NF, and returns the step. NF = 0 ends the
/// run with "divide by 0" ("invalid" when highest equals lowest); an angle of
/// 2^31 radians or more with cos's TLOSS error.
float sweepSpectrum(RunMemory& memory, std::string_view dataFileName, std::string_view spectrumFileName, std::int32_t observationCount,
                    std::int32_t frequencyCount, const SeriesSummary& summary);

/// The record of one trial frequency from its finished sums over N observations.
SpectrumLine spectrumLine(float frequency, const FourierSums& sums, std::int32_t observationCount);

}  // namespace dft
