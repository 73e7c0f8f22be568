// The one parser of option and column numbers: every text either read whole
// or refused in the program's words, never wrapped, cut short or thrown past.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "dftkit/cli/command_line.h"
#include "dftkit/io/checked_number.h"

namespace dft::kit {
namespace {

// Checks the strict readers of numbers: a text is read whole or not at all. wholeNumber,
// int32Number and columnNumber throw NumberTextError with a message fit to show, while
// finiteNumber returns an empty optional and leaves the wording to its caller. The last test sends
// bad values through parseCommandLine, where the refusal arrives as a UsageError with the option's
// name in front. NO_MOST, the largest 64-bit value, is the upper bound for cases limited only by
// the type.
constexpr std::uint64_t NO_MOST = std::numeric_limits<std::uint64_t>::max();

TEST(CheckedNumberTest, WholeNumbersRefusedWithTheirMessage) {
  struct Case {
    const char* corner;
    std::string_view text;
    std::uint64_t least, most;
    const char* message;
  };
  // The message names the bound that was missed. Digits that are too large name the most; a number
  // below the least, or a text that is not all digits, names the least, and so does an empty text
  // even when the least is 0. The value 18446744073709551616 is 2^64, which would wrap to 0 and
  // pass a least of 0 if overflow went unnoticed.
  const Case cases[] = {
      {"a sign would wrap", "-5", 1, NO_MOST, "needs a whole number of at least 1, not '-5'"},
      {"a plus sign", "+5", 1, NO_MOST, "needs a whole number of at least 1, not '+5'"},
      {"zero for a count", "0", 1, NO_MOST, "needs a whole number of at least 1, not '0'"},
      {"below the least", "1", 2, NO_MOST, "needs a whole number of at least 2, not '1'"},
      {"an exponent", "1e400", 1, NO_MOST, "needs a whole number of at least 1, not '1e400'"},
      {"beyond 64 bits", "99999999999999999999999", 1, NO_MOST,
       "needs a whole number of at most 18446744073709551615, not '99999999999999999999999'"},
      {"one past 64 bits", "18446744073709551616", 0, NO_MOST,
       "needs a whole number of at most 18446744073709551615, not '18446744073709551616'"},
      {"beyond the most", "5000", 1, 4096, "needs a whole number of at most 4096, not '5000'"},
      {"a trailing letter", "3x", 1, NO_MOST, "needs a whole number of at least 1, not '3x'"},
      {"a leading blank", " 3", 1, NO_MOST, "needs a whole number of at least 1, not ' 3'"},
      {"a fraction", "2.5", 1, NO_MOST, "needs a whole number of at least 1, not '2.5'"},
      {"empty", "", 0, NO_MOST, "needs a whole number of at least 0, not ''"},
      {"nan", "nan", 0, NO_MOST, "needs a whole number of at least 0, not 'nan'"},
      {"inf", "inf", 0, NO_MOST, "needs a whole number of at least 0, not 'inf'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corner);
    try {
      wholeNumber(c.text, c.least, c.most);
      // Reached only if nothing was thrown; without it a text wrongly taken would pass unseen.
      ADD_FAILURE() << "taken: '" << c.text << "'";
    } catch (const NumberTextError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(CheckedNumberTest, WholeNumbersTaken) {
  struct Case {
    std::string_view text;
    std::uint64_t least, most, value;
  };
  // Both bounds are inclusive: 4096 passes with a most of 4096, and the largest 64-bit value
  // passes with NO_MOST. Leading zeros are allowed.
  const Case cases[] = {
      {"1", 1, NO_MOST, 1},
      {"0", 0, NO_MOST, 0},
      {"007", 1, NO_MOST, 7},
      {"4096", 1, 4096, 4096},
      {"18446744073709551615", 0, NO_MOST, NO_MOST},
  };
  for (const Case& c : cases) EXPECT_EQ(wholeNumber(c.text, c.least, c.most), c.value) << c.text;
}

TEST(CheckedNumberTest, FiniteNumbers) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  // A double ends near 1.8e308, so 1e400 has no finite value and is refused, not turned into
  // infinity. The words nan and inf are refused too, though the standard library's parsers accept
  // them.
  const Case cases[] = {
      {"2.5", 2.5},          {"-1e-3", -1e-3},      {"7", 7.0},           {"1e300", 1e300},
      {"1e400", std::nullopt}, {"-1e400", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
      {"-inf", std::nullopt},  {"3x", std::nullopt},    {"", std::nullopt},    {" 1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(finiteNumber(c.text), c.value) << "'" << c.text << "'";
}

TEST(CheckedNumberTest, The32BitCountsOfTheDialogue) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> value;  ///< none: refused
  };
  // The range is lopsided: -2147483648 is taken, 2147483648 is not. The least value comes from
  // numeric_limits because C++ reads -2147483648 as a minus before a literal too large for a
  // 32-bit int. A minus sign is allowed here, a plus sign is not.
  const Case cases[] = {
      {"500", 500},          {"0", 0},
      {"-3", -3},            {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
      {"99999999999", std::nullopt}, {"3x", std::nullopt},
      {"+1", std::nullopt},  {"-", std::nullopt},
      {"", std::nullopt},    {"1e3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    try {
      // No separate failure is needed after this call: a text that should be refused has an empty
      // expected value, so any number returned differs from it. In the other direction, the
      // EXPECT_FALSE in the handler catches a good text that was refused.
      EXPECT_EQ(int32Number(c.text), c.value);
    } catch (const NumberTextError& error) {
      EXPECT_FALSE(c.value);
      EXPECT_EQ(std::string(error.what()),
                "needs a whole number from -2147483648 to 2147483647, not '" + std::string(c.text) + "'");
    }
  }
}

TEST(CheckedNumberTest, ColumnNumbers) {
  struct Case {
    std::string_view asked;
    std::optional<std::uint64_t> number;
    const char* refusal;  ///< empty: taken
  };
  // There are three outcomes: a number, an empty optional for a text to be taken as a column's
  // name, or a refusal. Since 3x and -1 are not all digits they count as names. 0 and the overlong
  // number are all digits, so they are refused and not looked up as names.
  const Case cases[] = {
      {"3", 3, ""},
      {"flux", std::nullopt, ""},
      {"3x", std::nullopt, ""},
      {"-1", std::nullopt, ""},
      {"0", std::nullopt, "columns are counted from 1, not 0"},
      {"99999999999999999999999", std::nullopt, "column 99999999999999999999999 lies beyond any table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.asked));
    try {
      EXPECT_EQ(columnNumber(c.asked), c.number);
      // Fails when a case that should be refused gets this far. The handler covers the opposite,
      // comparing the message with an empty refusal.
      EXPECT_STREQ(c.refusal, "");
    } catch (const NumberTextError& error) {
      EXPECT_EQ(std::string(error.what()), c.refusal);
    }
  }
}

// The options read through the parser, as a user types them.
TEST(CheckedNumberTest, OptionsRefuseWhatWouldWrap) {
  struct Case {
    std::vector<std::string_view> arguments;
    const char* message;
  };
  // Each option brings its own bound: --mc needs at least 2, --observations and --top at least 1,
  // and --count is stopped above only by 64 bits. The options that take a real number word the
  // refusal themselves, so 1e400 and nan get the same text for --fmax. A value such as -5 after an
  // option must reach the number check and not be mistaken for another option.
  const Case cases[] = {
      {{"prewhiten", "D.DAT", "--observations", "-5"}, "--observations: needs a whole number of at least 1, not '-5'"},
      {{"prewhiten", "D.DAT", "--count", "99999999999999999999999"},
       "--count: needs a whole number of at most 18446744073709551615, not '99999999999999999999999'"},
      {{"prewhiten", "D.DAT", "--mc", "1"}, "--mc: needs a whole number of at least 2, not '1'"},
      {{"prewhiten", "D.DAT", "--fmax", "1e400"}, "--fmax: needs a positive frequency, not '1e400'"},
      {{"prewhiten", "D.DAT", "--oversample", "inf"}, "--oversample: needs a number of at least 1, not 'inf'"},
      {{"amplitude", "D.DAT", "--fmax", "nan"}, "--fmax: needs a positive frequency, not 'nan'"},
      {{"peaks", "E.DAT", "--top", "-1"}, "--top: needs a whole number of at least 1, not '-1'"},
  };
  for (const Case& c : cases) {
    try {
      parseCommandLine(c.arguments);
      ADD_FAILURE() << "taken: " << c.message;
    } catch (const UsageError& error) {
      // Only UsageError is caught, so a NumberTextError that escaped the command line's parser
      // unconverted would fail the test.
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace dft::kit
