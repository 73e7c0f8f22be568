// The periodogram sweep: Fourier power and spectral window at evenly spaced
// trial frequencies, one spectrum record each, one pass over the data each.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/series.h"

namespace dft {

/// 6.283185 as a 32-bit float, exactly 6.28318500518798828125: one unit in
/// the last place below the float nearest 2 pi, and the factor the angle uses.
inline constexpr float ANGLE_FACTOR = 6.28318500518798828125f;

/// Writes one record per trial frequency f = lowest + i * step, i = 0..NF-1,
/// with step = (highest - lowest) / NF, and returns the step. NF = 0 ends the
/// run with "divide by 0" ("invalid" when highest equals lowest); an angle of
/// 2^31 radians or more with cos's TLOSS error.
float sweepSpectrum(std::string_view dataFileName, std::string_view spectrumFileName, std::int32_t observationCount,
                    std::int32_t frequencyCount, const SeriesSummary& summary);

/// The four sums of one trial frequency, each stored as a 32-bit float after
/// every observation.
struct FourierSums {
  float devCos = 0;
  float devSin = 0;
  float cos = 0;
  float sin = 0;
};

/// Adds one observation (time, value) to the sums at frequency f, exactly in
/// the order and precision of the sweep.
void accumulateObservation(FourierSums& sums, float frequency, float time, float value, float meanValue);

/// The record of one trial frequency from its finished sums over N observations.
SpectrumLine spectrumLine(float frequency, const FourierSums& sums, std::int32_t observationCount);

}  // namespace dft
