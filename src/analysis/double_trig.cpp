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

// The same steps several lanes at a time, operation for operation: each
// operation of double_trig_lanes.inc is the one of the scalar line it stands
// for in evaluate and decides, so every code gives the same bits. The file
// is compiled once per instruction set, with these operations.
namespace avx2 {

#define DFT_SIMD_TARGET "avx2,bmi2"
#define DFT_SIMD [[gnu::target(DFT_SIMD_TARGET), gnu::always_inline]] inline

struct Lanes {
  using D = __m256d;
  using M = __m256d;  // all ones where true
  static constexpr int WIDTH = 4;
  DFT_SIMD static D set1(double v) { return _mm256_set1_pd(v); }
  DFT_SIMD static D zero() { return _mm256_setzero_pd(); }
  DFT_SIMD static D load(const double* p) { return _mm256_loadu_pd(p); }
  DFT_SIMD static void store(double* p, D v) { _mm256_storeu_pd(p, v); }
  DFT_SIMD static D add(D a, D b) { return _mm256_add_pd(a, b); }
  DFT_SIMD static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
  DFT_SIMD static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
  DFT_SIMD static D negate(D v) { return _mm256_xor_pd(set1(-0.0), v); }
  DFT_SIMD static D absolute(D v) { return _mm256_andnot_pd(set1(-0.0), v); }
  DFT_SIMD static M less(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  DFT_SIMD static M greater(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  DFT_SIMD static M equal(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  DFT_SIMD static M notEqual(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_OQ); }
  DFT_SIMD static M both(M a, M b) { return _mm256_and_pd(a, b); }
  DFT_SIMD static M either(M a, M b) { return _mm256_or_pd(a, b); }
  DFT_SIMD static D keepWhere(M m, D v) { return _mm256_and_pd(m, v); }
  DFT_SIMD static D zeroWhere(M m, D v) { return _mm256_andnot_pd(m, v); }
  DFT_SIMD static D select(M m, D ifFalse, D ifTrue) { return _mm256_blendv_pd(ifFalse, ifTrue, m); }
  DFT_SIMD static unsigned bits(M m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
  DFT_SIMD static void storeFlags(std::uint8_t* p, M m) {
    const std::uint32_t flags = _pdep_u32(bits(m), 0x01010101U);
    std::memcpy(p, &flags, sizeof flags);
  }
  // The quadrant's function from the low bits of the shifted quotient:
  // magnitude cos r on odd quadrants, sin r on even; negated on quadrants 2, 3.
  DFT_SIMD static D quadrantValue(D shifted, long long offset, D sine, D cosine) {
    const __m256i quadrant = _mm256_add_epi64(_mm256_castpd_si256(shifted), _mm256_set1_epi64x(offset));
    const __m256i odd = _mm256_cmpeq_epi64(_mm256_and_si256(quadrant, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1));
    const __m256d magnitude = _mm256_blendv_pd(sine, cosine, _mm256_castsi256_pd(odd));
    const __m256i signBit = _mm256_slli_epi64(_mm256_and_si256(quadrant, _mm256_set1_epi64x(2)), 62);
    return _mm256_xor_pd(magnitude, _mm256_castsi256_pd(signBit));
  }
  // float(a) and its two neighbouring floats, as doubles; float(y) stored.
  DFT_SIMD static void floats(D a, D y, D& nearest, D& above, D& below, float* stored) {
    const __m128 rounded = _mm256_cvtpd_ps(a);
    const __m128i bitsOf = _mm_castps_si128(rounded);
    nearest = _mm256_cvtps_pd(rounded);
    above = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_add_epi32(bitsOf, _mm_set1_epi32(1))));
    below = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_sub_epi32(bitsOf, _mm_set1_epi32(1))));
    _mm_storeu_ps(stored, _mm256_cvtpd_ps(y));
  }
};

#include "analysis/double_trig_lanes.inc"

#undef DFT_SIMD
#undef DFT_SIMD_TARGET

}  // namespace avx2

namespace avx512 {

#define DFT_SIMD_TARGET "avx512f,avx2,bmi2"
#define DFT_SIMD [[gnu::target(DFT_SIMD_TARGET), gnu::always_inline]] inline

struct Lanes {
  using D = __m512d;
  using M = __mmask8;
  static constexpr int WIDTH = 8;
  DFT_SIMD static D set1(double v) { return _mm512_set1_pd(v); }
  DFT_SIMD static D zero() { return _mm512_setzero_pd(); }
  DFT_SIMD static D load(const double* p) { return _mm512_loadu_pd(p); }
  DFT_SIMD static void store(double* p, D v) { _mm512_storeu_pd(p, v); }
  DFT_SIMD static D add(D a, D b) { return _mm512_add_pd(a, b); }
  DFT_SIMD static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
  DFT_SIMD static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
  DFT_SIMD static __m512i asBits(D v) { return _mm512_castpd_si512(v); }
  DFT_SIMD static D negate(D v) { return _mm512_castsi512_pd(_mm512_xor_si512(asBits(set1(-0.0)), asBits(v))); }
  // (abs_pd and a masked blend rather than andnot and a shift: their GCC 12
  // headers warn of an uninitialized operand.)
  DFT_SIMD static D absolute(D v) { return _mm512_abs_pd(v); }
  DFT_SIMD static M less(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  DFT_SIMD static M greater(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  DFT_SIMD static M equal(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  DFT_SIMD static M notEqual(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_NEQ_OQ); }
  DFT_SIMD static M both(M a, M b) { return static_cast<M>(a & b); }
  DFT_SIMD static M either(M a, M b) { return static_cast<M>(a | b); }
  DFT_SIMD static D keepWhere(M m, D v) { return _mm512_maskz_mov_pd(m, v); }
  DFT_SIMD static D zeroWhere(M m, D v) { return _mm512_maskz_mov_pd(static_cast<M>(~m), v); }
  DFT_SIMD static D select(M m, D ifFalse, D ifTrue) { return _mm512_mask_blend_pd(m, ifFalse, ifTrue); }
  DFT_SIMD static unsigned bits(M m) { return m; }
  DFT_SIMD static void storeFlags(std::uint8_t* p, M m) {
    const std::uint64_t flags = _pdep_u64(m, 0x0101010101010101ULL);
    std::memcpy(p, &flags, sizeof flags);
  }
  DFT_SIMD static D quadrantValue(D shifted, long long offset, D sine, D cosine) {
    const __m512i quadrant = _mm512_add_epi64(asBits(shifted), _mm512_set1_epi64(offset));
    const M odd = _mm512_test_epi64_mask(quadrant, _mm512_set1_epi64(1));
    const D magnitude = _mm512_mask_blend_pd(odd, sine, cosine);
    const M negative = _mm512_test_epi64_mask(quadrant, _mm512_set1_epi64(2));
    return _mm512_mask_blend_pd(negative, magnitude, negate(magnitude));
  }
  // (The zero-masked conversions, all lanes kept: the plain ones' GCC 12
  // headers warn of an uninitialized operand.)
  DFT_SIMD static void floats(D a, D y, D& nearest, D& above, D& below, float* stored) {
    const __mmask8 all = 0xFF;
    const __m256 rounded = _mm512_maskz_cvtpd_ps(all, a);
    const __m256i bitsOf = _mm256_castps_si256(rounded);
    nearest = _mm512_maskz_cvtps_pd(all, rounded);
    above = _mm512_maskz_cvtps_pd(all, _mm256_castsi256_ps(_mm256_add_epi32(bitsOf, _mm256_set1_epi32(1))));
    below = _mm512_maskz_cvtps_pd(all, _mm256_castsi256_ps(_mm256_sub_epi32(bitsOf, _mm256_set1_epi32(1))));
    _mm256_storeu_ps(stored, _mm512_maskz_cvtpd_ps(all, y));
  }};

#include "analysis/double_trig_lanes.inc"

#undef DFT_SIMD
#undef DFT_SIMD_TARGET

}  // namespace avx512

}  // namespace

TrigCode bestTrigCode() {
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("bmi2")) return TrigCode::Avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return TrigCode::Avx2;
  return TrigCode::Baseline;
}

void decideTrigWith(TrigCode code, const TrigAngles& angles, DecidedTrig& decided) {
  switch (code) {
    case TrigCode::Avx512:
      avx512::decideLanes(angles, decided);
      return;
    case TrigCode::Avx2:
      avx2::decideLanes(angles, decided);
      return;
    case TrigCode::Baseline:
      decideLanes(angles, decided);
      return;
  }
}

void decideTrig(const TrigAngles& angles, DecidedTrig& decided) {
  static const TrigCode code = bestTrigCode();
  decideTrigWith(code, angles, decided);
}

}  // namespace dft
