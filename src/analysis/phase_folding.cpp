#include "analysis/phase_folding.h"

#include "analysis/extended_arith.h"
#include "analysis/fault_policy.h"
#include "recordio/field_formatter.h"
#include "recordio/text_unit.h"

namespace dft {

float phaseOf(float time, float referenceTime, float period) {
  // The deviation from the reference time stays extended; a copy is rounded
  // to 32 bits because the whole cycles are counted from the rounded value.
  Extended deviation = static_cast<Extended>(time) - referenceTime;
  float deviation32 = store(deviation);
  // The cycles elapsed, from the unrounded deviation.
  Extended cycles = divide(deviation, period);
  // The whole cycles, from the rounded deviation, truncated toward zero. They
  // are kept in 64 bits, so the phase stays a fraction even beyond 2^31
  // periods.
  std::int64_t wholeCycles = truncateToInt64(divide(deviation32, period));
  // The 64-bit count enters the extended subtraction exactly; only the phase
  // is stored.
  return store(cycles - static_cast<Extended>(wholeCycles));
}

void foldByPeriod(RunMemory& memory, std::string_view dataFileName, std::int32_t observationCount, float period,
                  std::string_view phaseFileName) {
  const FreeTarget sampleTargets[] = {FreeTarget::real(memory.foldSample.time), FreeTarget::real(memory.foldSample.value)};

  // The first observation's time is the zero of every phase; the pass then
  // starts again from the first record, so that observation is folded too.
  openUnit(DATA_UNIT, dataFileName);
  openUnit(PHASE_UNIT, phaseFileName);
  readUnit(DATA_UNIT, sampleTargets);
  const float referenceTime = memory.foldSample.time;
  rewindUnit(DATA_UNIT);

  // One record per observation, in file order; a count below 1 writes none.
  // The counter runs below the count, so a count of 2^31 - 1 cannot overflow it.
  for (std::int32_t folded = 0; folded < observationCount; ++folded) {
    readUnit(DATA_UNIT, sampleTargets);
    float phase = phaseOf(memory.foldSample.time, referenceTime, period);
    writeUnitRecord(PHASE_UNIT, freeRecord({phase, memory.foldSample.value}).front());
  }

  closeUnit(DATA_UNIT);
  closeUnit(PHASE_UNIT);
}

}  // namespace dft
