// The inner step of the sweep: one observation added to the four Fourier
// sums of one trial frequency, in the exact order and precision of the sweep.
#pragma once

#include <cmath>

#include "analysis/extended_arith.h"
#include "analysis/extended_trig.h"

namespace dft {

/// 6.283185 as a 32-bit float, exactly 6.28318500518798828125: one unit in
/// the last place below the float nearest 2 pi, and the factor the angle uses.
inline constexpr float ANGLE_FACTOR = 6.28318500518798828125f;

/// Angles from 2^31 radians on have lost every digit of their phase.
inline constexpr long double TOTAL_LOSS_ANGLE = 0x1p31L;

/// The four sums of one trial frequency, each stored as a 32-bit float after
/// every observation.
struct FourierSums {
  float devCos = 0;
  float devSin = 0;
  float cos = 0;
  float sin = 0;
};

/// The program's extended sine and cosine; benchmarks put glibc's in their place.
struct ProgramTrig {
  [[gnu::always_inline]] static long double sin(long double x) { return sinExtended(x); }
  [[gnu::always_inline]] static long double cos(long double x) { return cosExtended(x); }
};

/// Adds the observation (time, value) at frequency f. An angle of 2^31
/// radians or more ends the run with cos's TLOSS error (sin's, when only
/// the angle rounded to 32 bits reaches it); a stored sum beyond the float
/// range with the overflow fault.
template <typename Trig = ProgramTrig>
[[gnu::always_inline]] inline void accumulateObservation(FourierSums& sums, float frequency, float time, float value,
                                                        float meanValue) {
  // a. The angle in extended precision, and its value stored as a float.
  //    Products of two floats and the factor cannot leave the extended
  //    range, so only the store is judged.
  Extended theta = (static_cast<Extended>(frequency) * time) * ANGLE_FACTOR;
  float theta32 = store(theta);
  // b. The cosine sees the unrounded angle (and is named first when the angle is lost).
  if (__builtin_expect(std::fabs(theta) >= TOTAL_LOSS_ANGLE, 0)) failFunction("cos", FunctionErrorKind::TotalLoss);
  float cosine = static_cast<float>(Trig::cos(theta));
  // c. The deviation, extended, and stored.
  Extended deviation = static_cast<Extended>(value) - meanValue;
  float deviation32 = store(deviation);
  // d. Extended deviation times the stored cosine.
  sums.devCos = store(deviation * cosine + sums.devCos);
  // e. The sine sees the angle rounded to 32 bits, not the extended one.
  if (__builtin_expect(std::fabs(static_cast<Extended>(theta32)) >= TOTAL_LOSS_ANGLE, 0))
    failFunction("sin", FunctionErrorKind::TotalLoss);
  Extended sine = Trig::sin(theta32);
  float sine32 = static_cast<float>(sine);
  // f. Extended sine times the stored deviation.
  sums.devSin = store(sine * deviation32 + sums.devSin);
  // g-h. The stored cosine and sine, each added in extended precision and stored.
  sums.cos = store(static_cast<Extended>(cosine) + sums.cos);
  sums.sin = store(static_cast<Extended>(sine32) + sums.sin);
}

}  // namespace dft
