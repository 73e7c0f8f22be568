// Numbers read from a command line or a column's name: the whole text or a
// refusal, never a silent wrap, a partial read or an exception of the library.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace dft::kit {

/// A text that is not the number asked for; what() is the complaint in the
/// program's words, without the option's name (CLI11 puts it in front).
class NumberTextError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// Whether `text` is one or more decimal digits and nothing else: "12" is a
/// column's number, "-5", "+5", "1e3", " 7" and "" are not.
bool isDecimalDigits(std::string_view text);

/// All of `text` as a whole number from `least` to `most`, in decimal digits
/// only. Throws NumberTextError: wholeNumber("-5", 1) and wholeNumber("0", 1)
/// give "needs a whole number of at least 1, not '-5'" ('0'); a number beyond
/// `most` gives "needs a whole number of at most 4096, not '5000'".
std::uint64_t wholeNumber(std::string_view text, std::uint64_t least,
                          std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

/// All of `text` as a whole number of 32 bits, a '-' allowed before its
/// digits: the counts the dialogue itself takes, whose own answer to 0 or a
/// negative count stands. Throws NumberTextError: "3x", "", "+1" and
/// "99999999999" give "needs a whole number from -2147483648 to 2147483647,
/// not '3x'".
std::int32_t int32Number(std::string_view text);

/// The value of a text of decimal digits, or none: "007" -> 7; "",
/// "-5", "3x" and "99999999999999999999999" (beyond 64 bits) -> none.
std::optional<std::uint64_t> decimalValue(std::string_view text);

/// A column named by its number from 1 ("3" -> 3), or none when `asked` is a
/// name ("flux", "3x" and "-1" are names). Throws NumberTextError for "0"
/// ("columns are counted from 1, not 0") and for digits beyond 64 bits
/// ("column 99999999999999999999999 lies beyond any table").
std::optional<std::uint64_t> columnNumber(std::string_view asked);

/// All of `text` as a finite number ("2.5", "-1e-3", "7"), or none for "",
/// "3x", "nan", "inf", "1e400" (beyond a double) and " 1".
std::optional<double> finiteNumber(std::string_view text);

}  // namespace dft::kit
