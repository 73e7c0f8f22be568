#include "analysis/double_trig.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace dft {
namespace {

using namespace trig_constants;

// Each step of double_trig_lanes.inc is the one of the same number in
// docs/fast-trig.md, whose error bound tools/fast_trig_bounds.cpp computes;
// an edit there must be made in the tool too. The steps are written once,
// for a vector of lanes, and compiled once per instruction set with that
// set's operations: the baseline (plain doubles, a vector of one), AVX2 and
// AVX-512. Every operation is a plain double operation: no contraction
// (-ffp-contract=off), so every code gives the same bits.
namespace baseline {

#define DFT_SIMD [[gnu::always_inline]] inline
#define DFT_SIMD_ENTRY

struct Lanes {
  using D = double;
  using M = bool;
  static constexpr int WIDTH = 1;
  DFT_SIMD static D set1(double v) { return v; }
  DFT_SIMD static D zero() { return 0.0; }
  DFT_SIMD static D load(const double* p) { return *p; }
  DFT_SIMD static void store(double* p, D v) { *p = v; }
  DFT_SIMD static D add(D a, D b) { return a + b; }
  DFT_SIMD static D sub(D a, D b) { return a - b; }
  DFT_SIMD static D mul(D a, D b) { return a * b; }
  DFT_SIMD static D negate(D v) { return -v; }
  DFT_SIMD static D absolute(D v) { return std::fabs(v); }
  // Ordered comparisons, false where an operand is NaN, as the vector ones.
  DFT_SIMD static M less(D a, D b) { return a < b; }
  DFT_SIMD static M greater(D a, D b) { return a > b; }
  DFT_SIMD static M equal(D a, D b) { return a == b; }
  DFT_SIMD static M notEqual(D a, D b) { return a < b || a > b; }
  DFT_SIMD static M both(M a, M b) { return a && b; }
  DFT_SIMD static M either(M a, M b) { return a || b; }
  DFT_SIMD static D keepWhere(M m, D v) { return m ? v : 0.0; }
  DFT_SIMD static D zeroWhere(M m, D v) { return m ? 0.0 : v; }
  DFT_SIMD static D select(M m, D ifFalse, D ifTrue) { return m ? ifTrue : ifFalse; }
  DFT_SIMD static unsigned bits(M m) { return m ? 1U : 0U; }
  DFT_SIMD static void storeFlags(std::uint8_t* p, M m) { *p = m ? 1 : 0; }
  // The quadrant's function from the low bits of the shifted quotient:
  // magnitude cos r on odd quadrants, sin r on even; negated on quadrants 2, 3.
  DFT_SIMD static D quadrantValue(D shifted, long long offset, D sine, D cosine) {
    const std::uint64_t quadrant = std::bit_cast<std::uint64_t>(shifted) + static_cast<std::uint64_t>(offset);
    const double magnitude = (quadrant & 1U) != 0 ? cosine : sine;
    return (quadrant & 2U) != 0 ? -magnitude : magnitude;
  }
  // float(a) and its two neighbouring floats, as doubles; float(y) stored
  // (float(-y) == -float(y): rounding to nearest is symmetric).
  DFT_SIMD static void floats(D a, D y, D& nearest, D& above, D& below, float* stored) {
    const float rounded = static_cast<float>(a);
    const std::uint32_t bitsOf = std::bit_cast<std::uint32_t>(rounded);
    nearest = rounded;
    above = std::bit_cast<float>(bitsOf + 1);
    below = std::bit_cast<float>(bitsOf - 1);
    *stored = static_cast<float>(y);
  }
};

#include "analysis/double_trig_lanes.inc"

#undef DFT_SIMD_ENTRY
#undef DFT_SIMD

}  // namespace baseline

namespace avx2 {

#define DFT_SIMD_TARGET "avx2,bmi2"
#define DFT_SIMD [[gnu::target(DFT_SIMD_TARGET), gnu::always_inline]] inline
#define DFT_SIMD_ENTRY [[gnu::target(DFT_SIMD_TARGET)]]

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

#undef DFT_SIMD_ENTRY
#undef DFT_SIMD
#undef DFT_SIMD_TARGET

}  // namespace avx2

namespace avx512 {

#define DFT_SIMD_TARGET "avx512f,avx2,bmi2"
#define DFT_SIMD [[gnu::target(DFT_SIMD_TARGET), gnu::always_inline]] inline
#define DFT_SIMD_ENTRY [[gnu::target(DFT_SIMD_TARGET)]]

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

#undef DFT_SIMD_ENTRY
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
      baseline::decideLanes(angles, decided);
      return;
  }
}

void decideTrig(const TrigAngles& angles, DecidedTrig& decided) {
  static const TrigCode code = bestTrigCode();
  decideTrigWith(code, angles, decided);
}

}  // namespace dft
