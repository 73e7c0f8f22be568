/*
 * Turns text into numbers with std::from_chars, which ignores the locale and reports failure by a
 * code. The whole-number readers share isDecimalDigits and decimalValue, so blanks, '+' and empty
 * text are refused before conversion; they differ in answering with an empty optional or a
 * NumberTextError. finiteNumber stands apart and parses a double directly.
 */
#include "dftkit/io/checked_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace dft::kit {

bool isDecimalDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> decimalValue(std::string_view text) {
  std::uint64_t value = 0;
  if (!isDecimalDigits(text)) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> columnNumber(std::string_view asked) {
  // decimalValue gives none for a name and for too many digits alike; testing the digits first
  // leaves only overflow for the error below.
  if (!isDecimalDigits(asked)) return std::nullopt;
  const std::optional<std::uint64_t> number = decimalValue(asked);
  if (!number) throw NumberTextError("column " + std::string(asked) + " lies beyond any table");
  if (*number == 0) throw NumberTextError("columns are counted from 1, not 0");
  return number;
}

std::uint64_t wholeNumber(std::string_view text, std::uint64_t least, std::uint64_t most) {
  const std::string quoted = "'" + std::string(text) + "'";
  // Digits alone, so that no sign wraps; digits beyond 64 bits are told as
  // too large, not as something other than a number.
  if (isDecimalDigits(text)) {
    const std::optional<std::uint64_t> value = decimalValue(text);
    if (!value || *value > most) {
      throw NumberTextError("needs a whole number of at most " + std::to_string(most) + ", not " + quoted);
    }
    // A value under `least` falls through to the same complaint as text that is not digits.
    if (*value >= least) return *value;
  }
  throw NumberTextError("needs a whole number of at least " + std::to_string(least) + ", not " + quoted);
}

std::int32_t int32Number(std::string_view text) {
  const bool negative = text.starts_with('-');
  const std::optional<std::uint64_t> magnitude = decimalValue(negative ? text.substr(1) : text);
  constexpr std::uint64_t MOST = std::numeric_limits<std::int32_t>::max();
  // The negative side reaches one further: "-2147483648" has the magnitude MOST + 1 and passes,
  // while "2147483648" is refused. A lone "-" leaves an empty text and so no magnitude.
  if (magnitude && *magnitude <= MOST + (negative ? 1 : 0)) {
    // Negated in 64 bits, as the magnitude 2147483648 does not fit an int32_t.
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude));
  }
  throw NumberTextError("needs a whole number from " + std::to_string(std::numeric_limits<std::int32_t>::min()) +
                        " to " + std::to_string(MOST) + ", not '" + std::string(text) + "'");
}

std::optional<double> finiteNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts "inf" and "nan" without an error, hence the isfinite test.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace dft::kit
