#include "analysis/series_scan.h"

#include "analysis/extended_arith.h"
#include "recordio/text_unit.h"

namespace dft {

SeriesSummary scanSeries(RunMemory& memory, std::string_view dataFileName, std::int32_t observationCount) {
  const FreeTarget sampleTargets[] = {FreeTarget::real(memory.scanSample.time), FreeTarget::real(memory.scanSample.value)};
  SeriesSummary summary;

  // 1-3. The first sample gives the first time; the pass then starts again.
  openUnit(DATA_UNIT, dataFileName);
  readUnit(DATA_UNIT, sampleTargets);
  memory.firstTime = memory.scanSample.time;
  rewindUnit(DATA_UNIT);

  // 4-5. The running sum is stored as a 32-bit float after every addition.
  float sum = 0;
  for (std::int32_t j = 1; j <= observationCount; ++j) {
    readUnit(DATA_UNIT, sampleTargets);
    sum = store(static_cast<Extended>(sum) + memory.scanSample.value);
    memory.lastTime = memory.scanSample.time;
  }

  // 6. The mean is final before the frequencies are formed.
  summary.meanValue = store(divide(sum, observationCount));

  // 7. The span stays extended; it is never rounded to 32 bits.
  Extended timeSpan = static_cast<Extended>(memory.lastTime) - memory.firstTime;

  // 8-9. From the inverse span up to half the mean sampling rate.
  summary.lowestFrequency = store(divide(1.0L, timeSpan));
  summary.highestFrequency = store(divide(observationCount, checked(timeSpan * 2.0L)));

  // 10.
  closeUnit(DATA_UNIT);
  return summary;
}

}  // namespace dft
