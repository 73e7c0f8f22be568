// pi and 2/pi in exact big-integer arithmetic, for checking the constants of
// the sweep's sine and cosine without trusting a library's or a typed value:
// pi from Machin's formula pi = 16 atan(1/5) - 4 atan(1/239), each arctangent
// summed as its series in fixed point, with every truncation counted in the
// error bound; 2/pi by long division of that integer. Header-only, for
// tools/fast_trig_bounds.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace exact_pi {

/// A non-negative integer, little-endian 32-bit limbs.
using Natural = std::vector<std::uint32_t>;

inline void trim(Natural& n) {
  while (!n.empty() && n.back() == 0) n.pop_back();
}

/// 2^bits.
inline Natural powerOfTwo(int bits) {
  Natural n(static_cast<std::size_t>(bits / 32) + 1, 0);
  n.back() = 1U << (bits % 32);
  return n;
}

inline int compare(const Natural& a, const Natural& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

inline Natural add(const Natural& a, const Natural& b) {
  Natural sum(std::max(a.size(), b.size()) + 1, 0);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < sum.size(); ++i) {
    carry += (i < a.size() ? a[i] : 0ULL) + (i < b.size() ? b[i] : 0ULL);
    sum[i] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  trim(sum);
  return sum;
}

/// a - b for a >= b.
inline Natural subtract(const Natural& a, const Natural& b) {
  Natural difference(a.size(), 0);
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t d = static_cast<std::int64_t>(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
    borrow = d < 0 ? 1 : 0;
    difference[i] = static_cast<std::uint32_t>(d + (borrow << 32));
  }
  trim(difference);
  return difference;
}

inline Natural multiplySmall(const Natural& a, std::uint32_t factor) {
  Natural product(a.size() + 1, 0);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    carry += static_cast<std::uint64_t>(a[i]) * factor;
    product[i] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  product[a.size()] = static_cast<std::uint32_t>(carry);
  trim(product);
  return product;
}

/// floor(a / divisor).
inline Natural divideSmall(const Natural& a, std::uint32_t divisor) {
  Natural quotient(a.size(), 0);
  std::uint64_t remainder = 0;
  for (std::size_t i = a.size(); i-- > 0;) {
    remainder = (remainder << 32) | a[i];
    quotient[i] = static_cast<std::uint32_t>(remainder / divisor);
    remainder %= divisor;
  }
  trim(quotient);
  return quotient;
}

inline bool bit(const Natural& n, int place) {
  const auto limb = static_cast<std::size_t>(place / 32);
  return limb < n.size() && ((n[limb] >> (place % 32)) & 1U) != 0;
}

inline int bitLength(const Natural& n) {
  if (n.empty()) return 0;
  int length = static_cast<int>(n.size() - 1) * 32;
  for (std::uint32_t top = n.back(); top != 0; top >>= 1) ++length;
  return length;
}

/// floor(2^numeratorBits / divisor), by binary long division.
inline Natural dividePowerOfTwo(int numeratorBits, const Natural& divisor) {
  Natural quotient, remainder;
  for (int place = numeratorBits; place >= 0; --place) {
    remainder = multiplySmall(remainder, 2);
    if (place == numeratorBits) remainder = add(remainder, Natural{1});
    quotient = multiplySmall(quotient, 2);
    if (compare(remainder, divisor) >= 0) {
      remainder = subtract(remainder, divisor);
      quotient = add(quotient, Natural{1});
    }
  }
  return quotient;
}

/// A fixed-point value: value ~ integer * 2^-fractionBits, within
/// error * 2^-fractionBits of the true one.
struct Fixed {
  Natural integer;
  int fractionBits;
  std::uint32_t error;
};

/// atan(1/x) * 2^fractionBits, its alternating series summed until the
/// terms vanish; each term's two truncations err by at most 2 units.
inline Fixed arctanOfInverse(std::uint32_t x, int fractionBits) {
  Natural power = divideSmall(powerOfTwo(fractionBits), x);  // 2^F / x^(2j+1)
  Natural positive, negative;
  std::uint32_t terms = 0;
  for (std::uint32_t j = 0; !power.empty(); ++j, ++terms) {
    const Natural term = divideSmall(power, 2 * j + 1);
    if (j % 2 == 0) positive = add(positive, term);
    else negative = add(negative, term);
    power = divideSmall(power, x * x);
  }
  return {subtract(positive, negative), fractionBits, 2 * terms + 1};
}

/// pi * 2^fractionBits by Machin's formula.
inline Fixed machinPi(int fractionBits) {
  const Fixed a = arctanOfInverse(5, fractionBits);
  const Fixed b = arctanOfInverse(239, fractionBits);
  return {subtract(multiplySmall(a.integer, 16), multiplySmall(b.integer, 4)), fractionBits, 16 * a.error + 4 * b.error};
}

/// The hexadecimal text "3.243F..." as an integer with 4 bits a fractional
/// digit; sets fractionBits.
inline Natural hexValue(const std::string& text, int& fractionBits) {
  Natural n;
  fractionBits = 0;
  bool afterPoint = false;
  for (const char c : text) {
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    const std::uint32_t digit = c <= '9' ? static_cast<std::uint32_t>(c - '0') : static_cast<std::uint32_t>(c - 'A' + 10);
    n = add(multiplySmall(n, 16), digit == 0 ? Natural{} : Natural{digit});
    if (afterPoint) fractionBits += 4;
  }
  return n;
}

/// n * 2^places.
inline Natural shiftLeft(Natural n, int places) {
  for (; places > 0; --places) n = multiplySmall(n, 2);
  return n;
}

/// n mod 2^places.
inline Natural lowBits(const Natural& n, int places) {
  Natural low;
  for (int place = places - 1; place >= 0; --place) {
    low = multiplySmall(low, 2);
    if (bit(n, place)) low = add(low, Natural{1});
  }
  return low;
}

/// |a - b|.
inline Natural distance(const Natural& a, const Natural& b) { return compare(a, b) >= 0 ? subtract(a, b) : subtract(b, a); }

/// A value's rounding to nearest (ties to even) at a number of significant
/// bits: `decided` is false when the error bound leaves the value so near a
/// rounding boundary that either neighbour could be the rounding.
struct Rounded {
  std::uint64_t significand;  ///< the kept bits, value ~ significand * 2^exponent
  int exponent;
  bool decided;
};

/// Rounds x (integer * 2^-fractionBits, within error units) to
/// significantBits (at most 63) significant bits.
inline Rounded roundToNearest(const Fixed& x, int significantBits) {
  const int length = bitLength(x.integer);
  const int dropped = length - significantBits;  // places below the kept bits
  std::uint64_t kept = 0;
  for (int place = length - 1; place >= dropped; --place) kept = (kept << 1) | (bit(x.integer, place) ? 1U : 0U);
  const Natural rest = lowBits(x.integer, dropped);
  const Natural half = powerOfTwo(dropped - 1);
  const Natural error{x.error};
  // Decided when every value within the error lies strictly inside one
  // rounding interval: away from the half and from the kept bits' ends.
  const bool clearOfHalf = compare(add(rest, error), half) < 0 || compare(rest, add(half, error)) > 0;
  const bool clearOfEnds = compare(rest, error) > 0 && compare(add(rest, error), powerOfTwo(dropped)) < 0;
  const bool up = compare(rest, half) > 0;
  Rounded r{kept + (up ? 1U : 0U), dropped - x.fractionBits, clearOfHalf && clearOfEnds};
  if (r.significand >> significantBits != 0) {  // rounded up to the next power of two
    r.significand >>= 1;
    ++r.exponent;
  }
  return r;
}

}  // namespace exact_pi
