#include "analysis/peak_search.h"

#include "analysis/extended_arith.h"
#include "analysis/fault_policy.h"
#include "recordio/text_unit.h"
#include "recordio/unit_reader.h"

namespace dft {
namespace {

// One spectrum record read back from its text, so the powers compared carry
// the seven digits the file holds, not the values the sweep computed. The
// common records are read straight from the unit's block (readRecordInline,
// each value converted as readFreeForm would), the rest by readFreeForm.
void readSpectrumRecord(const UnitReader& spectrum, SpectrumLine& currentRecord) {
  const FreeTarget targets[] = {FreeTarget::real(currentRecord.frequency), FreeTarget::real(currentRecord.period),
                                FreeTarget::real(currentRecord.power), FreeTarget::real(currentRecord.window)};
  spectrum.read(targets);
}

}  // namespace

float findStrongestPeriod(RunMemory& memory, std::string_view spectrumFileName, std::int32_t frequencyCount) {
  SpectrumLine& currentRecord = memory.peakRecord;
  // The first record is read whatever the count, even one below 1.
  openUnit(SPECTRUM_UNIT, spectrumFileName);
  const UnitReader spectrum(SPECTRUM_UNIT);
  readSpectrumRecord(spectrum, currentRecord);
  float strongestPower = currentRecord.power;
  float periodFound = currentRecord.period;
  // Then the records up to the count. Only a strictly greater power
  // replaces, so the first of equal maxima wins. The counter runs below the
  // count, so a count of 2^31 - 1 cannot overflow it.
  for (std::int32_t recordsRead = 1; recordsRead < frequencyCount; ++recordsRead) {
    readSpectrumRecord(spectrum, currentRecord);
    if (currentRecord.power > strongestPower) {
      strongestPower = currentRecord.power;
      periodFound = currentRecord.period;
    }
  }
  closeUnit(SPECTRUM_UNIT);
  return periodFound;
}

template <typename Faults>
PeriodEstimate estimatePeriodErrorWith(float periodFound, float frequencyStep) {
  const Extended period = periodFound;
  // The raw error P^2 x step stays extended for the logarithm; its stored
  // 32-bit value is what gets rounded below.
  Extended rawError = checked<Faults>(checked<Faults>(period * period) * frequencyStep);
  float rawError32 = store<Faults>(rawError);
  // The decimals to keep follow from the size of the unrounded error, so the
  // error keeps one or two significant digits. The raw error lies between
  // 2^-447 (the least float cubed) and the largest float (a larger one has
  // failed its store), so the logarithm lies between -135 and 39 and 1 minus
  // its nearest integer cannot overflow.
  Extended magnitude = log10Extended<Faults>(rawError);
  std::int32_t keptDecimals = 1 - roundHalfAway<Faults>(magnitude);
  Extended roundingScale = powerOfTen(keptDecimals);
  // The period is rounded to the same decimal place as its error.
  PeriodEstimate estimate;
  estimate.bestPeriod = store<Faults>(divide<Faults>(roundHalfAway<Faults>(checked<Faults>(period * roundingScale)), roundingScale));
  // The error, from its stored value, is never reported below the floor.
  Extended roundedError = divide<Faults>(roundHalfAway<Faults>(checked<Faults>(rawError32 * roundingScale)), roundingScale);
  estimate.periodError = roundedError < static_cast<Extended>(ERROR_FLOOR) ? ERROR_FLOOR : store<Faults>(roundedError);
  return estimate;
}
template PeriodEstimate estimatePeriodErrorWith<EndRunAtFault>(float, float);
template PeriodEstimate estimatePeriodErrorWith<HoldFault>(float, float);

PeriodEstimate estimatePeriodError(float periodFound, float frequencyStep) {
  return estimatePeriodErrorWith<EndRunAtFault>(periodFound, frequencyStep);
}

}  // namespace dft
