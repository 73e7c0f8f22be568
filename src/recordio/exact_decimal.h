// The decimals a double converts exactly: digits x 10^exponent where both
// factors are exact in a double, so one correctly rounded operation gives
// the nearest double.
#pragma once

#include <cstdint>

namespace dft {

inline constexpr std::uint64_t MAX_EXACT_DIGITS = std::uint64_t{1} << 53;  ///< doubles hold every integer up to 2^53
inline constexpr int MAX_EXACT_POWER = 22;  ///< 10^22 is the largest power of ten a double holds exactly

/// Whether digits x 10^exponent converts exactly: isExactDecimal(125, -1) is
/// true; isExactDecimal(1, 23) and isExactDecimal(9007199254740993, 0) are false.
constexpr bool isExactDecimal(std::uint64_t digits, int exponent) {
  return digits <= MAX_EXACT_DIGITS && exponent >= -MAX_EXACT_POWER && exponent <= MAX_EXACT_POWER;
}

/// The double nearest to digits x 10^exponent, for an exact decimal:
/// exactDecimal(125, -1) == 12.5, exactDecimal(15, 2) == 1500.
[[gnu::always_inline]] inline double exactDecimal(std::uint64_t digits, int exponent) {
  // Static: one table in the program, not one built on the stack per call.
  static constexpr double POWERS_OF_TEN[MAX_EXACT_POWER + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Signed, which converts in one instruction; digits <= 2^53 fits.
  const double mantissa = static_cast<double>(static_cast<std::int64_t>(digits));
  return exponent < 0 ? mantissa / POWERS_OF_TEN[-exponent] : mantissa * POWERS_OF_TEN[exponent];
}

}  // namespace dft
