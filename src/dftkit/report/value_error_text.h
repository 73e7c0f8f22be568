// A measured value with its error as a paper prints it: the error rounded to
// one or two significant digits, the value to the same decimal place, the
// error's digits in parentheses: 1.23456(12).
#pragma once

#include <string>

namespace dft::kit {

/// The error's significant digits: two when its first two, after rounding to
/// two, are below ERROR_TWO_DIGITS_BELOW (10 to 29: a first digit of 1 or 2,
/// where one digit would round away up to a third of the error), else one.
inline constexpr int ERROR_TWO_DIGITS_BELOW = 30;

/// The value rounded to the error's last kept digit, then the error's digits
/// in parentheses: (1.2345678, 0.000123) -> "1.23457(12)", (1.2345678,
/// 0.00045) -> "1.2346(5)", (0.5, 0.0996) -> "0.50(10)", (12345.6, 123) ->
/// "12350(120)". An error that is not a finite number of at least 1e-300
/// gives the value alone in 6 significant digits; a value that is not finite, "-".
std::string valueWithError(double value, double error);

/// The value rounded as valueWithError rounds it, without the error: the
/// column beside a separate error column, (1.2345678, 0.000123) -> "1.23457".
std::string valueToError(double value, double error);

/// The error alone, rounded as valueWithError rounds it: 0.000123 -> "0.00012".
std::string roundedError(double error);

/// A false-alarm probability in 2 significant digits, taken from its base-10
/// logarithm where the probability itself underflowed to 0:
/// (0.0123, -1.91) -> "0.012", (1.2e-5, ...) -> "1.2e-05", (0, -412.3) -> "5.0e-413".
std::string fapText(double fap, double log10Fap);

}  // namespace dft::kit
