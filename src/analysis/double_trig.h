// The sweep's sine and cosine evaluated in double precision, with a proven
// error bound, and the rounding test that decides from it the stored values
// of the extended evaluation (extended_trig.h) without computing them.
//
// The extended functions define every value; this is a shortcut that takes a
// value only where its bound proves the stored result, and says "undecided"
// everywhere else. docs/fast-trig.md is the proof; tools/fast_trig_bounds.cpp
// derives the constants below and checks that they are proven.
#pragma once

#include <cstdint>

namespace dft {

namespace double_trig {

/// 2/pi rounded to double: the quotient whose nearest integer is k.
inline constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;

/// pi/2 = C1 + C2 + C3 + C4 + (below 2^-118): C1 to C3 hold 22 places each, so
/// that k * Ci is exact in double for |k| < 2^31; C4 is the rest, rounded.
inline constexpr double HALF_PI_PARTS[4] = {0x1.921fbp+0, 0x1.5110bp-22, 0x1.184698p-44, 0x1.3198a2e037073p-69};

/// sin r = r + r^3 * S(r^2) on |r| <= pi/4 + 2^-20: minimax S, lowest power first.
inline constexpr int SINE_TERMS = 6;
inline constexpr double SINE_COEFFICIENTS[SINE_TERMS] = {-0x1.5555555555548p-3, 0x1.111111110f7dp-7,
                                                         -0x1.a01a019bfded9p-13, 0x1.71de3567d2334p-19,
                                                         -0x1.ae5e5a90ad501p-26, 0x1.5d8fd16c4e74p-33};

/// cos r = 1 - r^2/2 + r^4 * C(r^2) on the same range.
inline constexpr int COSINE_TERMS = 6;
inline constexpr double COSINE_COEFFICIENTS[COSINE_TERMS] = {0x1.555555555554bp-5, -0x1.6c16c16c14f91p-10,
                                                             0x1.a01a019c844dp-16, -0x1.27e4f7eac300cp-22,
                                                             0x1.1ee9d7b3af07ap-29, -0x1.8fa49964be5f1p-37};

/// The proven bound: for every argument in range, the extended function's
/// value X and the double value y satisfy |X - y| <= BOUND_RELATIVE * |y| +
/// BOUND_ABSOLUTE, with room left for rounding y -+ E outward.
inline constexpr double BOUND_RELATIVE = 0x1p-50;
inline constexpr double BOUND_ABSOLUTE = 0x1p-88;

}  // namespace double_trig

/// Pairs of one observation and consecutive frequencies taken at a time.
inline constexpr int TRIG_LANES = 16;

/// The arguments of TRIG_LANES pairs: the cosine's extended angle as the
/// exact sum high + low of two doubles, and the sine's angle rounded to float.
struct TrigAngles {
  double cosineHigh[TRIG_LANES];
  double cosineLow[TRIG_LANES];
  double sineAngle[TRIG_LANES];  ///< a float's value
};

/// What the extended evaluation gives, where the bound decides it.
struct DecidedTrig {
  float cosine[TRIG_LANES];   ///< float(cosExtended(angle)) when decided
  float sine[TRIG_LANES];     ///< float(sinExtended(sineAngle)) when decided
  double sineLow[TRIG_LANES]; ///< sineLow <= sinExtended(sineAngle) <= sineHigh, when decided
  double sineHigh[TRIG_LANES];
  std::uint8_t decided[TRIG_LANES];  ///< 1 where all of the lane's values above hold
};

/// Evaluates all TRIG_LANES lanes (unused lanes may hold any angle, 0 say).
/// A lane is decided only when both angles are below 2^31 in magnitude and
/// the bound puts each extended value inside one float's rounding interval;
/// otherwise its outputs are unspecified. Uses AVX-512 or AVX2 where the
/// processor has them, with the same results as without. Example: angles 0, 0 decide
/// cosine 1, sine 0, sineLow == sineHigh == 0.
void decideTrig(const TrigAngles& angles, DecidedTrig& decided);

/// The instruction sets decideTrig is written for, each with the same results.
enum class TrigCode : std::uint8_t { Baseline, Avx2, Avx512 };

/// The widest the processor runs; decideTrig uses it.
TrigCode bestTrigCode();

/// decideTrig in the given code, which the processor must run; for the tests
/// that compare the codes: decideTrigWith(TrigCode::Baseline, ...) runs anywhere.
void decideTrigWith(TrigCode code, const TrigAngles& angles, DecidedTrig& decided);

}  // namespace dft
