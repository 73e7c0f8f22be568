// Binary128 helpers shared by the tools that derive the sweep's sine and
// cosine constants: the bits of pi/2, the Taylor remainders of the kernels,
// their relative-error weights and a Remez exchange for minimax polynomials.
// Header-only and used by tools/trig_coefficients.cpp and
// tools/fast_trig_bounds.cpp; __float128 and libquadmath are GNU extensions.
#pragma once

#include <quadmath.h>

#include <string>
#include <vector>

namespace minimax {

using Quad = __float128;

// pi in hexadecimal, 240 fractional bits.
inline constexpr const char* PI_HEX =
    "3.243F6A8885A308D313198A2E03707344A4093822299F31D0082EFA98EC4E6C89452821E638D01377BE5466CF34E90C6CC0A";

// Bits of pi/2: bit i has the place value 2^-i (bit 0 is the units bit).
inline std::vector<int> halfPiBits() {
  std::vector<int> piBits;  // piBits[0] is the 2^1 place
  piBits.push_back(1);
  piBits.push_back(1);  // the integer part 3
  for (const char* p = PI_HEX + 2; *p != '\0'; ++p) {
    const int digit = *p <= '9' ? *p - '0' : *p - 'A' + 10;
    for (int b = 3; b >= 0; --b) piBits.push_back((digit >> b) & 1);
  }
  return piBits;  // dividing by 2 shifts every place down by one
}

inline Quad bitsValue(const std::vector<int>& bits, int first, int last) {
  Quad value = 0;
  for (int i = first; i <= last; ++i) {
    if (bits[i] != 0) value += scalbnq(1, -i);
  }
  return value;
}

inline std::string quadHex(Quad value) {
  char text[80];
  quadmath_snprintf(text, sizeof text, "%Qa", value);
  return text;
}

// Taylor series of the kernels' remainders, accurate for every z in range:
// sin r = r + r^3 * sinRest(r^2), cos r = 1 - r^2 / 2 + r^4 * cosRest(r^2).
inline Quad sinRest(Quad z) {
  Quad term = -1 / Quad(6), sum = 0;
  for (int j = 0; j < 40; ++j) {
    sum += term;
    term *= -z / ((2 * j + 4) * Quad(2 * j + 5));
  }
  return sum;
}

inline Quad cosRest(Quad z) {
  Quad term = 1 / Quad(24), sum = 0;
  for (int j = 0; j < 40; ++j) {
    sum += term;
    term *= -z / ((2 * j + 5) * Quad(2 * j + 6));
  }
  return sum;
}

// Relative error of the whole function per unit error of the remainder.
inline Quad sinWeight(Quad z) {
  const Quad r = sqrtq(z);
  return z * r / sinq(r);
}
inline Quad cosWeight(Quad z) { return z * z / cosq(sqrtq(z)); }

struct Kernel {
  const char* name;
  Quad (*rest)(Quad);
  Quad (*weight)(Quad);
  int firstPower;  // power of r that the constant coefficient multiplies
};

inline Quad evaluate(const std::vector<Quad>& c, Quad z) {
  Quad sum = 0;
  for (std::size_t j = c.size(); j-- > 0;) sum = sum * z + c[j];
  return sum;
}

inline Quad weightedError(const Kernel& k, const std::vector<Quad>& c, Quad z) {
  return k.weight(z) * (evaluate(c, z) - k.rest(z));
}

// Solves the (n+2) x (n+2) Remez system by Gaussian elimination.
inline std::vector<Quad> solve(std::vector<std::vector<Quad>> a, std::vector<Quad> b) {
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
inline std::vector<Quad> remez(const Kernel& k, int degree, Quad zMax, Quad& maxError) {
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

// The bits of pi/2 from place 2^-first on, rounded to 64 significant bits
// (ties to even): the last part of the extended reduction.
inline Quad roundedTail(const std::vector<int>& bits, int first) {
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

// The extended kernels' coefficients as stored: the minimax ones, each a
// double where rounding to double costs less than 2^-72 of the function's
// value, else rounded to the 64 bits of the x87 format.
inline std::vector<Quad> storedExtendedCoefficients(const Kernel& k, const std::vector<Quad>& exact, Quad zMax,
                                                    std::vector<bool>& asDouble) {
  std::vector<Quad> stored(exact.size());
  asDouble.assign(exact.size(), false);
  for (std::size_t j = 0; j < exact.size(); ++j) {
    const Quad viaDouble = static_cast<double>(exact[j]);
    const Quad cost = fabsq(viaDouble - exact[j]) * k.weight(zMax) * powq(zMax, j);
    asDouble[j] = cost < scalbnq(1, -72);
    stored[j] = asDouble[j] ? viaDouble : Quad(static_cast<long double>(exact[j]));
  }
  return stored;
}

}  // namespace minimax
