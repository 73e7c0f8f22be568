// Every constant of the sweep's sine and cosine that the rounding proof of
// docs/fast-trig.md uses, in one place: the extended evaluation
// (extended_trig.h), the double evaluation (double_trig.cpp and its lanes)
// and the tool that proves the bound (tools/fast_trig_bounds.cpp) all read
// them from here, and the tool derives each one again and fails when a value
// here is not the one derived. Change a value only with the tool's run.
#pragma once

namespace dft::trig_constants {

/// Both evaluations take |angle| < 2^31; from it on the sweep reports the
/// total loss of significance. RANGE_LIMIT * TWO_OVER_PI < 2^31, so |k| < 2^31.
inline constexpr double RANGE_LIMIT = 0x1p31;

/// The low part theta - RN53(theta) of an extended angle below RANGE_LIMIT:
/// at most half a double unit just below 2^31, that is 2^-23.
inline constexpr double LOW_PART_LIMIT = 0x1p-23;

/// 2/pi rounded to the nearest double: k = round(angle * TWO_OVER_PI) in both
/// evaluations.
inline constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;

/// 1.5 * 2^52 and 1.5 * 2^63: added to the quotient, each moves it into the
/// binade whose unit is 1, so the sum is k and its low significand bits k mod 4.
inline constexpr double DOUBLE_SHIFT = 0x1.8p52;
inline constexpr long double EXTENDED_SHIFT = 0x1.8p63L;

/// The double reduction: pi/2 = C1 + C2 + C3 + C4 + (below 2^-118). C1 to C3
/// hold the places 2^0..2^-21, 2^-22..2^-43 and 2^-44..2^-65 of pi/2, so that
/// k * Ci is exact in double for |k| < 2^31; C4 is the rest rounded to double.
inline constexpr double HALF_PI_PARTS[4] = {0x1.921fbp+0, 0x1.5110bp-22, 0x1.184698p-44, 0x1.3198a2e037073p-69};

/// The extended reduction: pi/2 = P1 + P2 + P3 + P4 to the place 2^-167. P1
/// holds the places 2^0..2^-32 and P3 2^-65..2^-97 (33 bits each: k * P1 and
/// k * P3 exact in 64 bits), P2 2^-33..2^-64 (so x - k P1 - k P2 stays on the
/// 2^-64 grid); P4 is the rest rounded to 64 bits.
inline constexpr long double EXTENDED_HALF_PI_PARTS[4] = {0x1.921fb544p+0L, 0x1.0b4611a4p-34L, 0x1.13198a2ep-65L,
                                                          0x1.b839a252049c1114p-104L};

/// The reduced argument's range for every kernel: pi/4 plus the quotient's
/// error with 2/pi rounded (below 2^-20.6); |r| <= pi/4 + 2^-20.
inline constexpr int REDUCED_MARGIN_EXPONENT = -20;

/// The double kernels on |r| <= pi/4 + 2^-20, lowest power first:
/// sin r = r + r^3 * S(r^2), cos r = 1 - r^2/2 + r^4 * C(r^2), minimax for the
/// relative error, rounded to double.
inline constexpr int SINE_TERMS = 6;
inline constexpr double SINE_COEFFICIENTS[SINE_TERMS] = {-0x1.5555555555548p-3, 0x1.111111110f7dp-7,
                                                         -0x1.a01a019bfded9p-13, 0x1.71de3567d2334p-19,
                                                         -0x1.ae5e5a90ad501p-26, 0x1.5d8fd16c4e74p-33};
inline constexpr int COSINE_TERMS = 6;
inline constexpr double COSINE_COEFFICIENTS[COSINE_TERMS] = {0x1.555555555554bp-5, -0x1.6c16c16c14f91p-10,
                                                             0x1.a01a019c844dp-16, -0x1.27e4f7eac300cp-22,
                                                             0x1.1ee9d7b3af07ap-29, -0x1.8fa49964be5f1p-37};

/// The extended kernels, same forms and range, degree 6 in r^2: each
/// coefficient a double where that costs below 2^-72 of the value, else
/// rounded to 64 bits.
inline constexpr int EXTENDED_TERMS = 7;
inline constexpr long double EXTENDED_SINE_COEFFICIENTS[EXTENDED_TERMS] = {
    -0x1.555555555555552ep-3L, 0x1.111111111110ad34p-7L, -0x1.a01a01a018a6c91p-13L, 0x1.71de3a53308a2p-19L,
    -0x1.ae64528d7c7e7p-26L,   0x1.61208c46916acp-33L,   -0x1.aaa246747e217p-41L};
inline constexpr long double EXTENDED_COSINE_COEFFICIENTS[EXTENDED_TERMS] = {
    0x1.5555555555555534p-5L, -0x1.6c16c16c16c0f6cep-10L, 0x1.a01a01a018cca6ep-16L, -0x1.27e4fb75eb8b9p-22L,
    0x1.1eed8c90ca0edp-29L,   -0x1.9393241d5b3cdp-37L,    0x1.aabd17da0d8d9p-45L};

/// Below 2^-32 the extended sine is the angle and the cosine 1: x^3/6 and
/// x^2/2 are within half a unit in the last place there.
inline constexpr long double EXTENDED_TINY_ANGLE = 0x1p-32L;

/// The proven bound: for every angle in range, the extended value X and the
/// double value y satisfy |X - y| <= BOUND_RELATIVE * |y| + BOUND_ABSOLUTE,
/// with room left for rounding y -+ E outward.
inline constexpr double BOUND_RELATIVE = 0x1p-50;
inline constexpr double BOUND_ABSOLUTE = 0x1p-88;

}  // namespace dft::trig_constants
