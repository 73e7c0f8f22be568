#include "dftkit/io/double_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace dft::kit {
namespace {

// The most mantissa digits a plain decimal may have: convertDouble keeps 18
// significant digits and drops the rest, so beyond them its value is no
// longer the correctly rounded one std::from_chars gives.
constexpr int MOST_PLAIN_DIGITS = 18;
// An exponent of up to 3 digits keeps the text far from convertDouble's
// clamping of exponents.
constexpr int MOST_EXPONENT_DIGITS = 3;

bool isDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

// Whether `text` is "-"? digits ("." digits?)? ([eE] [+-]? digits)? with a
// digit before the point, the shape both conversions read alike.
bool isPlainDecimal(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && text[i] == '-') ++i;
  int digits = 0;
  for (; i < n && isDigit(text[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i < n && text[i] == '.') {
    for (++i; i < n && isDigit(text[i]); ++i) ++digits;
  }
  if (digits > MOST_PLAIN_DIGITS) return false;
  if (i == n) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  int exponentDigits = 0;
  for (; i < n && isDigit(text[i]); ++i) ++exponentDigits;
  return i == n && exponentDigits >= 1 && exponentDigits <= MOST_EXPONENT_DIGITS;
}

}  // namespace

Converted<double> doubleFromText(std::string_view text) {
  if (isPlainDecimal(text)) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A range error (overflow, underflow) takes the general path, which has
    // its own answer to each.
    if (error == std::errc() && end == text.data() + text.size() && std::isfinite(value)) return {value, std::nullopt};
  }
  return convertDouble(text);
}

}  // namespace dft::kit
