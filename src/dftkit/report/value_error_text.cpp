#include "dftkit/report/value_error_text.h"

#include <cmath>

#include "dftkit/io/number_text.h"

namespace dft::kit {
namespace {

// The error's kept digits as a whole number and the power of ten of the
// last one: 0.000123 -> {12, -5}; 0.0996 -> {10, -2}; 123 -> {12, 1}.
struct ErrorDigits {
  long long digits = 0;
  int lastPlace = 0;
};

ErrorDigits errorDigits(double error) {
  // 1. The error to two significant digits; a carry to 100 moves the place up.
  int lastPlace = static_cast<int>(std::floor(std::log10(error))) - 1;
  long long two = std::llround(error / std::pow(10.0, lastPlace));
  if (two >= 100) {
    ++lastPlace;
    two = std::llround(error / std::pow(10.0, lastPlace));
  }
  if (two < 10) {  // log10 rounded up across a power of ten: 9.9999e-3 seen as 1e-2
    --lastPlace;
    two = std::llround(error / std::pow(10.0, lastPlace));
  }
  if (two < ERROR_TWO_DIGITS_BELOW) return {two, lastPlace};
  // 2. One digit, rounded from the error itself (not from the two digits):
  //    a carry to 10 keeps two digits, "10", as a leading 1 wants.
  return {std::llround(error / std::pow(10.0, lastPlace + 1)), lastPlace + 1};
}

// Below 1e-300 the powers of ten the rounding divides by would underflow.
bool usableError(double error) { return std::isfinite(error) && error >= 1e-300; }

// The value rounded to 10^place: decimals when the place is below 1, else a
// whole number with the place's zeros.
std::string roundedTo(double value, int place) {
  if (place < 0) return printfText("%.*f", -place, value);
  const double unit = std::pow(10.0, place);
  return printfText("%.0f", std::round(value / unit) * unit);
}

}  // namespace

std::string valueWithError(double value, double error) {
  if (!std::isfinite(value)) return "-";
  if (!usableError(error)) return printfText("%.6g", value);
  const ErrorDigits kept = errorDigits(error);
  // A place of 10 or more shows the error with its zeros: 12345.6(123) -> 12350(120).
  const long long shown = kept.lastPlace > 0
                              ? std::llround(static_cast<double>(kept.digits) * std::pow(10.0, kept.lastPlace))
                              : kept.digits;
  return roundedTo(value, kept.lastPlace) + "(" + std::to_string(shown) + ")";
}

std::string valueToError(double value, double error) {
  if (!std::isfinite(value)) return "-";
  if (!usableError(error)) return printfText("%.6g", value);
  return roundedTo(value, errorDigits(error).lastPlace);
}

std::string roundedError(double error) {
  if (!usableError(error)) return "-";
  const ErrorDigits kept = errorDigits(error);
  return roundedTo(static_cast<double>(kept.digits) * std::pow(10.0, kept.lastPlace), kept.lastPlace);
}

std::string fapText(double fap, double log10Fap) {
  if (fap > 0 || !std::isfinite(log10Fap)) {
    return fap >= 0.001 || fap == 0 ? printfText("%.2g", fap) : printfText("%.1e", fap);
  }
  // 3. Below the doubles: the mantissa and exponent from the logarithm.
  double exponent = std::floor(log10Fap);
  double mantissa = std::pow(10.0, log10Fap - exponent);
  if (std::round(mantissa * 10) >= 100) {  // 9.96 shows as 1.0 of the next power
    mantissa /= 10;
    exponent += 1;
  }
  return printfText("%.1fe%+03.0f", mantissa, exponent);
}

}  // namespace dft::kit
