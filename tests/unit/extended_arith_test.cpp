#include "analysis/extended_arith.h"

#include <gtest/gtest.h>

namespace dft {
namespace {

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
  struct Case { long double value; std::int32_t expected; };
  const Case cases[] = {{2.5L, 3}, {-2.5L, -3}, {2.4999L, 2}, {-0.5L, -1}, {0.0L, 0}, {-1.727L, -2}, {0.655L, 1}};
  for (const Case& c : cases) EXPECT_EQ(roundHalfAway(c.value), c.expected) << static_cast<double>(c.value);
}

TEST(PowerOfTen, ExactWhereRepresentable) {
  EXPECT_EQ(powerOfTen(0), 1.0L);
  EXPECT_EQ(powerOfTen(3), 1000.0L);
  EXPECT_EQ(powerOfTen(27), 1e27L);
  EXPECT_EQ(powerOfTen(-3), 1.0L / 1000.0L);
}

}  // namespace
}  // namespace dft
