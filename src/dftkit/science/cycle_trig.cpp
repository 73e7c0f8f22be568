#include "dftkit/science/cycle_trig.h"

#include <cmath>

namespace dft::science {
namespace {

// Adding and taking away 1.5 * 2^52 rounds a double below 2^51 to the
// nearest integer, in any vector lane (no rounding instruction needed).
constexpr double ROUNDER = 6755399441055744.0;

// sin(2 pi s) = x (1 - x^2 / 3! + ...) and cos(2 pi s) = 1 - x^2 / 2! + ...,
// x = 2 pi s, |s| <= 1/8: the Taylor series to x^17 and x^18, whose next
// terms are below 1e-19 there.
constexpr double SIN3 = -1.0 / 6, SIN5 = 1.0 / 120, SIN7 = -1.0 / 5040, SIN9 = 1.0 / 362880,
                 SIN11 = -1.0 / 39916800, SIN13 = 1.0 / 6227020800, SIN15 = -1.0 / 1307674368000,
                 SIN17 = 1.0 / 355687428096000;
constexpr double COS2 = -1.0 / 2, COS4 = 1.0 / 24, COS6 = -1.0 / 720, COS8 = 1.0 / 40320, COS10 = -1.0 / 3628800,
                 COS12 = 1.0 / 479001600, COS14 = -1.0 / 87178291200, COS16 = 1.0 / 20922789888000,
                 COS18 = -1.0 / 6402373705728000;

// One lane: the cycles less the nearest quarter (exact), the polynomials on
// what is left, and the quarter's turn of sine and cosine.
inline void sinCosLane(double cycles, double& sine, double& cosine) {
  const double quarters = (cycles * 4 + ROUNDER) - ROUNDER;
  const double rest = cycles - quarters * 0.25;  // exact: |rest| <= 1/8
  const double quarter = quarters - 4 * ((quarters * 0.25 + ROUNDER) - ROUNDER);  // -2 .. 2, its turn mod 4
  const double x = 2 * M_PI * rest;
  const double x2 = x * x;
  const double s =
      x + x * x2 *
              (SIN3 + x2 * (SIN5 + x2 * (SIN7 + x2 * (SIN9 + x2 * (SIN11 + x2 * (SIN13 + x2 * (SIN15 + x2 * SIN17)))))));
  const double c =
      1 + x2 * (COS2 + x2 * (COS4 + x2 * (COS6 + x2 * (COS8 + x2 * (COS10 + x2 * (COS12 + x2 * (COS14 + x2 * (COS16 + x2 * COS18))))))));
  // A quarter turn on: sin -> cos, cos -> -sin; half a turn: both negated.
  // Chosen by arithmetic on the small integer q (exact: products by 0, 1
  // and -1), which every vector width runs without branches.
  const double q2 = quarter * quarter;
  const double odd = q2 * (4 - q2) / 3;   // 1 for q = +-1, else 0
  const double half = q2 * (q2 - 1) / 12;  // 1 for q = +-2, else 0
  const double even = 1 - odd;
  const double evenSign = 1 - 2 * half;
  const double turnedSine = even * s + odd * c;
  const double turnedCosine = even * c + odd * s;
  sine = (odd * quarter + even * evenSign) * turnedSine;
  cosine = (even * evenSign - odd * quarter) * turnedCosine;
}

// The lanes' loop, built for each instruction set; the loader picks the
// widest the processor runs. Without fused multiply-add every build gives
// the same bits.
__attribute__((target_clones("avx512f", "avx2", "default"))) void sinCosLoop(const double* __restrict cycles,
                                                                           double* __restrict sines,
                                                                           double* __restrict cosines,
                                                                           std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) sinCosLane(cycles[k], sines[k], cosines[k]);
}

}  // namespace

void sinCosOfCycles(std::span<const double> cycles, std::span<double> sines, std::span<double> cosines) {
  sinCosLoop(cycles.data(), sines.data(), cosines.data(), cycles.size());
}

}  // namespace dft::science
