/*
 * Checks how floats become text, from their decimal digits up to whole output records.
 * decimalDigits expands a float, roundDigits shortens such digits, freeRealText and fixedPointText
 * give the text of one number, and freeRecord and layoutRecord place numbers and texts in records.
 * The tests follow that order, so when several fail the first one is the best place to start. They
 * are tables of input and expected text, compared character by character, blanks included. The
 * tests share no changing state and can run in any order.
 */
#include "recordio/field_formatter.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Rows marked "header example" are the examples in the comments of
// field_formatter.h, so those comments cannot drift from the code.
namespace dft {
namespace {

// Building the float from its bits gives the exact value wanted, with no decimal literal to be
// rounded on the way. It is also how the infinities and the NaN below are made.
constexpr float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr float LARGEST_BELOW_ONE = fromBits(0x3f7fffff);  // 0.999999940395355224609375
constexpr float EPSILON = fromBits(0x34000000);            // 2^-23 = 1.1920928955078125E-7
constexpr float LARGEST = fromBits(0x7f7fffff);            // 3.40282346638528859811704183484516925440E+38
constexpr float SMALLEST = fromBits(0x00000001);           // 2^-149, about 1.4E-45

// `count` blanks followed by `text`, as a slot of a record is described.
std::string blanks(int count, std::string_view text = {}) {
  // The count must not be negative: it would convert to a huge string length. blanks(4,
  // "1.000000E-02") is 4 + 12 = 16 characters, the width of one real in a free record.
  return std::string(count, ' ') + std::string(text);
}

// -- decimalDigits --------------------------------------------------------

struct DigitsCase {
  float value;
  bool negative;
  // The power of ten when the point stands before the first digit, so the value is 0.digits times
  // 10^exponent: 123.456 has 3, 0.1 has 0 and 0.0025 has -2.
  int exponent;
  // At most 16 significant digits without trailing zeros; zero itself is the single digit 0, not
  // an empty text.
  const char* digits;
};

// The digits come from the exact binary value of the float, not from the shortest decimal that
// reads back as it. That is why 0.0025f starts with 2499 and later prints as .002 with three
// decimals.
TEST(DecimalDigitsTest, ExactValueRoundedToSixteenDigits) {
  const DigitsCase cases[] = {
      {0.1f, false, 0, "1000000014901161"},       // 17th digit 1: truncated; header example
      {123.456f, false, 3, "1234560012817383"},   // 17th digit 8: rounded up
      {12.346f, false, 2, "123459997177124"},     // trailing zero of the 16 removed
      {EPSILON, false, -6, "1192092895507813"},   // exactly half: up, not to even
      {LARGEST_BELOW_ONE, false, 0, "9999999403953552"},
      {0.0025f, false, -2, "2499999944120646"},
      {0.0625f, false, -1, "625"},
      {-12.25f, true, 2, "1225"},
      {1.0f, false, 1, "1"},
      {LARGEST, false, 39, "3402823466385289"},
      {SMALLEST, false, -44, "1401298464324817"},  // longest exact expansion
      {0.0f, false, 0, "0"},
      {-0.0f, false, 0, "0"},  // negative zero has no sign
  };
  for (const DigitsCase& c : cases) {
    const DecimalDigits digits = decimalDigits(c.value);
    EXPECT_EQ(digits.negative, c.negative) << c.value;
    EXPECT_EQ(digits.exponent, c.exponent) << c.value;
    EXPECT_EQ(digits.digits, c.digits) << c.value;
  }
}

// -- roundDigits ----------------------------------------------------------

struct RoundCase {
  DecimalDigits before;
  // How many digits to keep, counted from the first significant one and not from the point. A
  // count beyond the digits present changes nothing and adds no zeros.
  int count;
  DecimalDigits after;
  // The expected return value: true when rounding made a new leading digit, as 9996 cut to 3 gives
  // 100 with the exponent one higher. A carry that stops inside the digits, 1299 to 130, returns
  // false.
  bool carry;
};

// 12344999 cut to 4 digits guards against rounding in steps: the nines would first climb to 12345
// and then to 1235, where a single rounding gives 1234.
TEST(RoundDigitsTest, HalvesAwayFromZeroWithCarry) {
  const RoundCase cases[] = {
      {{false, 0, "1234"}, 4, {false, 0, "1234"}, false},    // short enough
      {{false, 0, "1234"}, 9, {false, 0, "1234"}, false},
      {{false, 0, "12345"}, 4, {false, 0, "1235"}, false},   // half: up
      {{true, 0, "12345"}, 4, {true, 0, "1235"}, false},     // and away from zero
      {{false, 0, "12344999"}, 4, {false, 0, "1234"}, false},
      {{false, 0, "1299"}, 3, {false, 0, "130"}, false},     // carry through one 9
      {{false, 0, "9996"}, 3, {false, 1, "100"}, true},      // new leading digit; header example
      {{true, 2, "995"}, 2, {true, 3, "10"}, true},
      {{false, -3, "5"}, 0, {false, -3, "1"}, true},         // no digit kept: the exponent stays; header example
      {{true, -3, "6"}, 0, {true, -3, "1"}, true},
      {{false, -3, "4"}, 0, {false, -3, ""}, false},         // rounds to nothing; header example
      {{true, -3, "4"}, 0, {false, -3, ""}, false},          // and loses its minus
  };
  for (const RoundCase& c : cases) {
    // roundDigits changes its argument in place, so it works on a copy and the failure messages
    // can still show the digits before rounding.
    DecimalDigits digits = c.before;
    EXPECT_EQ(roundDigits(digits, c.count), c.carry) << c.before.digits << " at " << c.count;
    EXPECT_EQ(digits.negative, c.after.negative) << c.before.digits << " at " << c.count;
    EXPECT_EQ(digits.exponent, c.after.exponent) << c.before.digits << " at " << c.count;
    EXPECT_EQ(digits.digits, c.after.digits) << c.before.digits << " at " << c.count;
  }
}

// -- freeRealText ---------------------------------------------------------

struct FreeRealCase {
  float value;
  const char* text;
};

// Only 7 significant digits are kept and zeros fill the six decimals. 123.456f is really
// 123.45600128, so printing six true decimals would end in 001 instead of 000. Floats of this size
// near the upper limit are whole numbers, 9999999 being the last below ten million, so rounding
// cannot push a fixed text past the limit.
TEST(FreeRealTextTest, FixedFormFromOneBelowTenMillion) {
  const FreeRealCase cases[] = {
      {1.0f, "1.000000"},
      {-1.0f, "-1.000000"},
      {3.1415927f, "3.141593"},
      {12.5f, "12.500000"},  // header example
      {81.0f, "81.000000"},
      {123.456f, "123.456000"},
      {-123.456f, "-123.456000"},
      {999999.9375f, "999999.900000"},  // 7 digits, then zeros
      {8388607.5f, "8388608.000000"},
      {9999999.0f, "9999999.000000"},
      {-1234567.0f, "-1234567.000000"},  // the widest text
  };
  for (const FreeRealCase& c : cases) EXPECT_EQ(freeRealText(c.value), c.text) << c.value;
}

// One digit stands before the point, so the printed exponent is one less than that of
// decimalDigits: 0.5 has 0 there and E-01 here. The exponent must be settled after rounding to 7
// digits: 0.01f is stored just below 0.01, and its nines carry into 1.000000E-02. The largest
// float below one rounds to 9.999999E-01 without a carry, so it stays in this form.
TEST(FreeRealTextTest, ExponentFormForZeroSmallAndLarge) {
  const FreeRealCase cases[] = {
      {0.0f, "0.000000E+00"},  // header example
      {-0.0f, "0.000000E+00"},
      {0.5f, "5.000000E-01"},  // header example
      {0.1f, "1.000000E-01"},
      {0.01f, "1.000000E-02"},  // stored as 0.0099999998
      {LARGEST_BELOW_ONE, "9.999999E-01"},
      {2.0f / 3.0f, "6.666667E-01"},
      {0.000123456f, "1.234560E-04"},
      {0.0123457f, "1.234570E-02"},
      {10000000.0f, "1.000000E+07"},
      {16777216.0f, "1.677722E+07"},
      {6.02e23f, "6.020000E+23"},
      {-1.5e-30f, "-1.500000E-30"},
      {LARGEST, "3.402823E+38"},
      {SMALLEST, "1.401298E-45"},
  };
  for (const FreeRealCase& c : cases) EXPECT_EQ(freeRealText(c.value), c.text) << c.value;
}

TEST(FreeRealTextTest, NonFiniteValues) {  // the header's examples
  EXPECT_EQ(freeRealText(fromBits(0x7f800000)), "Infinity");
  EXPECT_EQ(freeRealText(fromBits(0xff800000)), "-Infinity");
  EXPECT_EQ(freeRealText(fromBits(0x7fc00000)), "NaN");
}

// -- fixedPointText -------------------------------------------------------

struct FixedCase {
  float value;
  // The width is the whole field, with sign and point counted in it.
  int width, decimals;
  // As long as the width, padded on the left, or all asterisks when the number does not fit.
  const char* text;
};

// A failure is reported at the line in this helper, whichever test called it, so the message
// carries the value and the format to identify the row.
void expectFixed(const FixedCase& c) {
  EXPECT_EQ(fixedPointText(c.value, c.width, c.decimals), c.text)
      << c.value << " as " << c.width << '.' << c.decimals;
}

TEST(FixedPointTextTest, EightWideThreeDecimals) {
  // The digits to keep are the exponent plus the decimals. 12.346 keeps 2 + 3 = 5, and 0.0005
  // keeps -3 + 3 = 0, so its first digit alone decides between .001 and .000. 0.00004 gives -1,
  // which must not be used as a count of digits. 10000.000 and -1000.000 both need 9 characters
  // and overflow the field.
  const FixedCase cases[] = {
      {12.346f, 8, 3, "  12.346"},
      {7.0f, 8, 3, "   7.000"},
      {-12.25f, 8, 3, " -12.250"},
      {0.5f, 8, 3, "    .500"},  // no zero before the point
      {0.05f, 8, 3, "    .050"},
      {0.0f, 8, 3, "    .000"},
      {-0.0f, 8, 3, "    .000"},
      {0.00004f, 8, 3, "    .000"},  // below 10^-4: nothing to round
      {0.0004f, 8, 3, "    .000"},
      {-0.0004f, 8, 3, "    .000"},  // rounds to zero: no sign
      {0.0005f, 8, 3, "    .001"},   // rounded from no digit at all
      {-0.0006f, 8, 3, "   -.001"},
      {0.0625f, 8, 3, "    .063"},   // exact halves go up
      {0.1875f, 8, 3, "    .188"},
      {0.0025f, 8, 3, "    .002"},   // stored as 0.00249999994
      {0.9996f, 8, 3, "   1.000"},   // carry adds a leading digit
      {1234.5678f, 8, 3, "1234.568"},
      {9999.999f, 8, 3, "9999.999"},
      {-999.999f, 8, 3, "-999.999"},
      {10000.0f, 8, 3, "********"},  // header example: wider than the field
      {-1000.0f, 8, 3, "********"},
  };
  for (const FixedCase& c : cases) expectFixed(c);
}

TEST(FixedPointTextTest, ReportedPeriodsAndErrors) {
  // Values from 0.001 up to 0.01 keep one digit, -2 + 3, so the second digit decides: 0.0013 gives
  // .001, while 0.0016 gives .002.
  const FixedCase cases[] = {
      {12.346f, 8, 3, "  12.346"}, {0.019f, 8, 3, "    .019"},
      {81.0f, 8, 3, "  81.000"},   {0.027f, 8, 3, "    .027"},
      {2.5432f, 8, 3, "   2.543"}, {0.0026f, 8, 3, "    .003"},
      {150.0f, 8, 3, " 150.000"},  {5.0f, 8, 3, "   5.000"},
      {0.7312f, 8, 3, "    .731"}, {0.001f, 8, 3, "    .001"},  // the error floor
      {12.0625f, 8, 3, "  12.063"},
      {0.0013f, 8, 3, "    .001"},  // header example
      {0.0016f, 8, 3, "    .002"},
      {11.21f, 8, 3, "  11.210"},  {0.25f, 8, 3, "    .250"},
      {5000.0f, 8, 3, "5000.000"},
  };
  for (const FixedCase& c : cases) expectFixed(c);
}

// Here the width and decimals vary, down to a field of no width, which gives an empty text rather
// than an asterisk. Infinities and NaN fill the field with asterisks, unlike freeRealText, which
// names them.
TEST(FixedPointTextTest, OtherFieldsAndNonFinite) {
  const FixedCase cases[] = {
      {0.05f, 5, 1, "   .1"},      // rounded from no digit, carry at d = 1
      {0.04f, 5, 1, "   .0"},
      {9.96f, 5, 1, " 10.0"},      // carry shifts the point
      {9.96f, 3, 1, "***"},
      {123456789.0f, 12, 2, "123456800.00"},  // past 7 digits only zeros
      {-0.5f, 4, 1, " -.5"},
      {-0.5f, 2, 1, "**"},
      {1.0f, 0, 1, ""},
      {fromBits(0x7f800000), 8, 3, "********"},  // header example: an infinity
      {fromBits(0xff800000), 8, 3, "********"},
      {fromBits(0x7fc00000), 8, 3, "********"},  // header example: a NaN
  };
  for (const FixedCase& c : cases) expectFixed(c);
}

// -- freeRecord -----------------------------------------------------------

struct RecordCase {
  const char* corner;
  std::vector<FreeItem> items;
  // One string per record expected, without line ends.
  std::vector<std::string> records;
};

// The run of 20 characters repeats ten times, so a record split at the wrong place shows in the
// text and not only in its length.
const std::string LONG_TEXT =
    "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ"
    "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ"
    "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ";  // 200 characters

// A record holds at most 79 characters, a leading blank included. A real takes 16, so four fill 64
// and a fifth moves whole to the next record, while text is split: after four reals 15 characters
// still fit and the rest follows behind a new leading blank. Right after a text a real takes 15,
// as the 7 blanks and 8 characters behind AB show. With no items there is still one record, a
// single blank.
TEST(FreeRecordTest, SlotsAndRecords) {
  // substr on a view gives another view into LONG_TEXT, which outlives the test, so the pieces in
  // the table never refer to a temporary string.
  const std::string_view text = LONG_TEXT;
  const RecordCase cases[] = {
      {"spectrum record",
       {0.01f, 100.0f, 0.5f, 0.25f},
       {blanks(4, "1.000000E-02") + blanks(6, "100.000000") + blanks(4, "5.000000E-01") +
        blanks(4, "2.500000E-01")}},
      {"spectrum record of the file layout",
       {0.0123457f, 81.0f, 0.3456789f, 0.0234f},
       {blanks(4, "1.234570E-02") + blanks(7, "81.000000") + blanks(4, "3.456789E-01") +
        blanks(4, "2.340000E-02")}},
      {"widest texts",
       {-1234567.0f, -1.5e-30f, 7.0f, 0.5f},
       {blanks(1, "-1234567.000000") + blanks(3, "-1.500000E-30") + blanks(8, "7.000000") +
        blanks(4, "5.000000E-01")}},
      {"phase record", {0.123456f, -7.5f}, {blanks(4, "1.234560E-01") + blanks(7, "-7.500000")}},
      {"phase after", {0.6f, 12.5f}, {blanks(4, "6.000000E-01") + blanks(7, "12.500000")}},
      {"phase before", {-0.4f, 8.0f}, {blanks(3, "-4.000000E-01") + blanks(8, "8.000000")}},
      {"zero phase", {0.0f, 1.0f}, {blanks(4, "0.000000E+00") + blanks(8, "1.000000")}},
      {"prompt", {"NUMERO DE DADES?"}, {" NUMERO DE DADES?"}},
      {"empty text", {""}, {" "}},
      {"no items", {}, {" "}},
      {"header example", {1.0f, 0.5f}, {blanks(8, "1.000000") + blanks(4, "5.000000E-01")}},
      {"fifth real keeps its slot",
       {1.0f, 2.0f, 3.0f, 4.0f, 0.5f},
       {blanks(8, "1.000000") + blanks(8, "2.000000") + blanks(8, "3.000000") +
            blanks(8, "4.000000"),
        blanks(4, "5.000000E-01")}},
      {"nine reals",
       {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
       {blanks(8, "1.000000") + blanks(8, "1.000000") + blanks(8, "1.000000") +
            blanks(8, "1.000000"),
        blanks(8, "1.000000") + blanks(8, "1.000000") + blanks(8, "1.000000") +
            blanks(8, "1.000000"),
        blanks(8, "1.000000")}},
      {"real after text is a first real",
       {1.0f, "AB", 2.0f, 3.0f},
       {blanks(8, "1.000000") + "AB" + blanks(7, "2.000000") + blanks(8, "3.000000")}},
      {"78 characters fit", {text.substr(0, 78)}, {blanks(1, text.substr(0, 78))}},
      {"79 characters are split",
       {text.substr(0, 79)},
       {blanks(1, text.substr(0, 78)), blanks(1, text.substr(78, 1))}},
      {"200 characters",
       {text},
       {blanks(1, text.substr(0, 78)), blanks(1, text.substr(78, 78)),
        blanks(1, text.substr(156))}},
      {"text after four reals",
       {1.0f, 2.0f, 3.0f, 4.0f, text.substr(0, 20)},
       {blanks(8, "1.000000") + blanks(8, "2.000000") + blanks(8, "3.000000") +
            blanks(8, "4.000000") + std::string(text.substr(0, 15)),
        blanks(1, text.substr(15, 5))}},
  };
  // Comparing whole vectors also checks the number of records, so an extra empty one at the end
  // would fail.
  for (const RecordCase& c : cases) EXPECT_EQ(freeRecord(c.items), c.records) << c.corner;
}

// -- layoutRecord ---------------------------------------------------------

TEST(LayoutRecordTest, ValueAndCreationRecords) {
  struct Case {
    const char* corner;
    RecordLayout layout;
    std::vector<FreeItem> values;
    std::string record;
  };
  // The leading blank comes from the layout here, as the last row shows by starting with X. A
  // period row is 1 blank, a field of 8 and 2 blanks before the text. Blanks that belong to a
  // value are kept: the blank name leaves 2 + 12 + 2 = 16 between the words. Only blanks the
  // layout puts after the last value are dropped.
  const Case cases[] = {
      {"period, the header example", VALUE_RECORD_LAYOUT, {12.346f, "(dias)"}, "   12.346  (dias)"},
      {"least error", VALUE_RECORD_LAYOUT, {0.001f, "(dias)"}, blanks(5, ".001") + blanks(2, "(dias)")},
      {"too long a period", VALUE_RECORD_LAYOUT, {10000.0f, "(dias)"}, " ********  (dias)"},
      {"short name keeps its blanks",
       CREATION_RECORD_LAYOUT,
       {"ARXIU", "FASE.DAT    ", "CREAT"},
       " ARXIU  FASE.DAT      CREAT"},
      {"blank name", CREATION_RECORD_LAYOUT, {"ARXIU", "            ", "CREAT"}, " ARXIU" + blanks(16, "CREAT")},
      {"blanks at the end are not written", {LayoutText{}, LayoutBlanks{3}}, {"X"}, "X"},
  };
  for (const Case& c : cases) EXPECT_EQ(layoutRecord(c.layout, c.values), c.record) << c.corner;
}

}  // namespace
}  // namespace dft
