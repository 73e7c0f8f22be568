// Rendering of values into record texts: free-form records of reals and
// texts, and laid-out records of blanks, fixed-point fields and texts.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dft {

/// Significant digits a 32-bit real is shown with; later positions show zeros.
inline constexpr int REAL32_DIGITS = 7;
/// Columns of a real in a free-form record, and its decimals: 12.5f fills
/// them as "      12.500000".
inline constexpr int FREE_REAL_WIDTH = 15;
inline constexpr int FREE_REAL_DECIMALS = 6;
/// Columns a free-form record offers its items, its leading blank aside; an
/// item goes on a new record unless it is narrower than the room left.
inline constexpr int FREE_RECORD_ROOM = 79;

/// A value as 0.d1d2d3... x 10^exponent with d1 != 0; zero is "0", exponent 0.
struct DecimalDigits {
  bool negative = false;
  int exponent = 0;
  std::string digits;  ///< 1 to 16 significant digits, no trailing zeros
};

/// The exact value of a finite `value` rounded to 16 significant digits, halves up:
/// decimalDigits(0.1f) == {false, 0, "1000000014901161"}.
DecimalDigits decimalDigits(float value);

/// Rounds to at most `count` digits, halves away from zero; returns true when
/// the rounding made a new leading digit: {"9996", exponent 0} at 3 digits
/// becomes {"100", exponent 1}, true. At 0 digits a round-up gives "1" with
/// the exponent unchanged ({"5", exponent -3} -> {"1", exponent -3}), and a
/// round-down leaves no digits.
bool roundDigits(DecimalDigits& value, int count);

/// Exactly `width` characters, right-aligned, no zero before the point:
/// fixedPointText(0.0013f, 8, 3) == "    .001"; a text wider than the field is all '*',
/// and so is an infinity or a NaN.
std::string fixedPointText(float value, int width, int decimals);

/// The free-form text of a real, without blanks: 12.5f -> "12.500000",
/// 0.5f -> "5.000000E-01", 0.0f -> "0.000000E+00"; infinities and NaN give
/// "Infinity", "-Infinity" and "NaN".
std::string freeRealText(float value);

/// One item of a free-form record: a 32-bit real or a text.
using FreeItem = std::variant<float, std::string_view>;

/// The free-form records for a list of items; reals take 16-column slots,
/// so {1.0f, 0.5f} gives {"        1.000000    5.000000E-01"}.
/// A fifth real starts a new record; a text that does not fit is split.
std::vector<std::string> freeRecord(const std::vector<FreeItem>& items);

/// Elements of a record layout.
struct LayoutBlanks { int count; };
struct LayoutFixed { int width; int decimals; };
struct LayoutText {};
using LayoutElement = std::variant<LayoutBlanks, LayoutFixed, LayoutText>;
using RecordLayout = std::vector<LayoutElement>;

/// The field a period or its error in days is shown in, 8 wide with 3
/// decimals: 12.346f shows as "  12.346".
inline constexpr LayoutFixed DAYS_FIELD{8, 3};

/// A value in days: " " + DAYS_FIELD + "  " + "(dias)", 17 characters.
inline const RecordLayout VALUE_RECORD_LAYOUT = {LayoutBlanks{1}, DAYS_FIELD, LayoutBlanks{2}, LayoutText{}};
/// The created file: " " + "ARXIU" + "  " + 12-character name + "  " + "CREAT".
inline const RecordLayout CREATION_RECORD_LAYOUT = {LayoutBlanks{1}, LayoutText{}, LayoutBlanks{2},
                                                    LayoutText{}, LayoutBlanks{2}, LayoutText{}};

/// One record from a layout and its values, in order (a float for each
/// fixed-point element, a text for each text element):
/// layoutRecord(VALUE_RECORD_LAYOUT, {12.346f, "(dias)"}) == "   12.346  (dias)".
/// Blanks are written only before a following field.
std::string layoutRecord(const RecordLayout& layout, const std::vector<FreeItem>& values);

}  // namespace dft
