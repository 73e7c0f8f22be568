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
#include <quadmath.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Quad = __float128;

// pi in hexadecimal, 240 fractional bits.
constexpr const char* PI_HEX =
    "3.243F6A8885A308D313198A2E03707344A4093822299F31D0082EFA98EC4E6C89452821E638D01377BE5466CF34E90C6CC0A";

// Bits of pi/2: bit i has the place value 2^-i (bit 0 is the units bit).
std::vector<int> halfPiBits() {
  std::vector<int> piBits;  // piBits[0] is the 2^1 place
  piBits.push_back(1);
  piBits.push_back(1);  // the integer part 3
  for (const char* p = PI_HEX + 2; *p != '\0'; ++p) {
    const int digit = *p <= '9' ? *p - '0' : *p - 'A' + 10;
    for (int b = 3; b >= 0; --b) piBits.push_back((digit >> b) & 1);
  }
  return piBits;  // dividing by 2 shifts every place down by one
}

Quad bitsValue(const std::vector<int>& bits, int first, int last) {
  Quad value = 0;
  for (int i = first; i <= last; ++i) {
    if (bits[i] != 0) value += scalbnq(1, -i);
  }
  return value;
}

std::string quadHex(Quad value) {
  char text[80];
  quadmath_snprintf(text, sizeof text, "%Qa", value);
  return text;
}

// The bits of pi/2 from place 2^-first on, rounded to 64 significant bits.
Quad roundedTail(const std::vector<int>& bits, int first) {
  int lead = first;
  while (bits[lead] == 0) ++lead;
  const int last = lead + 63;
  Quad value = bitsValue(bits, first, last);
  const bool roundBit = bits[last + 1] != 0;
  bool sticky = false;
  for (std::size_t i = last + 2; i < bits.size(); ++i) sticky = sticky || bits[i] != 0;
  const bool odd = bits[last] != 0;
  if (roundBit && (sticky || odd)) value += scalbnq(1, -last);
  return value;
}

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

// Taylor series of the kernels' remainders, accurate for every z in range:
// sin r = r + r^3 * sinRest(r^2), cos r = 1 - r^2 / 2 + r^4 * cosRest(r^2).
Quad sinRest(Quad z) {
  Quad term = -1 / Quad(6), sum = 0;
  for (int j = 0; j < 40; ++j) {
    sum += term;
    term *= -z / ((2 * j + 4) * Quad(2 * j + 5));
  }
  return sum;
}

Quad cosRest(Quad z) {
  Quad term = 1 / Quad(24), sum = 0;
  for (int j = 0; j < 40; ++j) {
    sum += term;
    term *= -z / ((2 * j + 5) * Quad(2 * j + 6));
  }
  return sum;
}

// Relative error of the whole function per unit error of the remainder.
Quad sinWeight(Quad z) {
  const Quad r = sqrtq(z);
  return z * r / sinq(r);
}
Quad cosWeight(Quad z) { return z * z / cosq(sqrtq(z)); }

struct Kernel {
  const char* name;
  Quad (*rest)(Quad);
  Quad (*weight)(Quad);
  int firstPower;  // power of r that the constant coefficient multiplies
};

Quad evaluate(const std::vector<Quad>& c, Quad z) {
  Quad sum = 0;
  for (std::size_t j = c.size(); j-- > 0;) sum = sum * z + c[j];
  return sum;
}

Quad weightedError(const Kernel& k, const std::vector<Quad>& c, Quad z) {
  return k.weight(z) * (evaluate(c, z) - k.rest(z));
}

// Solves the (n+2) x (n+2) Remez system by Gaussian elimination.
std::vector<Quad> solve(std::vector<std::vector<Quad>> a, std::vector<Quad> b) {
  const std::size_t n = b.size();
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < n; ++row) {
      if (fabsq(a[row][col]) > fabsq(a[pivot][col])) pivot = row;
    }
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (std::size_t row = col + 1; row < n; ++row) {
      const Quad f = a[row][col] / a[col][col];
      for (std::size_t k = col; k < n; ++k) a[row][k] -= f * a[col][k];
      b[row] -= f * b[col];
    }
  }
  std::vector<Quad> x(n);
  for (std::size_t row = n; row-- > 0;) {
    Quad s = b[row];
    for (std::size_t k = row + 1; k < n; ++k) s -= a[row][k] * x[k];
    x[row] = s / a[row][row];
  }
  return x;
}

// Minimax polynomial of the given degree on (0, zMax]; returns the
// coefficients and sets maxError to the weighted (relative) error.
std::vector<Quad> remez(const Kernel& k, int degree, Quad zMax, Quad& maxError) {
  const int m = degree + 2;
  std::vector<Quad> ref(m);
  for (int i = 0; i < m; ++i) ref[i] = zMax * (1 - cosq(M_PIq * (i + Quad(0.5)) / m)) / 2;
  std::vector<Quad> c;
  constexpr int GRID = 6000;
  for (int iteration = 0; iteration < 60; ++iteration) {
    std::vector<std::vector<Quad>> a(m, std::vector<Quad>(m));
    std::vector<Quad> b(m);
    for (int i = 0; i < m; ++i) {
      Quad p = 1;
      for (int j = 0; j <= degree; ++j, p *= ref[i]) a[i][j] = p;
      a[i][m - 1] = ((i % 2 == 0) ? 1 : -1) / k.weight(ref[i]);
      b[i] = k.rest(ref[i]);
    }
    std::vector<Quad> x = solve(a, b);
    c.assign(x.begin(), x.begin() + degree + 1);
    const Quad levelled = fabsq(x[m - 1]);
    // Locate the extremum of each run of equal sign on a dense grid.
    std::vector<Quad> extrema;
    std::vector<Quad> values;
    Quad best = 0, bestZ = 0;
    int sign = 0;
    for (int g = 1; g <= GRID; ++g) {
      const Quad z = zMax * (1 - cosq(M_PIq * g / GRID)) / 2;
      const Quad e = weightedError(k, c, z);
      const int s = e > 0 ? 1 : -1;
      if (sign != 0 && s != sign) {
        extrema.push_back(bestZ);
        values.push_back(best);
        best = 0;
      }
      sign = s;
      if (fabsq(e) > fabsq(best)) {
        best = e;
        bestZ = z;
      }
    }
    extrema.push_back(bestZ);
    values.push_back(best);
    // Keep m alternating extrema, dropping the smallest at either end.
    while (static_cast<int>(extrema.size()) > m) {
      if (fabsq(values.front()) < fabsq(values.back())) {
        extrema.erase(extrema.begin());
        values.erase(values.begin());
      } else {
        extrema.pop_back();
        values.pop_back();
      }
    }
    if (static_cast<int>(extrema.size()) < m) break;
    Quad worst = 0;
    for (Quad v : values) worst = fmaxq(worst, fabsq(v));
    ref = extrema;
    maxError = worst;
    if (worst - levelled < levelled * Quad(1e-6)) break;
  }
  return c;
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
  // Coefficients whose rounding to double costs less than 2^-72 of the
  // function's value are stored as doubles, the others as long doubles.
  std::vector<Quad> stored(exact.size());
  std::vector<bool> asDouble(exact.size());
  for (std::size_t j = 0; j < exact.size(); ++j) {
    const Quad viaDouble = static_cast<double>(exact[j]);
    const Quad cost = fabsq(viaDouble - exact[j]) * k.weight(zMax) * powq(zMax, j);
    asDouble[j] = cost < scalbnq(1, -72);
    stored[j] = asDouble[j] ? viaDouble : Quad(static_cast<long double>(exact[j]));
  }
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
