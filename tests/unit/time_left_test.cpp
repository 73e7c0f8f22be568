// The time left of a long run, the one estimate the sweep and the batch show.
#include "runtime/time_left.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace dft {
namespace {

TEST(SecondsLeft, AtThePaceSoFarOnceItCanBeTold) {
  struct Case {
    const char* name;
    double elapsed;
    std::int64_t done, total;
    int expected;
  };
  const Case cases[] = {
      {"HeaderExample", 10, 1, 4, 30},
      {"BeforeTheEstimateStarts", 1.5, 1, 4, -1},
      {"AtTheStartOfTheEstimate", 2, 1, 4, 6},
      {"NothingDoneYet", 10, 0, 4, -1},
      {"AllDone", 10, 4, 4, -1},
      {"RoundsToNearest", 2.3, 1, 2, 2},
      {"RoundsHalfUp", 2.5, 1, 2, 3},
      {"BeyondTheIntsRange", 1e6, 1, 1'000'000'000'000LL, INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(secondsLeft(c.elapsed, c.done, c.total), c.expected) << c.name;
}

}  // namespace
}  // namespace dft
