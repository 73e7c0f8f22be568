// The double-precision sine and cosine against the extended ones they
// shortcut. For every lane the rounding test decides, the stored cosine and
// sine must be the extended values rounded to float, bit for bit, and the
// extended sine must lie in the lane's range; every code the processor runs
// (its feature bits say which) must give the lanes the dispatch gives. 10^7 pairs in all, in families that reach the
// corners: multiples of pi/2 (extended and float angles), the total-loss
// limit from both sides, tiny and huge angles. The long check
// (tests/long/fast_trig_check.cpp, `make check-long`) runs 10^9 more.
#include "analysis/decided_sums.h"
#include "analysis/double_trig.h"
#include "analysis/extended_trig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "processor_codes.h"
#include "trig_families.h"

namespace dft {
namespace {

constexpr long PAIRS_PER_FAMILY = 10'000'000 / static_cast<long>(std::size(trig_families::FAMILIES)) + 1;

class DoubleTrigTest : public testing::TestWithParam<trig_families::Family> {};

TEST_P(DoubleTrigTest, DecidedLanesAreTheExtendedValues) {
  const trig_families::Family& family = GetParam();
  std::mt19937_64 generator(family.seed);
  trig_families::Tally tally;
  const std::vector<TrigCode> otherCodes = processor_codes::runnableTrigCodes();
  for (long done = 0; done < PAIRS_PER_FAMILY; done += TRIG_LANES) {
    long double theta[TRIG_LANES];
    TrigAngles angles;
    for (int lane = 0; lane < TRIG_LANES; ++lane) {
      theta[lane] = family.angle(generator);
      setAngle(angles, lane, theta[lane]);
    }
    DecidedTrig decided, other;
    decideTrig(angles, decided);
    for (int lane = 0; lane < TRIG_LANES; ++lane) tally.compare(theta[lane], angles, decided, lane);
    // Every code the processor runs gives the same lanes.
    for (const TrigCode code : otherCodes) {
      decideTrigWith(code, angles, other);
      for (int lane = 0; lane < TRIG_LANES; ++lane) {
        ASSERT_EQ(decided.decided[lane], other.decided[lane]) << std::hexfloat << theta[lane];
        if (decided.decided[lane] == 0) continue;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(decided.cosine[lane]), std::bit_cast<std::uint32_t>(other.cosine[lane]));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(decided.sine[lane]), std::bit_cast<std::uint32_t>(other.sine[lane]));
        ASSERT_EQ(decided.sineLow[lane], other.sineLow[lane]);
        ASSERT_EQ(decided.sineHigh[lane], other.sineHigh[lane]);
      }
    }
    if (tally.differing > 0) break;
  }
  std::printf("%s: %ld pairs compared, %ld differing, %ld of %ld in range undecided\n", family.name, tally.compared,
              tally.differing, tally.undecidedInRange, tally.inRange);
  EXPECT_EQ(tally.differing, 0) << tally.firstDifference;
  EXPECT_EQ(tally.decidedOutOfRange, 0);
  // The bound must leave almost every pair to the double evaluation; only
  // the families built to sit on a boundary may fall back more often.
  EXPECT_LE(static_cast<double>(tally.undecidedInRange), family.undecidedShare * static_cast<double>(tally.inRange) + 1)
      << tally.undecidedInRange << " of " << tally.inRange;
}

INSTANTIATE_TEST_SUITE_P(Families, DoubleTrigTest, testing::ValuesIn(trig_families::FAMILIES),
                         [](const testing::TestParamInfo<trig_families::Family>& family) { return std::string(family.param.name); });

// The dispatch runs the widest code the processor's feature bits allow.
TEST(DoubleTrig, DispatchPicksTheWidestCodeTheProcessorRuns) {
  EXPECT_EQ(bestTrigCode(), processor_codes::runnableTrigCodes().back());
}

// The header's example: angle 0 gives cosine 1 and sine 0, exactly.
TEST(DoubleTrig, ZeroAngleDecidesCosineOneAndSineZero) {
  TrigAngles angles;
  for (int lane = 0; lane < TRIG_LANES; ++lane) setAngle(angles, lane, lane % 2 == 0 ? 0.0L : -0.0L);
  DecidedTrig decided;
  decideTrig(angles, decided);
  for (int lane = 0; lane < TRIG_LANES; ++lane) {
    EXPECT_EQ(decided.decided[lane], 1);
    EXPECT_EQ(decided.cosine[lane], 1.0f);
    EXPECT_EQ(std::signbit(decided.sine[lane]), lane % 2 == 1);
    EXPECT_EQ(decided.sine[lane], 0.0f);
    EXPECT_EQ(decided.sineLow[lane], 0.0);
    EXPECT_EQ(decided.sineHigh[lane], 0.0);
  }
}

}  // namespace
}  // namespace dft
