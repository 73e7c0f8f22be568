// The digits a value is shown with follow its error: the header's examples
// and the corners of rounding the error itself.
#include "dftkit/report/error_digits.h"

#include <gtest/gtest.h>

#include <limits>

namespace dft::kit {
namespace {

TEST(ErrorDigits, DecimalsShowTheErrorToTwoDigits) {
  struct Case {
    const char* name;
    double error;
    int decimals;
  };
  const Case cases[] = {
      {"HeaderSmall", 9.2e-05, 6},
      {"HeaderCentidays", 0.0116, 3},
      {"HeaderHalf", 0.5, 2},
      {"HeaderLarge", 37, 0},
      {"RoundsUpToTheNextDecade", 9.96e-05, 5},
      {"JustBelowADecade", 9.94e-05, 6},
      {"Zero", 0, -1},
      {"Negative", -1e-3, -1},
      {"NotANumber", std::numeric_limits<double>::quiet_NaN(), -1},
      {"Infinite", std::numeric_limits<double>::infinity(), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(decimalsForError(c.error), c.decimals) << c.name;
}

TEST(ErrorDigits, ValuesInTheDecimalsOfTheirErrors) {
  EXPECT_EQ(valueForError(11.21378, 0.0116), "11.214");
  EXPECT_EQ(valueForError(0.0891760, 9.19e-05), "0.089176");
  EXPECT_EQ(valueForError(12.3, 0), "12.3");
  EXPECT_EQ(valueForError(1.7000000001685467, 4.5e-10, 7), "1.7000000");
  EXPECT_EQ(valueForError(101.327, 37), "101");
}

}  // namespace
}  // namespace dft::kit
