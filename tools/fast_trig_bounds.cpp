// Derives and proves the constants of src/analysis/trig_constants.h: 2/pi
// and pi from exact big-integer arithmetic, the range and the splits of pi/2
// of both reductions, the minimax kernels in double and in extended, and the
// error bound that the sweep's rounding test relies on. The bound
// also covers the error of the extended evaluation (extended_trig.h), which
// defines the sweep's values. docs/fast-trig.md is the proof this tool
// computes the numbers of, step by step in the same order. Run it by hand
// when a kernel or a constant changes; it exits 1 when a constant of the
// header is not the one derived or the bound is not proven by the figures:
//
//   build/tools/fast_trig_bounds
//
// Everything is computed in binary128 (113-bit significand), and every
// quantity printed is an upper bound: the weighted approximation errors come
// from a Taylor enclosure of the error function on every cell of a grid, not
// from samples.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/trig_constants.h"
#include "exact_pi.h"
#include "minimax.h"

namespace {

using namespace minimax;
namespace tc = dft::trig_constants;

const Quad U53 = scalbnq(1, -53);  // unit roundoff of double
const Quad U64 = scalbnq(1, -64);  // unit roundoff of the x87 extended format
// The reduced argument's range, as for the extended kernels: pi/4 plus the
// error of the quotient taken with 2/pi rounded (below 2^-20.6, step 0).
const Quad R_MAX = M_PI_4q + scalbnq(1, tc::REDUCED_MARGIN_EXPONENT);
const Quad Z_MAX = R_MAX * R_MAX;

double log2Of(Quad value) { return static_cast<double>(log2q(value)); }

Quad gamma(int operations, Quad u) { return operations * u / (1 - operations * u); }

// The largest |k|: |theta| < RANGE_LIMIT, k = round(theta * 2/pi).
const Quad K_MAX = floorq(tc::RANGE_LIMIT * M_2_PIq) + 1;

// Significant bits of a non-zero value, from its leading to its last set bit.
int significantBits(Quad value) {
  Quad m = scalbnq(fabsq(value), 112 - ilogbq(value));  // an integer of 113 bits
  int bits = 113;
  while (fmodq(m, 2) == 0) {
    m /= 2;
    --bits;
  }
  return bits;
}

// The exponent of a value's last set bit.
int lastPlace(Quad value) { return ilogbq(value) - significantBits(value) + 1; }

bool report(bool holds, const char* what) {
  std::printf("  %-72s %s\n", what, holds ? "holds" : "FAILS");
  return holds;
}

// ---- Step 0: 2/pi, pi and the range ----------------------------------------

// pi by Machin's series in exact integer arithmetic: the typed digits of pi
// (which the splits of pi/2 come from) must agree with it, and TWO_OVER_PI
// must be the double nearest 2/pi, a rounding the error bound decides.
bool checkTwoOverPi() {
  using namespace exact_pi;
  constexpr int FRACTION_BITS = 480;
  const Fixed pi = machinPi(FRACTION_BITS);
  int typedBits = 0;
  const Natural typed = hexValue(PI_HEX, typedBits);
  const Natural gap = distance(shiftLeft(typed, FRACTION_BITS - typedBits), pi.integer);
  const bool digitsAgree = compare(gap, add(Natural{pi.error}, powerOfTwo(FRACTION_BITS - typedBits))) <= 0;
  std::printf("  pi by Machin's series to 2^-%d (within %u units); the typed digits: %d places\n", FRACTION_BITS,
              pi.error, typedBits);
  // 2^(2F+1) / (pi 2^F) = 2/pi 2^F, within the error of pi's integer and 1.
  const Fixed twoOverPi{dividePowerOfTwo(2 * FRACTION_BITS + 1, pi.integer), FRACTION_BITS, pi.error + 1};
  const Rounded nearest = roundToNearest(twoOverPi, 53);
  const double derived = std::ldexp(static_cast<double>(nearest.significand), nearest.exponent);
  std::printf("  RN53(2/pi) = %a; header %a\n", derived, tc::TWO_OVER_PI);
  bool ok = report(digitsAgree, "the typed digits of pi agree with the series");
  ok = report(nearest.decided, "the rounding of 2/pi to double is decided") && ok;
  ok = report(derived == tc::TWO_OVER_PI, "TWO_OVER_PI is 2/pi rounded to the nearest double") && ok;
  return ok;
}

// The range and what it implies: |k| < 2^31 (every product k * part below
// is exact because of it), the low part's limit, the shifts, the reduced
// range's margin and the extended evaluation's tiny-angle cut.
bool checkRange() {
  const double belowLimit = std::nextafter(tc::RANGE_LIMIT, 0.0);
  const Quad lowLimit = scalbnq(1, ilogbq(belowLimit) - 53);
  // |theta 2/pi - k| <= 1/2 + quotient error: 2/pi rounded, the product
  // rounded, and the low part left out of the product.
  const Quad quotientError = tc::RANGE_LIMIT * fabsq(tc::TWO_OVER_PI - M_2_PIq) +
                             tc::RANGE_LIMIT * tc::TWO_OVER_PI * U53 + tc::LOW_PART_LIMIT * M_2_PIq;
  const Quad reducedMargin = quotientError * M_PI_2q;
  std::printf("  |k| <= %.0f; |theta 2/pi - k| <= 1/2 + 2^%.2f; |r| <= pi/4 + 2^%.2f\n", static_cast<double>(K_MAX),
              log2Of(quotientError), log2Of(reducedMargin));
  bool ok = report(K_MAX < scalbnq(1, 31), "|k| < 2^31");
  ok = report(tc::LOW_PART_LIMIT == lowLimit, "LOW_PART_LIMIT is half a double unit just below RANGE_LIMIT") && ok;
  ok = report(tc::DOUBLE_SHIFT == 3 * scalbnq(1, 51) && K_MAX < scalbnq(1, 51), "DOUBLE_SHIFT = 1.5 2^52 keeps k + shift in one binade") && ok;
  ok = report(tc::EXTENDED_SHIFT == 3 * scalbnq(1, 62) && K_MAX < scalbnq(1, 62), "EXTENDED_SHIFT = 1.5 2^63 likewise in extended") && ok;
  ok = report(reducedMargin < scalbnq(1, tc::REDUCED_MARGIN_EXPONENT), "the reduced range pi/4 + 2^REDUCED_MARGIN_EXPONENT covers it") && ok;
  const Quad tiny = tc::EXTENDED_TINY_ANGLE;
  ok = report(tiny * tiny / 6 < U64 && tiny * tiny / 2 <= U64 / 2, "below EXTENDED_TINY_ANGLE, x and 1 are the rounded sine and cosine") && ok;
  return ok;
}

// ---- Step 1: the double-precision reduction --------------------------------

struct Reduction {
  Quad parts[4];
  Quad representationError;  // |pi/2 - (C1 + C2 + C3 + C4)|
};

Reduction halfPiSplit() {
  const std::vector<int> bits = halfPiBits();
  Reduction r{};
  // C1, C2, C3: 22 places each (2^0..2^-21, 2^-22..2^-43, 2^-44..2^-65), so
  // that k * Ci is exact in double for |k| < 2^31. C4: the rest, rounded.
  r.parts[0] = bitsValue(bits, 0, 21);
  r.parts[1] = bitsValue(bits, 22, 43);
  r.parts[2] = bitsValue(bits, 44, 65);
  const Quad rest = bitsValue(bits, 66, static_cast<int>(bits.size()) - 1);
  r.parts[3] = static_cast<double>(rest);
  // rest carries the digits to 2^-239, and Quad holds it to 2^-178.
  r.representationError = fabsq(rest - r.parts[3]) + scalbnq(1, -177);
  return r;
}

bool checkSplit(const Reduction& r) {
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    const Quad stored = tc::HALF_PI_PARTS[i];
    std::printf("  C%d = %-24a %s\n", i + 1, static_cast<double>(r.parts[i]), stored == r.parts[i] ? "(as in the header)" : "DIFFERS from the header");
    ok = ok && stored == r.parts[i];
  }
  std::printf("  |pi/2 - (C1 + C2 + C3 + C4)| <= 2^%.2f\n", log2Of(r.representationError));
  // k * Ci exact in double: 31 bits of k and at most 22 of each part.
  bool exact = true;
  for (int i = 0; i < 3; ++i) exact = exact && significantBits(tc::HALF_PI_PARTS[i]) <= 53 - 31;
  ok = report(exact, "k * C1, k * C2, k * C3 are exact in double") && ok;
  ok = report(lastPlace(tc::HALF_PI_PARTS[0]) >= -21, "C1 is a multiple of 2^-21 (high - k C1 exact)") && ok;
  return ok;
}

// The extended reduction's parts, from the same digits: P1 places 2^0..2^-32,
// P2 2^-33..2^-64, P3 2^-65..2^-97, P4 the rest rounded to 64 bits.
bool checkExtendedSplit(Quad& representationError) {
  const std::vector<int> bits = halfPiBits();
  const Quad parts[4] = {bitsValue(bits, 0, 32), bitsValue(bits, 33, 64), bitsValue(bits, 65, 97), roundedTail(bits, 98)};
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    const Quad stored = tc::EXTENDED_HALF_PI_PARTS[i];
    std::printf("  P%d = %-28s %s\n", i + 1, quadHex(parts[i]).c_str(), stored == parts[i] ? "(as in the header)" : "DIFFERS from the header");
    ok = ok && stored == parts[i];
  }
  // Quad holds the rest to 2^-210; the digits go far beyond 2^-167.
  representationError = fabsq(bitsValue(bits, 98, static_cast<int>(bits.size()) - 1) - parts[3]) + scalbnq(1, -200);
  std::printf("  |pi/2 - (P1 + P2 + P3 + P4)| <= 2^%.2f\n", log2Of(representationError));
  const bool productsExact = significantBits(tc::EXTENDED_HALF_PI_PARTS[0]) <= 64 - 31 &&
                             significantBits(tc::EXTENDED_HALF_PI_PARTS[2]) <= 64 - 31;
  ok = report(productsExact, "k * P1 and k * P3 are exact in extended") && ok;
  ok = report(lastPlace(tc::EXTENDED_HALF_PI_PARTS[1]) >= -64 && significantBits(tc::EXTENDED_HALF_PI_PARTS[1]) <= 64 - 31,
              "k * P2 exact and on the 2^-64 grid") && ok;
  return ok;
}

// Absolute error of rh as the reduced argument, beside u * |rh| (doc step 1).
Quad fastReductionError(const Reduction& r) {
  // |s1|, |s2| <= R_MAX + K_MAX * (C3 + C4) + 2^-23 (theta's low part).
  const Quad sMax = R_MAX + K_MAX * (r.parts[2] + r.parts[3]) + scalbnq(1, -23);
  const Quad e12 = 2 * U53 * sMax;            // |e1 + e2|
  const Quad kC4 = K_MAX * r.parts[3];        // |k * C4|
  const Quad tail = (e12 + kC4) * (1 + U53);  // |e12 - RN(k * C4)|, rounded
  const Quad error = U53 * e12 + U53 * kC4 + U53 * tail + K_MAX * r.representationError;
  std::printf("  |s1|, |s2| <= %.6f; |k| <= %.0f; |tail| <= 2^%.2f\n", static_cast<double>(sMax), static_cast<double>(K_MAX), log2Of(tail));
  std::printf("  |rh - r| <= u * |rh| + 2^%.2f\n", log2Of(error));
  return error;
}

// The extended reduction of extended_trig.h, every step taken as rounded.
Quad extendedReductionError(Quad representationError) {
  const Quad middle = K_MAX * tc::EXTENDED_HALF_PI_PARTS[2];  // |k * P3| < 2^-33.9
  const Quad headLessHi = U64 * (middle + U64);               // RN of head - hi
  const Quad kP4 = K_MAX * tc::EXTENDED_HALF_PI_PARTS[3];     // |k * P4|
  const Quad lo = U64 + kP4;                                  // |lo| before its roundings
  const Quad error = headLessHi + U64 * U64 + U64 * kP4 + U64 * lo + K_MAX * representationError;
  std::printf("  extended: |hi + lo - r| <= 2^%.2f, |lo| <= 2^-64 |hi| + 2^%.2f\n", log2Of(error), log2Of(kP4 + error));
  return error;
}

// ---- Step 2: the kernels' approximation errors -----------------------------

using Series = std::vector<Quad>;

// Taylor coefficients (in z = r^2) of sinRest and cosRest.
Series restSeries(bool sine) {
  Series s;
  Quad term = sine ? -1 / Quad(6) : 1 / Quad(24);
  for (int j = 0; j < 60; ++j) {
    s.push_back(term);
    const int a = sine ? 2 * j + 4 : 2 * j + 5;
    term *= -1 / (Quad(a) * (a + 1));
  }
  return s;
}

// d^m/dz^m of sum d_j z^j at z.
Quad derivative(const Series& d, int m, Quad z) {
  Quad sum = 0;
  for (std::size_t j = d.size(); j-- > static_cast<std::size_t>(m);) {
    Quad falling = 1;
    for (int i = 0; i < m; ++i) falling *= static_cast<Quad>(j - i);
    sum = sum * z + d[j] * falling;
  }
  return sum;
}

// An upper bound of the weighted error of the polynomial `c` against the
// kernel's remainder over (0, zMax]: on each cell [z0, z0 + h] the error
// D(z) = c(z) - rest(z) is within its cubic Taylor polynomial at z0 plus
// h^4/24 max|D''''|, and the weight is increasing.
Quad provenWeightedError(const Kernel& k, const std::vector<Quad>& c, bool sine, Quad zMax) {
  Series d = restSeries(sine);
  for (std::size_t j = 0; j < c.size(); ++j) d[j] = c[j] - d[j];
  for (std::size_t j = c.size(); j < d.size(); ++j) d[j] = -d[j];
  Quad fourth = 0;
  for (std::size_t j = 4; j < d.size(); ++j) fourth += fabsq(d[j]) * Quad(j) * (j - 1) * (j - 2) * (j - 3) * powq(zMax, j - 4);
  constexpr int CELLS = 4096;
  const Quad h = zMax / CELLS;
  Quad worst = 0;
  for (int i = 0; i < CELLS; ++i) {
    const Quad z0 = zMax * i / CELLS;
    Quad bound = powq(h, 4) / 24 * fourth;
    Quad power = 1, factorial = 1;
    for (int m = 0; m <= 3; ++m, power *= h, factorial *= m) bound += fabsq(derivative(d, m, z0)) * power / factorial;
    worst = fmaxq(worst, bound * k.weight(z0 + h));
  }
  // Slack for the binary128 arithmetic of the enclosure and the series
  // truncated after 60 terms.
  return worst * (1 + scalbnq(1, -80)) + scalbnq(1, -110);
}

std::vector<Quad> asQuads(const double* values, int count) { return std::vector<Quad>(values, values + count); }

// The double kernels: Remez at the header's degree, rounded to double; the
// header's coefficients must be these.
bool deriveDoubleKernel(const Kernel& k, bool sine, const double* stored, int count, Quad& proven) {
  Quad minimaxError = 0;
  const std::vector<Quad> exact = remez(k, count - 1, Z_MAX, minimaxError);
  bool same = true;
  std::printf("  %s, %d coefficients (last power r^%d): minimax error 2^%.2f\n", k.name, count, k.firstPower + 2 * (count - 1), log2Of(minimaxError));
  for (int j = 0; j < count; ++j) {
    const double rounded = static_cast<double>(exact[j]);
    same = same && rounded == stored[j];
    std::printf("    r^%-2d %-24a %s\n", k.firstPower + 2 * j, rounded, rounded == stored[j] ? "" : "DIFFERS from the header");
  }
  proven = provenWeightedError(k, asQuads(stored, count), sine, Z_MAX);
  std::printf("    proven weighted error of the stored coefficients: 2^%.2f\n", log2Of(proven));
  return same;
}

// ---- Step 3: the rounding errors of the evaluations ------------------------

Quad absSum(const std::vector<Quad>& c, Quad z, int extraPower) {
  // sum |c_j| (j + extraPower) z^j with extraPower < 0 meaning no factor.
  Quad sum = 0;
  for (std::size_t j = 0; j < c.size(); ++j) sum += fabsq(c[j]) * (extraPower < 0 ? 1 : Quad(j + extraPower)) * powq(z, j);
  return sum;
}

// Relative error bound of y = r + (r z) S(z), rounded as the code does, with
// unit roundoff u, against sin r; mu the weighted approximation error. With
// loCos, the extended form: + lo * (1 - z/2) inside, |lo| <= u |r| + loAbs
// (its absolute part is returned in absolute).
Quad sineKernelError(const std::vector<Quad>& s, Quad mu, Quad u, Quad& absolute, bool withLo, Quad loAbs) {
  const int n = static_cast<int>(s.size()) - 1;
  const Quad zHat = Z_MAX * (1 + u);
  const Quad rho = R_MAX / sinq(R_MAX);  // |r| / |sin r|
  const Quad sBar = absSum(s, zHat, -1);
  const Quad horner = zHat * ((2 * u + u * u) + (1 + u) * (1 + u) * gamma(2 * n, u)) * sBar;
  const Quad zError = u * Z_MAX * absSum(s, zHat, 1);
  Quad relative = rho * (horner + zError) + mu;
  absolute = 0;
  if (withLo) {
    // lo * RN(1 - z/2): |lo| (z^2/24 + 3u); the neglected lo^2/2; the sum of
    // the two small terms rounded: u (|T| + |L|).
    const Quad loRel = u;
    // z^2/24 <= |r| R_MAX^3/24 makes the absolute part of lo relative too.
    relative += rho * (loRel * (Z_MAX * Z_MAX / 24 + 3 * u) + loAbs * R_MAX * Z_MAX / 24 +
                       u * (zHat * sBar * (1 + 16 * u) + loRel * (1 + u)));
    absolute = loAbs * 3 * u + u * loAbs * (1 + u) + (loRel * R_MAX + loAbs) * (loRel * R_MAX + loAbs);
  }
  return u + relative * (1 + u) / (1 - relative);
}

// Relative error bound of y = w + (e + (z z) C(z)), w + e = 1 - z/2 exactly,
// against cos r. With withLo, the extended form's - hi * lo in the small sum.
Quad cosineKernelError(const std::vector<Quad>& c, Quad mu, Quad u, Quad& absolute, bool withLo, Quad loAbs) {
  const int n = static_cast<int>(c.size()) - 1;
  const Quad zHat = Z_MAX * (1 + u);
  const Quad cBar = absSum(c, zHat, -1);
  const Quad tMax = zHat * zHat * (1 + u) * (1 + u) * cBar * (1 + gamma(2 * n, u));
  const Quad horner = zHat * zHat * ((2 * u + u * u) + (1 + u) * (1 + u) * gamma(2 * n, u)) * cBar;
  // d/dz (-z/2 + z^2 C(z)) <= 1/2 + sum |C_j| (j + 2) z^(j+1)
  const Quad zError = u * Z_MAX * (Quad(0.5) + zHat * absSum(c, zHat, 2));
  Quad small = u * (u + tMax) * (1 + u) + horner + zError;
  absolute = 0;
  if (withLo) {
    // - RN(hi * lo): |hi lo| <= R_MAX (u R_MAX + loAbs); its rounding, the
    // neglected lo hi^3/6 and lo^2/2, and the small sum's rounding grows.
    const Quad hiLo = R_MAX * (u * R_MAX + loAbs);
    small += u * tMax + 3 * u * hiLo + hiLo * Z_MAX / 6 + (u * R_MAX + loAbs) * (u * R_MAX + loAbs) / 2;
  }
  const Quad relative = small / cosq(R_MAX) + mu;
  return u + relative * (1 + u) / (1 - relative);
}

// ---- The extended kernels' coefficients ------------------------------------

// Remez at the header's degree, stored by the rule of
// storedExtendedCoefficients; the header's coefficients must be these.
bool deriveExtendedKernel(const Kernel& k, const long double* stored, int count) {
  Quad minimaxError = 0;
  std::vector<bool> asDouble;
  const std::vector<Quad> derived = storedExtendedCoefficients(k, remez(k, count - 1, Z_MAX, minimaxError), Z_MAX, asDouble);
  bool same = true;
  for (int j = 0; j < count; ++j) same = same && derived[static_cast<std::size_t>(j)] == Quad(stored[j]);
  std::printf("  extended %s, %d coefficients: %s\n", k.name, count, same ? "as in the header" : "DIFFER from the header");
  return same;
}

std::vector<Quad> asQuads(const long double* values, int count) { return std::vector<Quad>(values, values + count); }

}  // namespace

int main() {
  bool ok = true;
  std::puts("Step 0. 2/pi, pi and the range, from exact arithmetic");
  ok = checkTwoOverPi() && ok;
  ok = checkRange() && ok;

  std::puts("\nStep 1. Reduction of the double evaluation (docs/fast-trig.md, step 1)");
  const Reduction split = halfPiSplit();
  ok = checkSplit(split) && ok;
  const Quad delta = fastReductionError(split);
  Quad extendedRepresentation = 0;
  ok = checkExtendedSplit(extendedRepresentation) && ok;
  const Quad deltaExtended = extendedReductionError(extendedRepresentation);

  std::puts("\nStep 2. Kernels: minimax in double and their proven approximation errors");
  const Kernel sinK{"sin", sinRest, sinWeight, 3};
  const Kernel cosK{"cos", cosRest, cosWeight, 4};
  Quad muSin = 0, muCos = 0;
  ok = deriveDoubleKernel(sinK, true, tc::SINE_COEFFICIENTS, tc::SINE_TERMS, muSin) && ok;
  ok = deriveDoubleKernel(cosK, false, tc::COSINE_COEFFICIENTS, tc::COSINE_TERMS, muCos) && ok;
  ok = deriveExtendedKernel(sinK, tc::EXTENDED_SINE_COEFFICIENTS, tc::EXTENDED_TERMS) && ok;
  ok = deriveExtendedKernel(cosK, tc::EXTENDED_COSINE_COEFFICIENTS, tc::EXTENDED_TERMS) && ok;
  const std::vector<Quad> extendedSine = asQuads(tc::EXTENDED_SINE_COEFFICIENTS, tc::EXTENDED_TERMS);
  const std::vector<Quad> extendedCosine = asQuads(tc::EXTENDED_COSINE_COEFFICIENTS, tc::EXTENDED_TERMS);
  const Quad muSinX = provenWeightedError(sinK, extendedSine, true, Z_MAX);
  const Quad muCosX = provenWeightedError(cosK, extendedCosine, false, Z_MAX);
  std::printf("  extended kernels, proven weighted error: sin 2^%.2f, cos 2^%.2f\n", log2Of(muSinX), log2Of(muCosX));

  std::puts("\nStep 3. Rounding errors of the evaluations, relative to the value");
  Quad unused = 0;
  const Quad sinKernel = sineKernelError(asQuads(tc::SINE_COEFFICIENTS, tc::SINE_TERMS), muSin, U53, unused, false, 0);
  const Quad cosKernel = cosineKernelError(asQuads(tc::COSINE_COEFFICIENTS, tc::COSINE_TERMS), muCos, U53, unused, false, 0);
  // The reduction's u |rh| joins the relative part: |rh| <= rho |sin rh|, and
  // |sin| <= tan(R_MAX) |cos| on the range.
  const Quad rho = R_MAX / sinq(R_MAX);
  const Quad fastRelative = fmaxq(sinKernel + U53 * rho * (1 + sinKernel), cosKernel + U53 * R_MAX * tanq(R_MAX) * (1 + cosKernel));
  std::printf("  double: sin kernel 2^%.2f, cos kernel 2^%.2f; with the reduction: |y - f(x)| <= 2^%.2f |y| + 2^%.2f\n",
              log2Of(sinKernel), log2Of(cosKernel), log2Of(fastRelative), log2Of(delta));
  const Quad loAbs = K_MAX * tc::EXTENDED_HALF_PI_PARTS[3] + deltaExtended;
  Quad sinXAbs = 0, cosXAbs = 0;
  const Quad sinX = sineKernelError(extendedSine, muSinX, U64, sinXAbs, true, loAbs);
  const Quad cosX = cosineKernelError(extendedCosine, muCosX, U64, cosXAbs, true, loAbs);
  const Quad extendedRelative = fmaxq(sinX, cosX);
  const Quad extendedAbsolute = fmaxq(sinXAbs, cosXAbs) + deltaExtended;
  std::printf("  extended: sin kernel 2^%.2f, cos kernel 2^%.2f; |X - f(x)| <= 2^%.2f |f(x)| + 2^%.2f\n", log2Of(sinX),
              log2Of(cosX), log2Of(extendedRelative), log2Of(extendedAbsolute));

  std::puts("\nStep 4. The bound of the rounding test: |X - y| <= E = EPS_REL |y| + EPS_ABS");
  // |X - y| <= |X - f| + |f - y|, |f| <= (1 + fastRelative) |y| + delta; the
  // endpoints y -+ E are rounded outward by 2u |y| more; E itself is rounded
  // once more (u), and EPS_REL |y| is exact (a power of two).
  const Quad relative = (fastRelative + extendedRelative * (1 + fastRelative) + 2 * U53) * (1 + 2 * U53);
  const Quad absolute = (delta + extendedAbsolute + extendedRelative * delta) * (1 + 2 * U53);
  std::printf("  needed: %.4Lg |y| + %.4Lg, that is 2^%.3f |y| + 2^%.3f\n", static_cast<long double>(relative),
              static_cast<long double>(absolute), log2Of(relative), log2Of(absolute));
  const bool proven = tc::BOUND_RELATIVE >= relative && tc::BOUND_ABSOLUTE >= absolute;
  std::printf("  header: EPS_REL = 2^%.0f, EPS_ABS = 2^%.0f: %s\n", log2Of(tc::BOUND_RELATIVE), log2Of(tc::BOUND_ABSOLUTE),
              proven ? "proven" : "NOT PROVEN");
  ok = ok && proven;
  return ok ? 0 : 1;
}
