#include "analysis/phase_folding.h"

#include "analysis/extended_arith.h"
#include "analysis/series.h"
#include "recordio/console.h"
#include "recordio/field_formatter.h"
#include "recordio/text_unit.h"

namespace dft {
namespace {

constexpr int FILE_NAME_LENGTH = 12;

}  // namespace

float phaseOf(float time, float referenceTime, float period) {
  // 2. The deviation, extended, and a copy rounded to 32 bits.
  Extended deviation = static_cast<Extended>(time) - referenceTime;
  float deviation32 = store(deviation);
  // 3. The cycles from the unrounded deviation.
  Extended cycles = divide(deviation, period);
  // 4. The whole cycles from the rounded deviation. They are kept in 64 bits,
  //    so the phase stays a fraction even beyond 2^31 periods.
  std::int64_t wholeCycles = truncateToInt64(divide(deviation32, period));
  // 5. The 64-bit count enters the extended subtraction exactly.
  return store(cycles - static_cast<Extended>(wholeCycles));
}

void foldByPeriod(RunMemory& memory, std::string_view dataFileName, std::int32_t observationCount, float period,
                  std::string& phaseFileName) {
  const FreeTarget sampleTargets[] = {FreeTarget::real(memory.foldSample.time), FreeTarget::real(memory.foldSample.value)};

  // 1-2.
  writeText("NOM DE L'ARXIU DE SORTIDA (amb extensio)?");
  phaseFileName = readText(FILE_NAME_LENGTH);

  // 3-5. The first observation is the zero of every phase.
  openUnit(DATA_UNIT, dataFileName);
  openUnit(PHASE_UNIT, phaseFileName);
  readUnit(DATA_UNIT, sampleTargets);
  const float referenceTime = memory.foldSample.time;
  rewindUnit(DATA_UNIT);

  // 6-7.
  const std::int32_t count = observationCount;
  const float foldingPeriod = period;
  for (std::int32_t j = 1; j <= count; ++j) {
    readUnit(DATA_UNIT, sampleTargets);
    float phase = phaseOf(memory.foldSample.time, referenceTime, foldingPeriod);
    writeUnitRecord(PHASE_UNIT, freeRecord({phase, memory.foldSample.value}).front());
  }

  // 8.
  closeUnit(DATA_UNIT);
  closeUnit(PHASE_UNIT);
}

}  // namespace dft
