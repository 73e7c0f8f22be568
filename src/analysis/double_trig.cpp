#include "analysis/double_trig.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace dft {
namespace {

using namespace double_trig;

// Each step below is the one of the same number in docs/fast-trig.md, whose
// error bound tools/fast_trig_bounds.cpp computes; an edit here must be made
// there too. Every operation is a plain double operation: no contraction
// (-ffp-contract=off), so the AVX2 and the baseline builds give the same bits.

// The exact rounding error of a + b (Knuth's TwoSum: no condition on a, b).
[[gnu::always_inline]] inline double sumError(double a, double b, double sum) {
  const double bVirtual = sum - a;
  const double aVirtual = sum - bVirtual;
  return (a - aVirtual) + (b - bVirtual);
}

template <std::size_t TERMS>
[[gnu::always_inline]] inline double horner(const double (&c)[TERMS], double z) {
  double p = c[TERMS - 1];
  for (std::size_t j = TERMS - 1; j-- > 0;) p = p * z + c[j];
  return p;
}

// f(high + low) for f = sin (quadrantOffset 0) or cos (1), |high| < 2^31,
// |low| <= 2^-53 |high|.
[[gnu::always_inline]] inline double evaluate(double high, double low, unsigned quadrantOffset) {
  // 1. Reduction: k = round(high * 2/pi) by the shift that leaves k in the
  // low bits of the significand; r = high + low - k pi/2 with the first two
  // products and differences exact, the rest carried as a double-double.
  const double shifted = high * TWO_OVER_PI + 0x1.8p52;
  const double k = shifted - 0x1.8p52;
  const unsigned quadrant = static_cast<unsigned>(std::bit_cast<std::uint64_t>(shifted)) + quadrantOffset;
  const double a2 = (high - k * HALF_PI_PARTS[0]) - k * HALF_PI_PARTS[1];
  const double s1 = a2 + low;
  const double e1 = sumError(a2, low, s1);
  const double m3 = -(k * HALF_PI_PARTS[2]);
  const double s2 = s1 + m3;
  const double e2 = sumError(s1, m3, s2);
  const double r = s2 + ((e1 + e2) - k * HALF_PI_PARTS[3]);
  // 2. Both kernels on r (cheaper than a branch the quadrant cannot predict).
  const double z = r * r;
  const double sine = r + (r * z) * horner(SINE_COEFFICIENTS, z);
  const double half = 0.5 * z;
  const double w = 1.0 - half;
  const double cosine = w + (((1.0 - w) - half) + (z * z) * horner(COSINE_COEFFICIENTS, z));
  // 3. The quadrant's function: sin r, cos r, -sin r, -cos r.
  const double magnitude = (quadrant & 1U) != 0 ? cosine : sine;
  return (quadrant & 2U) != 0 ? -magnitude : magnitude;
}

// 4. The rounding test: every value within E of y rounds to the same float,
// which is then float(X). The midpoints beside float(|y|) are doubles, so a
// strict comparison of the rounded a -+ E with them is a strict one of the
// exact a -+ E. Zero, a NaN neighbour or a range that reaches zero fail.
[[gnu::always_inline]] inline bool decides(double y, double bound, float& stored) {
  const double a = std::fabs(y);
  const float nearest = static_cast<float>(a);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(nearest);
  const double above = std::bit_cast<float>(bits + 1);
  const double below = std::bit_cast<float>(bits - 1);
  const double upperMidpoint = (nearest + above) * 0.5;
  const double lowerMidpoint = (nearest + below) * 0.5;
  stored = static_cast<float>(y);  // float(-y) == -float(y): rounding to nearest is symmetric
  return nearest != 0 && a - bound > lowerMidpoint && a + bound < upperMidpoint;
}

[[gnu::always_inline]] inline double boundOf(double y) { return std::fabs(y) * BOUND_RELATIVE + BOUND_ABSOLUTE; }

void decideLanes(const TrigAngles& angles, DecidedTrig& decided) {
  for (int i = 0; i < TRIG_LANES; ++i) {
    // Lanes out of range are evaluated at 0, so no lane overflows.
    const double cosineHigh = angles.cosineHigh[i];
    const double sineAngle = angles.sineAngle[i];
    const bool inRange = std::fabs(cosineHigh) < 0x1p31 && std::fabs(sineAngle) < 0x1p31;
    const double yCos = evaluate(inRange ? cosineHigh : 0.0, inRange ? angles.cosineLow[i] : 0.0, 1U);
    const double ySin = evaluate(inRange ? sineAngle : 0.0, 0.0, 0U);
    // sin(+-0) is the argument itself, sign included: exact, so E = 0.
    const bool sineExact = sineAngle == 0;
    const double sineBound = sineExact ? 0.0 : boundOf(ySin);
    float cosine, sine;
    const bool cosineDecided = decides(yCos, boundOf(yCos), cosine);
    const bool sineDecided = decides(ySin, sineBound, sine) || sineExact;
    decided.cosine[i] = cosine;
    decided.sine[i] = sineExact ? static_cast<float>(sineAngle) : sine;
    decided.sineLow[i] = sineExact ? sineAngle : ySin - sineBound;
    decided.sineHigh[i] = sineExact ? sineAngle : ySin + sineBound;
    decided.decided[i] = inRange && cosineDecided && sineDecided;
  }
}

// The same steps four lanes at a time, operation for operation: every
// intrinsic below is the operation of the scalar line it stands beside in
// evaluate and decides, so the bits are the same.
namespace avx2 {

#define DFT_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

DFT_AVX2 __m256d broadcast(double v) { return _mm256_set1_pd(v); }
DFT_AVX2 __m256d absolute(__m256d v) { return _mm256_andnot_pd(broadcast(-0.0), v); }
DFT_AVX2 __m256d negate(__m256d v) { return _mm256_xor_pd(broadcast(-0.0), v); }

DFT_AVX2 __m256d sumError(__m256d a, __m256d b, __m256d sum) {
  const __m256d bVirtual = _mm256_sub_pd(sum, a);
  const __m256d aVirtual = _mm256_sub_pd(sum, bVirtual);
  return _mm256_add_pd(_mm256_sub_pd(a, aVirtual), _mm256_sub_pd(b, bVirtual));
}

template <std::size_t TERMS>
DFT_AVX2 __m256d horner(const double (&c)[TERMS], __m256d z) {
  __m256d p = broadcast(c[TERMS - 1]);
  for (std::size_t j = TERMS - 1; j-- > 0;) p = _mm256_add_pd(_mm256_mul_pd(p, z), broadcast(c[j]));
  return p;
}

// WITH_LOW false: low is 0, and TwoSum(a2, 0) is (a2, 0) exactly; the sine's
// float angle skips it.
template <bool WITH_LOW>
DFT_AVX2 __m256d evaluate(__m256d high, __m256d low, long long quadrantOffset) {
  const __m256d magic = broadcast(0x1.8p52);
  const __m256d shifted = _mm256_add_pd(_mm256_mul_pd(high, broadcast(TWO_OVER_PI)), magic);
  const __m256d k = _mm256_sub_pd(shifted, magic);
  const __m256i quadrant = _mm256_add_epi64(_mm256_castpd_si256(shifted), _mm256_set1_epi64x(quadrantOffset));
  const __m256d a2 = _mm256_sub_pd(_mm256_sub_pd(high, _mm256_mul_pd(k, broadcast(HALF_PI_PARTS[0]))),
                                   _mm256_mul_pd(k, broadcast(HALF_PI_PARTS[1])));
  const __m256d s1 = WITH_LOW ? _mm256_add_pd(a2, low) : a2;
  const __m256d m3 = negate(_mm256_mul_pd(k, broadcast(HALF_PI_PARTS[2])));
  const __m256d s2 = _mm256_add_pd(s1, m3);
  const __m256d e2 = sumError(s1, m3, s2);
  const __m256d e12 = WITH_LOW ? _mm256_add_pd(sumError(a2, low, s1), e2) : e2;
  const __m256d r = _mm256_add_pd(s2, _mm256_sub_pd(e12, _mm256_mul_pd(k, broadcast(HALF_PI_PARTS[3]))));
  const __m256d z = _mm256_mul_pd(r, r);
  const __m256d sine = _mm256_add_pd(r, _mm256_mul_pd(_mm256_mul_pd(r, z), horner(SINE_COEFFICIENTS, z)));
  const __m256d half = _mm256_mul_pd(broadcast(0.5), z);
  const __m256d one = broadcast(1.0);
  const __m256d w = _mm256_sub_pd(one, half);
  const __m256d cosine = _mm256_add_pd(
      w, _mm256_add_pd(_mm256_sub_pd(_mm256_sub_pd(one, w), half),
                       _mm256_mul_pd(_mm256_mul_pd(z, z), horner(COSINE_COEFFICIENTS, z))));
  const __m256i odd = _mm256_cmpeq_epi64(_mm256_and_si256(quadrant, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1));
  const __m256d magnitude = _mm256_blendv_pd(sine, cosine, _mm256_castsi256_pd(odd));
  const __m256i signBit = _mm256_slli_epi64(_mm256_and_si256(quadrant, _mm256_set1_epi64x(2)), 62);
  return _mm256_xor_pd(magnitude, _mm256_castsi256_pd(signBit));
}

DFT_AVX2 __m256d boundOf(__m256d y) {
  return _mm256_add_pd(_mm256_mul_pd(absolute(y), broadcast(BOUND_RELATIVE)), broadcast(BOUND_ABSOLUTE));
}

// Returns the lanes' decision as a mask; stores float(y).
DFT_AVX2 __m256d decides(__m256d y, __m256d bound, float* stored) {
  const __m256d a = absolute(y);
  const __m128 nearest = _mm256_cvtpd_ps(a);
  const __m128i bits = _mm_castps_si128(nearest);
  const __m256d above = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_add_epi32(bits, _mm_set1_epi32(1))));
  const __m256d below = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_sub_epi32(bits, _mm_set1_epi32(1))));
  const __m256d nearestWide = _mm256_cvtps_pd(nearest);
  const __m256d upperMidpoint = _mm256_mul_pd(_mm256_add_pd(nearestWide, above), broadcast(0.5));
  const __m256d lowerMidpoint = _mm256_mul_pd(_mm256_add_pd(nearestWide, below), broadcast(0.5));
  _mm_storeu_ps(stored, _mm256_cvtpd_ps(y));
  const __m256d nonzero = _mm256_cmp_pd(nearestWide, _mm256_setzero_pd(), _CMP_NEQ_OQ);
  const __m256d aboveLower = _mm256_cmp_pd(_mm256_sub_pd(a, bound), lowerMidpoint, _CMP_GT_OQ);
  const __m256d belowUpper = _mm256_cmp_pd(_mm256_add_pd(a, bound), upperMidpoint, _CMP_LT_OQ);
  return _mm256_and_pd(nonzero, _mm256_and_pd(aboveLower, belowUpper));
}

[[gnu::target("avx2,bmi2")]] void decideLanes(const TrigAngles& angles, DecidedTrig& decided) {
  const __m256d limit = broadcast(0x1p31);
  for (int i = 0; i < TRIG_LANES; i += 4) {
    const __m256d cosineHigh = _mm256_loadu_pd(angles.cosineHigh + i);
    const __m256d sineAngle = _mm256_loadu_pd(angles.sineAngle + i);
    const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(absolute(cosineHigh), limit, _CMP_LT_OQ),
                                          _mm256_cmp_pd(absolute(sineAngle), limit, _CMP_LT_OQ));
    const __m256d yCos = evaluate<true>(_mm256_and_pd(inRange, cosineHigh),
                                        _mm256_and_pd(inRange, _mm256_loadu_pd(angles.cosineLow + i)), 1);
    const __m256d ySin = evaluate<false>(_mm256_and_pd(inRange, sineAngle), _mm256_setzero_pd(), 0);
    const __m256d sineExact = _mm256_cmp_pd(sineAngle, _mm256_setzero_pd(), _CMP_EQ_OQ);
    const __m256d sineBound = _mm256_andnot_pd(sineExact, boundOf(ySin));
    const __m256d cosineDecided = decides(yCos, boundOf(yCos), decided.cosine + i);
    const __m256d sineDecided = _mm256_or_pd(decides(ySin, sineBound, decided.sine + i), sineExact);
    if (_mm256_movemask_pd(sineExact) != 0) {
      for (int lane = 0; lane < 4; ++lane) {
        if (angles.sineAngle[i + lane] == 0) decided.sine[i + lane] = static_cast<float>(angles.sineAngle[i + lane]);
      }
    }
    _mm256_storeu_pd(decided.sineLow + i, _mm256_blendv_pd(_mm256_sub_pd(ySin, sineBound), sineAngle, sineExact));
    _mm256_storeu_pd(decided.sineHigh + i, _mm256_blendv_pd(_mm256_add_pd(ySin, sineBound), sineAngle, sineExact));
    // The four lanes' flags as four bytes, 0 or 1 each.
    const auto mask = static_cast<unsigned>(_mm256_movemask_pd(_mm256_and_pd(inRange, _mm256_and_pd(cosineDecided, sineDecided))));
    const std::uint32_t flags = _pdep_u32(mask, 0x01010101U);
    std::memcpy(decided.decided + i, &flags, sizeof flags);
  }
}

#undef DFT_AVX2

}  // namespace avx2

}  // namespace

void decideTrig(const TrigAngles& angles, DecidedTrig& decided) {
  static const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  if (hasAvx2) {
    avx2::decideLanes(angles, decided);
  } else {
    decideTrigBaseline(angles, decided);
  }
}

void decideTrigBaseline(const TrigAngles& angles, DecidedTrig& decided) { decideLanes(angles, decided); }

}  // namespace dft
