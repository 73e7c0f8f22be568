// The per-frequency formulas of the sweep: the trial grid, a trial frequency
// from its index, and the spectrum record from a frequency's finished sums.
// The one-pass sweep, the blocks and the pipeline all build on these.
#pragma once

#include <cstdint>

#include "analysis/extended_arith.h"
#include "analysis/fourier_sums.h"
#include "analysis/series.h"

namespace dft {

/// The trial frequencies of a sweep: f(i) = i * step + lowest.
struct TrialGrid {
  float lowest = 0;
  float step = 0;
};

/// The grid of a sweep over NF frequencies: the extended difference of the
/// summary's range divided by the integer NF, stored. Ends the run at NF = 0:
/// trialGrid({0, 0.1f, 0.6f}, 5).step == 0.1f.
TrialGrid trialGrid(const SeriesSummary& summary, std::int32_t frequencyCount);
/// The same with the fault met by `Faults` (instantiated for both policies).
template <typename Faults>
TrialGrid trialGridWith(const SeriesSummary& summary, std::int32_t frequencyCount);

/// Trial frequency i, computed afresh from i in extended precision and stored,
/// so rounding never accumulates along the grid; i = 0 gives lowest exactly.
template <typename Faults = EndRunAtFault>
[[gnu::always_inline]] inline float trialFrequency(const TrialGrid& grid, std::int32_t index) {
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
