/*
 * Checks rounding, truncation and powers of ten in long double arithmetic against tables of known
 * results, by exact equality with no tolerance. A truncation that is out of range has no result to
 * compare, so its run is caught at its end and the exit status is compared instead.
 */
#include "analysis/extended_arith.h"
#include "analysis/fault_policy.h"

#include <gtest/gtest.h>

#include <limits>

#include "run_end.h"

namespace dft {
namespace {

// 2.5 rules out rounding halves to even, which would give 2, and -0.5 rules out rounding them
// upward, which would give 0.
TEST(RoundHalfAway, HalvesGoAwayFromZero) {
  struct Case { long double value; std::int32_t expected; };
  const Case cases[] = {{2.5L, 3}, {-2.5L, -3}, {2.4999L, 2}, {-0.5L, -1}, {0.0L, 0}, {-1.727L, -2}, {0.655L, 1}};
  for (const Case& c : cases) EXPECT_EQ(roundHalfAway(c.value), c.expected) << static_cast<double>(c.value);
}

TEST(TruncateToInt64, TowardZeroWithinTwoToThe63) {
  struct Case { long double value; std::int64_t expected; };
  const Case cases[] = {
      {2.9L, 2},
      {-2.9L, -2},
      {0x1.fffffffffffffffep62L, INT64_MAX},       // 2^63 - 1, the largest below 2^63
      {-0x1.fffffffffffffffep62L, -INT64_MAX},
      {0x1p40L + 0.5L, (std::int64_t{1} << 40)},
  };
  for (const Case& c : cases) EXPECT_EQ(truncateToInt64(c.value), c.expected) << static_cast<double>(c.value);
}

TEST(TruncateToInt64, MagnitudeOfTwoToThe63OrMoreIsInvalid) {
  // Minus 2^63 would fit an int64 but is refused as well, so the accepted range is symmetric.
  const long double cases[] = {0x1p63L, -0x1p63L, -0x1p64L, std::numeric_limits<long double>::quiet_NaN(),
                               -std::numeric_limits<long double>::infinity()};
  for (long double value : cases) {
    testing::Ending ending = testing::runCatchingEnd([&] { truncateToInt64(value); });
    EXPECT_EQ(ending.status, EXIT_FP_INVALID) << static_cast<double>(value);
  }
}

TEST(PowerOfTen, ExactWhereRepresentable) {
  EXPECT_EQ(powerOfTen(0), 1.0L);
  EXPECT_EQ(powerOfTen(3), 1000.0L);
  // 5^27 still fits a 64-bit significand, so 10^27 is exact; 10^28 would not be.
  EXPECT_EQ(powerOfTen(27), 1e27L);
  EXPECT_EQ(powerOfTen(-3), 1.0L / 1000.0L);
}

}  // namespace
}  // namespace dft
