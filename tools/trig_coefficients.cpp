// Derives the constants of src/analysis/extended_trig.h: the split of pi/2
// used for the argument reduction and the minimax polynomials of the sine and
// cosine kernels on [-pi/4, pi/4]. The build makes it (so that it keeps
// compiling); run it by hand when the kernels change:
//
//   build/tools/trig_coefficients
//
// Everything is computed in binary128 (113-bit significand); pi itself comes
// from the hexadecimal digits below, which are checked against the library's
// 113-bit value before use.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "minimax.h"

namespace {

using namespace minimax;

void printReduction() {
  const std::vector<int> bits = halfPiBits();
  const Quad check = bitsValue(bits, 0, 112) + (bits[113] != 0 ? scalbnq(1, -112) : Quad(0));
  if (check != M_PI_2q) {
    std::puts("pi digits disagree with M_PI_2q");
    std::exit(1);
  }
  // P1: 33 bits (places 2^0..2^-32), so k * P1 is exact for |k| < 2^31.
  // P2: places 2^-33..2^-64, so x - k * P1 - k * P2 stays on the 2^-64 grid.
  // P3: 33 bits (places 2^-65..2^-97), k * P3 exact again.
  // P4: the rest, rounded to 64 bits.
  const Quad p1 = bitsValue(bits, 0, 32);
  const Quad p2 = bitsValue(bits, 33, 64);
  const Quad p3 = bitsValue(bits, 65, 97);
  const Quad p4 = roundedTail(bits, 98);
  std::printf("2/pi   %s  (as double: %a)\n", quadHex(M_2_PIq).c_str(), static_cast<double>(M_2_PIq));
  std::printf("P1     %s  (as double: %a)\n", quadHex(p1).c_str(), static_cast<double>(p1));
  std::printf("P2     %s  (as double: %a)\n", quadHex(p2).c_str(), static_cast<double>(p2));
  std::printf("P3     %s  (as double: %a)\n", quadHex(p3).c_str(), static_cast<double>(p3));
  std::printf("P4     %s\n", quadHex(p4).c_str());
  if (static_cast<double>(p1) != p1 || static_cast<double>(p2) != p2 || static_cast<double>(p3) != p3 ||
      static_cast<long double>(p4) != p4) {
    std::puts("a part is not exact in its format");
    std::exit(1);
  }
  const int lastPlace = static_cast<int>(logbq(p4)) - 63;
  std::printf("P1 + P2 + P3 + P4 carries pi/2 to the place 2^%d\n", lastPlace);
}

Quad maxWeightedError(const Kernel& k, const std::vector<Quad>& c, Quad zMax) {
  Quad worst = 0;
  for (int g = 1; g <= 200000; ++g) {
    worst = fmaxq(worst, fabsq(weightedError(k, c, zMax * g / 200000)));
  }
  return worst;
}

void printKernel(const Kernel& k, int degree, Quad zMax) {
  Quad minimaxError = 0;
  const std::vector<Quad> exact = remez(k, degree, zMax, minimaxError);
  std::vector<bool> asDouble;
  const std::vector<Quad> stored = storedExtendedCoefficients(k, exact, zMax, asDouble);
  std::printf("%s, degree %d in r^2 (last power r^%d): minimax error 2^%.2f, after rounding 2^%.2f\n", k.name,
              degree, k.firstPower + 2 * degree, static_cast<double>(log2q(minimaxError)),
              static_cast<double>(log2q(maxWeightedError(k, stored, zMax))));
  for (std::size_t j = 0; j < stored.size(); ++j) {
    std::printf("  r^%-2zu %-40s %s\n", k.firstPower + 2 * j, quadHex(stored[j]).c_str(),
                asDouble[j] ? "double" : "long double");
  }
}

}  // namespace

int main() {
  printReduction();
  // The reduced argument stays within pi/4 plus the error of the quotient
  // x * 2/pi, taken with 2/pi as a double (below 1.4e-7 for |x| < 2^31); the
  // margin of 2^-20 covers it.
  const Quad rMax = M_PI_4q + scalbnq(1, -20);
  const Quad zMax = rMax * rMax;
  const Kernel sinKernel{"sin", sinRest, sinWeight, 3};
  const Kernel cosKernel{"cos", cosRest, cosWeight, 4};
  // Degree 6 is the first whose minimax error is far below the rounding of
  // the leading coefficients to 64 bits; degree 5 and 7 are shown beside it.
  for (int degree = 5; degree <= 7; ++degree) printKernel(sinKernel, degree, zMax);
  for (int degree = 5; degree <= 7; ++degree) printKernel(cosKernel, degree, zMax);
}
