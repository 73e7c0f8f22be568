// The analysis arithmetic: extended intermediates, 32-bit stores, and the
// floating-point faults judged at the operation that raises them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/fault_kinds.h"

namespace dft {

/// An extended-precision intermediate: x87 80-bit, 64-bit significand.
using Extended = long double;

// Every result of the analysis is defined in the x87 format; a platform whose
// long double is anything else would compute other numbers, so it must not build.
static_assert(std::numeric_limits<Extended>::digits == 64, "the analysis needs the x87 80-bit long double");

/// How the arithmetic meets a fault. EndRunAtFault, the default, ends the run
/// at the faulting operation (fault_policy.h, which a caller that takes the
/// default includes); HoldFault throws the fault as a HeldFault, for a worker
/// thread that must hand it back to the main thread instead.
struct EndRunAtFault;
struct HoldFault;

/// A fault met by the arithmetic and held as a value, to be raised on the main
/// thread by raiseHeldFault: an arithmetic fault, or a math function's error.
struct HeldFault {
  enum class Kind : std::uint8_t { Arithmetic, TotalLoss, FunctionError } kind;
  ArithmeticFault arithmetic;  ///< for Arithmetic
  const char* functionName;    ///< for TotalLoss ("cos" or "sin") and FunctionError ("log10")
  FunctionErrorKind functionError = FunctionErrorKind::TotalLoss;  ///< for FunctionError
};

struct HoldFault {
  [[gnu::cold, noreturn]] static void arithmetic(ArithmeticFault fault) {
    throw HeldFault{HeldFault::Kind::Arithmetic, fault, nullptr};
  }
  [[gnu::cold, noreturn]] static void totalLoss(const char* functionName) {
    throw HeldFault{HeldFault::Kind::TotalLoss, ArithmeticFault::Invalid, functionName};
  }
  [[gnu::cold, noreturn]] static void functionError(const char* functionName, FunctionErrorKind kind) {
    throw HeldFault{HeldFault::Kind::FunctionError, ArithmeticFault::Invalid, functionName, kind};
  }
};

/// The fault a non-finite extended result stands for: a NaN can only come
/// from 0/0 here (every operand is finite), an infinity from overflow.
template <typename Faults = EndRunAtFault>
[[gnu::cold, noreturn]] inline void failNonFinite(Extended value) {
  Faults::arithmetic(std::isnan(value) ? ArithmeticFault::Invalid : ArithmeticFault::Overflow);
}

/// An extended result, judged in extended precision: checked(a * b).
template <typename Faults = EndRunAtFault>
[[gnu::always_inline]] inline Extended checked(Extended value) {
  if (__builtin_expect(!std::isfinite(value), 0)) failNonFinite<Faults>(value);
  return value;
}

/// Stores an extended result as a 32-bit quantity; a value beyond the 32-bit
/// range is the overflow fault: store(1e39L) ends the run with status 132.
template <typename Faults = EndRunAtFault>
[[gnu::always_inline]] inline float store(Extended value) {
  float stored = static_cast<float>(value);
  if (__builtin_expect(std::isinf(stored), 0)) Faults::arithmetic(ArithmeticFault::Overflow);
  return stored;
}

/// numerator / denominator in extended precision: 0/0 is "invalid", any
/// other number over zero "divide by 0".
template <typename Faults = EndRunAtFault>
[[gnu::always_inline]] inline Extended divide(Extended numerator, Extended denominator) {
  if (__builtin_expect(denominator == 0, 0))
    Faults::arithmetic(numerator == 0 ? ArithmeticFault::Invalid : ArithmeticFault::DivideByZero);
  return checked<Faults>(numerator / denominator);
}

/// Nearest integer, halves away from zero, as v +- 0.5 then truncation:
/// roundHalfAway(2.5L) == 3, roundHalfAway(-2.5L) == -3. A result outside
/// the signed 32-bit range is the "invalid" fault.
template <typename Faults = EndRunAtFault>
inline std::int32_t roundHalfAway(Extended value) {
  Extended shifted = value >= 0 ? value + 0.5L : value - 0.5L;
  Extended whole = std::trunc(shifted);
  if (!(whole >= -2147483648.0L && whole <= 2147483647.0L)) Faults::arithmetic(ArithmeticFault::Invalid);
  return static_cast<std::int32_t>(whole);
}

/// Truncation toward zero into 64 bits; |value| >= 2^63 or NaN is "invalid".
std::int64_t truncateToInt64(Extended value);

/// Base-10 logarithm: a negative argument ends the run with log10's DOMAIN
/// error, zero with its SING error.
template <typename Faults = EndRunAtFault>
inline Extended log10Extended(Extended value) {
  // The error is decided from the argument before anything is computed.
  if (value < 0 || std::isnan(value)) Faults::functionError("log10", FunctionErrorKind::Domain);
  if (value == 0) Faults::functionError("log10", FunctionErrorKind::Sing);
  return std::log10(value);
}

/// 10 raised to an integer, exact where the power is representable
/// (|exponent| <= 27) and correctly rounded for negative exponents there.
Extended powerOfTen(std::int32_t exponent);

}  // namespace dft
