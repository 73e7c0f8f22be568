// The analysis arithmetic: extended intermediates, 32-bit stores, and the
// floating-point faults judged at the operation that raises them.
#pragma once

#include <cmath>
#include <cstdint>

#include "recordio/run_failure.h"

namespace dft {

/// An extended-precision intermediate: x87 80-bit, 64-bit significand.
using Extended = long double;

/// The fault a non-finite extended result stands for: a NaN can only come
/// from 0/0 here (every operand is finite), an infinity from overflow.
[[gnu::cold, noreturn]] inline void failNonFinite(Extended value) {
  failArithmetic(std::isnan(value) ? ArithmeticFault::Invalid : ArithmeticFault::Overflow);
}

/// An extended result, judged in extended precision: checked(a * b).
[[gnu::always_inline]] inline Extended checked(Extended value) {
  if (__builtin_expect(!std::isfinite(value), 0)) failNonFinite(value);
  return value;
}

/// Stores an extended result as a 32-bit quantity; a value beyond the 32-bit
/// range is the overflow fault: store(1e39L) ends the run with status 132.
[[gnu::always_inline]] inline float store(Extended value) {
  float stored = static_cast<float>(value);
  if (__builtin_expect(std::isinf(stored), 0)) failArithmetic(ArithmeticFault::Overflow);
  return stored;
}

/// numerator / denominator in extended precision: 0/0 is "invalid", any
/// other number over zero "divide by 0".
[[gnu::always_inline]] inline Extended divide(Extended numerator, Extended denominator) {
  if (__builtin_expect(denominator == 0, 0))
    failArithmetic(numerator == 0 ? ArithmeticFault::Invalid : ArithmeticFault::DivideByZero);
  return checked(numerator / denominator);
}

/// Nearest integer, halves away from zero, as v +- 0.5 then truncation:
/// roundHalfAway(2.5L) == 3, roundHalfAway(-2.5L) == -3. A result outside
/// the signed 32-bit range is the "invalid" fault.
std::int32_t roundHalfAway(Extended value);

/// Truncation toward zero into 64 bits; |value| >= 2^63 or NaN is "invalid".
std::int64_t truncateToInt64(Extended value);

/// Base-10 logarithm: a negative argument ends the run with log10's DOMAIN
/// error, zero with its SING error.
Extended log10Extended(Extended value);

/// 10 raised to an integer, exact where the power is representable
/// (|exponent| <= 27) and correctly rounded for negative exponents there.
Extended powerOfTen(std::int32_t exponent);

}  // namespace dft
