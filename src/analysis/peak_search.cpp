#include "analysis/peak_search.h"

#include "analysis/extended_arith.h"
#include "recordio/text_unit.h"

namespace dft {
namespace {

// The values compared are the texts of the file, read back.
void readSpectrumRecord(SpectrumLine& currentRecord) {
  const FreeTarget targets[] = {FreeTarget::real(currentRecord.frequency), FreeTarget::real(currentRecord.period),
                                FreeTarget::real(currentRecord.power), FreeTarget::real(currentRecord.window)};
  readUnit(SPECTRUM_UNIT, targets);
}

}  // namespace

float findStrongestPeriod(RunMemory& memory, std::string_view spectrumFileName, std::int32_t frequencyCount) {
  SpectrumLine& currentRecord = memory.peakRecord;
  // 1-2. Record 1 is read whatever NF is.
  openUnit(SPECTRUM_UNIT, spectrumFileName);
  readSpectrumRecord(currentRecord);
  float strongestPower = currentRecord.power;
  float periodFound = currentRecord.period;
  // 3. Only a strictly greater power replaces: the first of equal maxima wins.
  for (std::int32_t r = 2; r <= frequencyCount; ++r) {
    readSpectrumRecord(currentRecord);
    if (currentRecord.power > strongestPower) {
      strongestPower = currentRecord.power;
      periodFound = currentRecord.period;
    }
  }
  // 4.
  closeUnit(SPECTRUM_UNIT);
  return periodFound;
}

PeriodEstimate estimatePeriodError(float periodFound, float frequencyStep) {
  const Extended period = periodFound;
  // 1. The raw error, extended, and its stored 32-bit value.
  Extended rawError = checked(checked(period * period) * frequencyStep);
  float rawError32 = store(rawError);
  // 2-3. The decimals to keep follow from the size of the unrounded error.
  Extended magnitude = log10Extended(rawError);
  std::int32_t keptDecimals = 1 - roundHalfAway(magnitude);
  // 4. The rounding scale.
  Extended roundingScale = powerOfTen(keptDecimals);
  // 5. The period on the same decimal place as its error.
  PeriodEstimate estimate;
  estimate.bestPeriod = store(divide(roundHalfAway(checked(period * roundingScale)), roundingScale));
  // 6-7. The stored raw error, rounded, and never below the floor.
  Extended roundedError = divide(roundHalfAway(checked(rawError32 * roundingScale)), roundingScale);
  estimate.periodError = roundedError < static_cast<Extended>(ERROR_FLOOR) ? ERROR_FLOOR : store(roundedError);
  return estimate;
}

}  // namespace dft
