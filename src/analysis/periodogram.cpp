#include "analysis/periodogram.h"

#include "analysis/extended_arith.h"
#include "recordio/field_formatter.h"
#include "recordio/unit_reader.h"

namespace dft {
SpectrumLine spectrumLine(float frequency, const FourierSums& sums, std::int32_t observationCount) {
  SpectrumLine line;
  line.frequency = frequency;
  // 5-6. Means of the sums squared and added in extended precision; only the totals are stored.
  Extended b = divide(sums.devCos, observationCount);
  Extended a = divide(sums.devSin, observationCount);
  line.power = store(checked(b * b) + checked(a * a));
  Extended c = divide(sums.cos, observationCount);
  Extended s = divide(sums.sin, observationCount);
  line.window = store(checked(c * c) + checked(s * s));
  // 7.
  line.period = store(divide(1.0L, frequency));
  return line;
}

float sweepSpectrum(RunMemory& memory, std::string_view dataFileName, std::string_view spectrumFileName, std::int32_t observationCount,
                    std::int32_t frequencyCount, const SeriesSummary& summary) {
  const FreeTarget sampleTargets[] = {FreeTarget::real(memory.sweepSample.time), FreeTarget::real(memory.sweepSample.value)};

  // 1. Both files are open before any arithmetic.
  openUnit(DATA_UNIT, dataFileName);
  openUnit(SPECTRUM_UNIT, spectrumFileName);

  // 2. The step: extended difference over the integer NF, stored.
  Extended range = static_cast<Extended>(summary.highestFrequency) - summary.lowestFrequency;
  float frequencyStep = store(divide(range, frequencyCount));

  // 3. One complete pass over the data per trial frequency; the bound is fixed first.
  const std::int32_t lastIndex = frequencyCount - 1;
  const UnitReader data(DATA_UNIT);
  for (std::int32_t i = 0; i <= lastIndex; ++i) {
    // 3.1-3.2. Fresh sums; f computed afresh from i, so rounding never accumulates.
    FourierSums sums;
    float frequency = store(static_cast<Extended>(i) * frequencyStep + summary.lowestFrequency);
    // 3.3-3.4.
    for (std::int32_t j = 1; j <= observationCount; ++j) {
      data.read(sampleTargets);
      accumulateObservation(sums, frequency, memory.sweepSample.time, memory.sweepSample.value, summary.meanValue);
    }
    rewindUnit(DATA_UNIT);
    // 3.5-3.8.
    SpectrumLine line = spectrumLine(frequency, sums, observationCount);
    writeUnitRecord(SPECTRUM_UNIT, freeRecord({line.frequency, line.period, line.power, line.window}).front());
  }

  // 4.
  closeUnit(DATA_UNIT);
  closeUnit(SPECTRUM_UNIT);
  return frequencyStep;
}

}  // namespace dft
