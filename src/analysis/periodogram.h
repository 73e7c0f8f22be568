// The periodogram sweep: Fourier power and spectral window at evenly spaced
// trial frequencies, one spectrum record each, in the order of the frequencies.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/extended_arith.h"
#include "analysis/fourier_sums.h"
#include "analysis/series.h"

namespace dft {

/// Writes one record per trial frequency f = lowest + i * step, i = 0..NF-1,
/// with step = (highest - lowest) / NF, and returns the step. NF = 0 ends the
/// run with "divide by 0" ("invalid" when highest equals lowest); NF < 0
/// writes nothing; an angle of 2^31 radians or more ends it with cos's TLOSS
/// error after the records of the lower frequencies. The frequencies from the
/// third on may be computed on worker threads (sweep_plan.h); the records,
/// the unit operations and the run's ending are those of one pass per
/// frequency, to the byte.
float sweepSpectrum(RunMemory& memory, std::string_view dataFileName, std::string_view spectrumFileName, std::int32_t observationCount,
                    std::int32_t frequencyCount, const SeriesSummary& summary);

/// The trial frequencies of a sweep: f(i) = i * step + lowest.
struct FrequencyGrid {
  float lowest = 0;
  float step = 0;
};

/// The grid of a sweep over NF frequencies: the extended difference of the
/// summary's range divided by the integer NF, stored. Ends the run at NF = 0:
/// frequencyGrid({0, 0.1f, 0.6f}, 5).step == 0.1f.
inline FrequencyGrid frequencyGrid(const SeriesSummary& summary, std::int32_t frequencyCount) {
  Extended range = static_cast<Extended>(summary.highestFrequency) - summary.lowestFrequency;
  return {summary.lowestFrequency, store(divide(range, frequencyCount))};
}

/// Trial frequency i, computed afresh from i in extended precision and stored,
/// so rounding never accumulates along the grid; i = 0 gives lowest exactly.
template <typename Faults = EndRunAtFault>
[[gnu::always_inline]] inline float trialFrequency(const FrequencyGrid& grid, std::int32_t index) {
  return store<Faults>(static_cast<Extended>(index) * grid.step + grid.lowest);
}

/// The record of one trial frequency from its finished sums over N
/// observations: power and window are the squared means of the sums added in
/// extended precision, each total stored; the period is 1 / f, stored. f = 0
/// is "divide by 0". spectrumLine(0.5f, {}, -3) has period 2, power and window 0.
template <typename Faults = EndRunAtFault>
[[gnu::always_inline]] inline SpectrumLine spectrumLine(float frequency, const FourierSums& sums, std::int32_t observationCount) {
  SpectrumLine line;
  line.frequency = frequency;
  Extended b = divide<Faults>(sums.devCos, observationCount);
  Extended a = divide<Faults>(sums.devSin, observationCount);
  line.power = store<Faults>(checked<Faults>(b * b) + checked<Faults>(a * a));
  Extended c = divide<Faults>(sums.cos, observationCount);
  Extended s = divide<Faults>(sums.sin, observationCount);
  line.window = store<Faults>(checked<Faults>(c * c) + checked<Faults>(s * s));
  line.period = store<Faults>(divide<Faults>(1.0L, frequency));
  return line;
}

}  // namespace dft
