#include "analysis/extended_arith.h"

#include "runtime/run_failure.h"

namespace dft {

std::int32_t roundHalfAway(Extended value) {
  Extended shifted = value >= 0 ? value + 0.5L : value - 0.5L;
  Extended whole = std::trunc(shifted);
  if (!(whole >= -2147483648.0L && whole <= 2147483647.0L)) failArithmetic(ArithmeticFault::Invalid);
  return static_cast<std::int32_t>(whole);
}

std::int64_t truncateToInt64(Extended value) {
  Extended whole = std::trunc(value);
  // A magnitude of 2^63 or more is invalid on either side, though -2^63
  // itself would fit the 64-bit integer.
  if (!(whole > -0x1p63L && whole < 0x1p63L)) failArithmetic(ArithmeticFault::Invalid);
  return static_cast<std::int64_t>(whole);
}

Extended log10Extended(Extended value) {
  // The error is decided from the argument before anything is computed.
  if (value < 0 || std::isnan(value)) failFunction("log10", FunctionErrorKind::Domain);
  if (value == 0) failFunction("log10", FunctionErrorKind::Sing);
  return std::log10(value);
}

Extended powerOfTen(std::int32_t exponent) {
  Extended power = 1;
  for (std::int32_t k = exponent < 0 ? -exponent : exponent; k > 0; --k) power *= 10;
  return exponent < 0 ? 1 / power : power;
}

}  // namespace dft
