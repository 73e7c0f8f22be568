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
inline constexpr long double TOTAL_LOSS_ANGLE = trig_constants::RANGE_LIMIT;

/// The four sums of one trial frequency, each stored as a 32-bit float after
/// every observation.
struct FourierSums {
  float devCos = 0;
  float devSin = 0;
  float cos = 0;
  float sin = 0;
};

/// The program's extended sine and cosine; the bench puts glibc's in their
/// place to count the records they would change.
struct ProgramTrig {
  [[gnu::always_inline]] static long double sin(long double x) { return sinExtended(x); }
  [[gnu::always_inline]] static long double cos(long double x) { return cosExtended(x); }
};

/// The angle of an observation at a frequency: frequency times time (exact in
/// extended precision), times ANGLE_FACTOR, rounded once to extended.
[[gnu::always_inline]] inline Extended angleOf(float frequency, float time) {
  return (static_cast<Extended>(frequency) * time) * ANGLE_FACTOR;
}

/// Adds the observation (time, value) at frequency f. An angle of 2^31
/// radians or more is cos's TLOSS error (sin's, when only the angle rounded to
/// 32 bits reaches it); a stored quantity beyond the float range the overflow
/// fault. `Faults` says how a fault is met (extended_arith.h): by default it
/// ends the run; with HoldFault it is thrown and the sums are left part-way.
template <typename Trig = ProgramTrig, typename Faults = EndRunAtFault>
[[gnu::always_inline]] inline void accumulateObservation(FourierSums& sums, float frequency, float time, float value,
                                                        float meanValue) {
  // The angle (frequency times time, then times the factor) in extended
  // precision, and the same angle stored as a float for the sine. Products of
  // two floats and the factor cannot leave the extended range, so only the
  // store is judged.
  Extended theta = angleOf(frequency, time);
  float theta32 = store<Faults>(theta);
  // The cosine of the unrounded angle, stored; it is evaluated first, so a
  // lost angle names the cosine.
  if (__builtin_expect(std::fabs(theta) >= TOTAL_LOSS_ANGLE, 0)) Faults::totalLoss("cos");
  float cosine = static_cast<float>(Trig::cos(theta));
  // The deviation from the mean, kept extended for the cosine product and
  // stored for the sine product.
  Extended deviation = static_cast<Extended>(value) - meanValue;
  float deviation32 = store<Faults>(deviation);
  // Deviation times cosine: the extended deviation times the stored cosine,
  // added to the sum and stored.
  sums.devCos = store<Faults>(deviation * cosine + sums.devCos);
  // The sine sees the angle rounded to 32 bits, not the extended one; it is
  // kept extended for its product and stored for its own sum.
  if (__builtin_expect(std::fabs(static_cast<Extended>(theta32)) >= TOTAL_LOSS_ANGLE, 0)) Faults::totalLoss("sin");
  Extended sine = Trig::sin(theta32);
  float sine32 = static_cast<float>(sine);
  // Sine times deviation: the extended sine times the stored deviation.
  sums.devSin = store<Faults>(sine * deviation32 + sums.devSin);
  // The window's sums: the stored cosine and sine, each added in extended
  // precision and stored.
  sums.cos = store<Faults>(static_cast<Extended>(cosine) + sums.cos);
  sums.sin = store<Faults>(static_cast<Extended>(sine32) + sums.sin);
}

}  // namespace dft
