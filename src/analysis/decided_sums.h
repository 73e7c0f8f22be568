// One observation added to the sums of a run of frequencies, each sum exactly
// as accumulateObservation gives it, with the sine and cosine taken from the
// double-precision evaluation where its bound decides what the extended one
// would store (double_trig.h), and from the extended one everywhere else.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "analysis/double_trig.h"
#include "analysis/fourier_sums.h"
#include "analysis/frequency_record.h"
#include "analysis/series.h"

namespace dft {

/// How the pairs were computed.
struct TrigRoads {
  std::uint64_t pairs = 0;           ///< (observation, frequency) pairs added
  std::uint64_t exactPairs = 0;      ///< pairs the extended evaluation computed whole
  std::uint64_t exactSineSteps = 0;  ///< decided pairs whose sine-deviation step took the extended sine
};

/// Sets lane `lane` of `angles` to the extended angle theta: the cosine's
/// angle split exactly into two doubles (64 bits of significand fit in
/// 53 + 53), the sine's the angle rounded to float as the sweep stores it.
[[gnu::always_inline]] inline void setAngle(TrigAngles& angles, int lane, Extended theta) {
  const double high = static_cast<double>(theta);
  angles.cosineHigh[lane] = high;
  angles.cosineLow[lane] = static_cast<double>(theta - high);
  angles.sineAngle[lane] = static_cast<float>(theta);
}

namespace decided_detail {

// The angles of one observation at frequency[0 .. lanes), formed as
// accumulateObservation forms them. Unused lanes get the angle 0.
[[gnu::always_inline]] inline void formAngles(const float* frequency, int lanes, float time, TrigAngles& angles) {
  for (int i = 0; i < TRIG_LANES; ++i) setAngle(angles, i, i < lanes ? angleOf(frequency[i], time) : 0.0L);
}

// The steps d to h of accumulateObservation for a lane whose stored cosine
// and sine are decided. The sine-deviation step uses the extended sine
// unrounded; it lies in [sineLow, sineHigh], and the step (a product, a sum
// and a store, each rounding monotone) is monotone in it, so when both ends
// store the same float (same bits: the range keeps one sign, so zeros keep
// theirs) that float is the step's result. Otherwise the extended sine is
// computed for this step.
template <typename Faults>
[[gnu::always_inline]] inline void addDecided(FourierSums& sums, const DecidedTrig& decided, int lane, double sineAngle,
                                              Extended deviation, float deviation32, TrigRoads& roads) {
  const float cosine = decided.cosine[lane];
  sums.devCos = store<Faults>(deviation * cosine + sums.devCos);
  const Extended low = static_cast<Extended>(decided.sineLow[lane]) * deviation32 + sums.devSin;
  const Extended high = static_cast<Extended>(decided.sineHigh[lane]) * deviation32 + sums.devSin;
  if (__builtin_expect(std::bit_cast<std::uint32_t>(static_cast<float>(low)) ==
                           std::bit_cast<std::uint32_t>(static_cast<float>(high)),
                       1)) {
    sums.devSin = store<Faults>(low);
  } else {
    ++roads.exactSineSteps;
    const Extended sine = sinExtended(sineAngle);
    sums.devSin = store<Faults>(sine * deviation32 + sums.devSin);
  }
  sums.cos = store<Faults>(static_cast<Extended>(cosine) + sums.cos);
  sums.sin = store<Faults>(static_cast<Extended>(decided.sine[lane]) + sums.sin);
}

}  // namespace decided_detail

/// Adds `sample` to sums[0 .. count) at frequency[0 .. count), in that order,
/// each exactly as accumulateObservation<ProgramTrig, Faults> adds it: the
/// same stored sums, and the same first fault at the same frequency, with `k`
/// the frequency being added when the fault is met (the ones below it have
/// taken the sample, the ones from it on are untouched but for sums[k]).
template <typename Faults = EndRunAtFault>
inline void accumulateAcross(FourierSums* sums, const float* frequency, int count, Sample sample, float meanValue, int& k,
                             TrigRoads& roads) {
  using namespace decided_detail;
  // The deviation is the same at every frequency; one too large to store
  // faults in the exact order only the extended road keeps.
  const Extended deviation = static_cast<Extended>(sample.value) - meanValue;
  const float deviation32 = static_cast<float>(deviation);
  roads.pairs += static_cast<std::uint64_t>(count > 0 ? count : 0);
  if (__builtin_expect(std::isinf(deviation32), 0)) {
    roads.exactPairs += static_cast<std::uint64_t>(count > 0 ? count : 0);
    for (k = 0; k < count; ++k) accumulateObservation<ProgramTrig, Faults>(sums[k], frequency[k], sample.time, sample.value, meanValue);
    return;
  }
  TrigAngles angles;
  DecidedTrig decided;
  for (int first = 0; first < count; first += TRIG_LANES) {
    const int lanes = count - first < TRIG_LANES ? count - first : TRIG_LANES;
    formAngles(frequency + first, lanes, sample.time, angles);
    decideTrig(angles, decided);
    for (k = first; k < first + lanes; ++k) {
      const int lane = k - first;
      if (__builtin_expect(decided.decided[lane] != 0, 1)) {
        addDecided<Faults>(sums[k], decided, lane, angles.sineAngle[lane], deviation, deviation32, roads);
      } else {
        ++roads.exactPairs;
        accumulateObservation<ProgramTrig, Faults>(sums[k], frequency[k], sample.time, sample.value, meanValue);
      }
    }
  }
}

/// The sweep of `frequencies` trial frequencies of `grid` over `samples` in
/// memory, in blocks of `blockSize` frequencies through accumulateAcross; for
/// the benchmark's and the long check's count of the roads taken. Faults end
/// the run. sweepRoads({{0, 1}}, 1, {0.5f, 0.1f}, 3, 16).pairs == 3.
TrigRoads sweepRoads(const std::vector<Sample>& samples, float meanValue, const TrialGrid& grid, int frequencies,
                     int blockSize);

}  // namespace dft
