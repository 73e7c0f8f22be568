// Sine and cosine in x87 extended precision (64-bit significand) for the
// sweep's angles, |x| < 2^31 radians.
//
// The argument is reduced by pi/2 (Cody-Waite, with pi/2 split into four
// parts carried to the place 2^-167), and a minimax polynomial of the sine or
// the cosine is evaluated on the reduced argument in [-pi/4, pi/4]. The
// constants live in trig_constants.h; tools/trig_coefficients.cpp derives
// them and tools/fast_trig_bounds.cpp checks them.
//
// The functions are inline and always inlined: the sweep calls them once per
// observation and frequency, and a call boundary makes the compiler store
// and reload every 80-bit temporary. They assume the x87 control word of the
// process start (round to nearest, 64-bit precision); the reduction relies on
// it. For |x| < 2^31 they raise neither invalid, division by zero nor
// overflow. Against a 113-bit reference, the largest error measured over
// 2.2 * 10^7 arguments (uniform up to 2^31, floats among them, and next to
// multiples of pi/2) is 0.8 units in the last place.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "analysis/trig_constants.h"

namespace dft {

namespace trig_detail {

using namespace trig_constants;

/// x = k * pi/2 + hi + lo for an integer k, with |hi| <= pi/4 + 2^-22, lo a
/// correction small beside hi, and quadrant = k mod 4.
struct ReducedAngle {
  long double hi;
  long double lo;
  unsigned quadrant;
};

[[gnu::always_inline]] inline ReducedAngle reduceByHalfPi(long double x) {
  // k = x * 2/pi rounded to an integer: adding 1.5 * 2^63 moves the quotient
  // into the binade whose last place is 1, so the sum is rounded to an
  // integer, and the low bits of its significand are k in two's complement.
  // 2/pi as a double is close enough: the quotient is off by less than 10^-7,
  // which widens the range of hi by as little.
  const long double shifted = x * static_cast<long double>(TWO_OVER_PI) + EXTENDED_SHIFT;
  const long double k = shifted - EXTENDED_SHIFT;
  std::uint64_t significand;
  std::memcpy(&significand, &shifted, sizeof significand);
  // pi/2 = P1 + P2 + P3 + P4 to the place 2^-167. P1 (places 2^0..2^-32) and
  // P3 (33 bits) are such that k * P1 and k * P3 are exact for |k| < 2^31.
  // P2 ends at the place 2^-64, so x - k * P1 - k * P2 is exact too: it lies
  // on the 2^-64 grid and below 1. P1 to P3 are doubles, cheap to load.
  const long double head = (x - k * EXTENDED_HALF_PI_PARTS[0]) - k * EXTENDED_HALF_PI_PARTS[1];
  const long double middle = k * EXTENDED_HALF_PI_PARTS[2];
  const long double hi = head - middle;
  // The rounding error of hi, exactly (Fast2Sum: head lies on a grid no finer
  // than the last place of middle), less k times the last part of pi/2. The
  // result nearest a multiple of pi/2 below 2^31 is about 2^-67 from it, so
  // the 2^-135 left in hi + lo stay below a tenth of its last place.
  const long double lo = ((head - hi) - middle) - k * EXTENDED_HALF_PI_PARTS[3];
  return {hi, lo, static_cast<unsigned>(significand & 3U)};
}

/// sin(hi + lo) for |hi| <= pi/4 + 2^-22 and lo small beside hi.
[[gnu::always_inline]] inline long double sinKernel(long double hi, long double lo) {
  // sin r = r + r^3 * S(r^2), minimax with relative error below 2^-67.8.
  const long double z = hi * hi;
  const long double (&S)[EXTENDED_TERMS] = EXTENDED_SINE_COEFFICIENTS;
  const long double tail = S[3] + z * (S[4] + z * (S[5] + z * S[6]));
  const long double s = S[0] + z * (S[1] + z * (S[2] + z * tail));
  // sin(hi + lo) = sin hi + lo * cos hi, with cos hi = 1 - z/2 to the
  // precision that lo needs.
  return hi + ((z * hi) * s + lo * (1.0L - 0.5L * z));
}

/// cos(hi + lo) for |hi| <= pi/4 + 2^-22 and lo small beside hi.
[[gnu::always_inline]] inline long double cosKernel(long double hi, long double lo) {
  // cos r = 1 - r^2/2 + r^4 * C(r^2), minimax with relative error below 2^-70.4.
  const long double z = hi * hi;
  const long double (&C)[EXTENDED_TERMS] = EXTENDED_COSINE_COEFFICIENTS;
  const long double tail = C[3] + z * (C[4] + z * (C[5] + z * C[6]));
  const long double c = C[0] + z * (C[1] + z * (C[2] + z * tail));
  // 1 - z/2 is split into its rounded value and the exact rounding error,
  // which joins the small terms; cos(hi + lo) = cos hi - lo * sin hi.
  const long double half = 0.5L * z;
  const long double w = 1.0L - half;
  return w + (((1.0L - w) - half) + ((z * z) * c - hi * lo));
}

/// The function of quadrant 0 is sin: sin(r), cos(r), -sin(r), -cos(r).
[[gnu::always_inline]] inline long double quadrantValue(const ReducedAngle& a, unsigned quadrant) {
  // A branch picks the one kernel needed; the sign is a multiplication by
  // +-1 (exact), as a second unpredictable branch costs more than a product.
  const long double magnitude = (quadrant & 1U) != 0 ? cosKernel(a.hi, a.lo) : sinKernel(a.hi, a.lo);
  static constexpr float SIGNS[2] = {1.0f, -1.0f};
  return magnitude * SIGNS[(quadrant >> 1) & 1U];
}

}  // namespace trig_detail

/// sin(x) within about one unit in the last place of the 64-bit significand
/// for |x| < 2^31; sinExtended(+-0) is the argument itself. NaN for larger
/// |x|, which the caller rejects beforehand.
[[gnu::always_inline]] inline long double sinExtended(long double x) {
  const long double magnitude = std::fabs(x);
  // Below 2^-32, x^3/6 is less than half a unit in the last place of x.
  if (magnitude < trig_constants::EXTENDED_TINY_ANGLE) return x;
  if (!(magnitude < static_cast<long double>(trig_constants::RANGE_LIMIT))) return std::numeric_limits<long double>::quiet_NaN();
  const trig_detail::ReducedAngle a = trig_detail::reduceByHalfPi(x);
  return trig_detail::quadrantValue(a, a.quadrant);
}

/// cos(x) within about one unit in the last place for |x| < 2^31; cos(0) == 1.
/// NaN for larger |x|.
[[gnu::always_inline]] inline long double cosExtended(long double x) {
  const long double magnitude = std::fabs(x);
  // Below 2^-32, x^2/2 is at most half a unit in the last place below 1.
  if (magnitude < trig_constants::EXTENDED_TINY_ANGLE) return 1.0L;
  if (!(magnitude < static_cast<long double>(trig_constants::RANGE_LIMIT))) return std::numeric_limits<long double>::quiet_NaN();
  const trig_detail::ReducedAngle a = trig_detail::reduceByHalfPi(x);
  return trig_detail::quadrantValue(a, a.quadrant + 1U);
}

}  // namespace dft
