#include "analysis/series_scan.h"

#include "analysis/extended_arith.h"
#include "analysis/fault_policy.h"
#include "recordio/text_unit.h"

namespace dft {

template <typename Faults>
SeriesSummary summarizeScan(float sum, std::int32_t observationCount, float firstTime, float lastTime) {
  SeriesSummary summary;
  // The mean is stored before the frequencies are formed, so it is final
  // even when forming them ends the run (0/0 for a count of 0).
  summary.meanValue = store<Faults>(divide<Faults>(sum, observationCount));

  // The span stays extended; it is never rounded to 32 bits.
  Extended timeSpan = static_cast<Extended>(lastTime) - firstTime;

  // Trial frequencies run from the inverse span up to half the mean
  // sampling rate; a zero span is a division by zero.
  summary.lowestFrequency = store<Faults>(divide<Faults>(1.0L, timeSpan));
  summary.highestFrequency = store<Faults>(divide<Faults>(observationCount, checked<Faults>(timeSpan * 2.0L)));

  return summary;
}
template SeriesSummary summarizeScan<EndRunAtFault>(float, std::int32_t, float, float);
template SeriesSummary summarizeScan<HoldFault>(float, std::int32_t, float, float);

SeriesSummary scanSeries(RunMemory& memory, std::string_view dataFileName, std::int32_t observationCount) {
  const FreeTarget sampleTargets[] = {FreeTarget::real(memory.scanSample.time), FreeTarget::real(memory.scanSample.value)};

  // The first sample gives the first time; the pass over the values then
  // starts again from the first record.
  openUnit(DATA_UNIT, dataFileName);
  readUnit(DATA_UNIT, sampleTargets);
  memory.firstTime = memory.scanSample.time;
  rewindUnit(DATA_UNIT);

  // The running sum is stored as a 32-bit float after every addition, so
  // ten values of 0.1 add up to the float just above 1. A count below 1
  // makes no pass and leaves the last time of an earlier scan. The counter
  // runs below the count, so a count of 2^31 - 1 cannot overflow it.
  float sum = 0;
  for (std::int32_t summed = 0; summed < observationCount; ++summed) {
    readUnit(DATA_UNIT, sampleTargets);
    sum = store(static_cast<Extended>(sum) + memory.scanSample.value);
    memory.lastTime = memory.scanSample.time;
  }

  const SeriesSummary summary = summarizeScan<EndRunAtFault>(sum, observationCount, memory.firstTime, memory.lastTime);
  closeUnit(DATA_UNIT);
  return summary;
}

}  // namespace dft
