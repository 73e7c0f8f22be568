#include "analysis/extended_arith.h"

#include "runtime/run_failure.h"

namespace dft {

std::int64_t truncateToInt64(Extended value) {
  Extended whole = std::trunc(value);
  // A magnitude of 2^63 or more is invalid on either side, though -2^63
  // itself would fit the 64-bit integer.
  if (!(whole > -0x1p63L && whole < 0x1p63L)) failArithmetic(ArithmeticFault::Invalid);
  return static_cast<std::int64_t>(whole);
}

Extended powerOfTen(std::int32_t exponent) {
  Extended power = 1;
  for (std::int32_t k = exponent < 0 ? -exponent : exponent; k > 0; --k) power *= 10;
  return exponent < 0 ? 1 / power : power;
}

}  // namespace dft
