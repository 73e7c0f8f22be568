// The rounding test of the double sine and cosine at its rare corners, which
// random angles almost never reach: extended values within the bound E of a
// float midpoint, where the test must say "undecided", and values one bound
// away from a midpoint, where the decision turns on a strict comparison.
// Every code the processor runs must give the same lanes there, and every
// decided lane must store the extended values.
#include "analysis/decided_sums.h"
#include "analysis/double_trig.h"
#include "analysis/extended_trig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "processor_codes.h"
#include "trig_families.h"

namespace dft {
namespace {

constexpr long double PI = 0x1.921fb54442d1846ap+1L;

long double boundOf(long double value) {
  return std::fabs(value) * trig_constants::BOUND_RELATIVE + trig_constants::BOUND_ABSOLUTE;
}

// The float midpoint nearest |x| (exact in long double: a float's half ulp).
long double nearestMidpoint(long double x) {
  const long double a = std::fabs(x);
  const float nearest = static_cast<float>(a);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(nearest);
  const long double upper = (nearest + static_cast<long double>(std::bit_cast<float>(bits + 1))) / 2;
  const long double lower = (nearest + static_cast<long double>(std::bit_cast<float>(bits - 1))) / 2;
  return std::fabs(a - upper) < std::fabs(a - lower) ? upper : lower;
}

// |x - nearest midpoint| in units of E(x).
long double midpointDistanceInBounds(long double x) { return std::fabs(std::fabs(x) - nearestMidpoint(x)) / boundOf(x); }

struct CornerTally {
  long lanes = 0;
  long decided = 0;
  long withinASixteenth = 0;         ///< extended value within E/16 of a midpoint: undecidable
  long withinASixteenthDecided = 0;  ///< of them, decided: a fault
  trig_families::Tally values;
};

// Runs the lanes through every code the processor runs: each must give the
// baseline's lanes bit for bit. Returns the baseline's.
DecidedTrig decideInEveryCode(const TrigAngles& angles) {
  DecidedTrig baseline, other;
  decideTrigWith(TrigCode::Baseline, angles, baseline);
  for (const TrigCode code : processor_codes::runnableTrigCodes()) {
    decideTrigWith(code, angles, other);
    for (int lane = 0; lane < TRIG_LANES; ++lane) {
      SCOPED_TRACE(testing::Message() << "code " << static_cast<int>(code) << ", angle " << std::hexfloat << angles.cosineHigh[lane]
                                      << " + " << angles.cosineLow[lane] << ", sine angle " << angles.sineAngle[lane]);
      EXPECT_EQ(baseline.decided[lane], other.decided[lane]);
      if (baseline.decided[lane] == 0 || other.decided[lane] == 0) continue;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(baseline.cosine[lane]), std::bit_cast<std::uint32_t>(other.cosine[lane]));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(baseline.sine[lane]), std::bit_cast<std::uint32_t>(other.sine[lane]));
      EXPECT_EQ(baseline.sineLow[lane], other.sineLow[lane]);
      EXPECT_EQ(baseline.sineHigh[lane], other.sineHigh[lane]);
    }
  }
  return baseline;
}

// Decides a batch of angles, checks every code agrees, and tallies: decided
// lanes must hold the extended values, every value of a decided sine range
// must round to the stored sine, and an extended value (the cosine's or the
// sine's, as `sineCorner` says) within E/16 of a midpoint must be undecided.
void decideBatch(const std::vector<long double>& theta, bool sineCorner, CornerTally& tally) {
  for (std::size_t first = 0; first < theta.size(); first += TRIG_LANES) {
    TrigAngles angles;
    for (int lane = 0; lane < TRIG_LANES; ++lane) {
      const std::size_t i = first + static_cast<std::size_t>(lane);
      setAngle(angles, lane, i < theta.size() ? theta[i] : 0.0L);
    }
    const DecidedTrig decided = decideInEveryCode(angles);
    for (int lane = 0; lane < TRIG_LANES && first + static_cast<std::size_t>(lane) < theta.size(); ++lane) {
      const long double angle = theta[first + static_cast<std::size_t>(lane)];
      const long double corner = sineCorner ? sinExtended(static_cast<float>(angle)) : cosExtended(angle);
      const bool undecidable = midpointDistanceInBounds(corner) < 1.0L / 16;
      ++tally.lanes;
      tally.decided += decided.decided[lane];
      tally.withinASixteenth += undecidable ? 1 : 0;
      tally.withinASixteenthDecided += undecidable && decided.decided[lane] != 0 ? 1 : 0;
      tally.values.compare(angle, angles, decided, lane);
      if (decided.decided[lane] == 0) continue;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(decided.sineLow[lane])), std::bit_cast<std::uint32_t>(decided.sine[lane]))
          << std::hexfloat << angle;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(decided.sineHigh[lane])), std::bit_cast<std::uint32_t>(decided.sine[lane]))
          << std::hexfloat << angle;
    }
  }
}

// The cosine's corners: a target value v beside a float midpoint m, and the
// extended angles whose cosine crosses v in steps of a quarter of a double
// unit, in all four quadrants (+-acos v, pi -+ acos v). The search is like
// the one for the angles nearest k pi/2: aim with the inverse function, then
// walk the neighbouring angles across the target.
struct CosineCorner {
  const char* name;
  double offsetInBounds;  ///< v = m + offsetInBounds * E(m)
  bool reachesUndecidable;
};

const CosineCorner COSINE_CORNERS[] = {
    {"OnAMidpoint", 0.0, true},
    {"OneBoundAboveAMidpoint", 1.0, false},
    {"OneBoundBelowAMidpoint", -1.0, false},
};

std::vector<long double> cosineAnglesNear(const CosineCorner& corner, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  std::vector<long double> theta;
  for (int target = 0; target < 48; ++target) {
    // The midpoint above a float drawn log-uniform in [2^-16, 1).
    const auto n = static_cast<float>(std::exp2(trig_families::uniform(g, -16, 0)));
    const long double m = (static_cast<long double>(n) + std::nextafter(n, 2.0f)) / 2;
    const long double v = m + corner.offsetInBounds * boundOf(m);
    const long double base = std::acos(v);
    const long double quarterUnit = std::ldexp(1.0L, std::ilogb(static_cast<double>(v)) - 54);
    const long double step = quarterUnit / std::sin(base);
    for (int j = -32; j <= 32; ++j) {
      const long double a = base + j * step;
      for (const long double reflected : {a, -a, PI - a, PI + a}) theta.push_back(reflected);
    }
  }
  return theta;
}

class CosineCornerTest : public testing::TestWithParam<CosineCorner> {};

TEST_P(CosineCornerTest, UndecidableCosinesAreUndecidedAndEveryCodeAgrees) {
  const CosineCorner& corner = GetParam();
  CornerTally tally;
  decideBatch(cosineAnglesNear(corner, 21), false, tally);
  EXPECT_EQ(tally.values.differing, 0) << tally.values.firstDifference;
  EXPECT_EQ(tally.withinASixteenthDecided, 0);
  // The walk crosses the corner: some lanes on each side of the decision.
  EXPECT_GT(tally.decided, 0);
  EXPECT_LT(tally.decided, tally.lanes);
  if (corner.reachesUndecidable) {
    EXPECT_GT(tally.withinASixteenth, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Corners, CosineCornerTest, testing::ValuesIn(COSINE_CORNERS),
                         [](const testing::TestParamInfo<CosineCorner>& c) { return std::string(c.param.name); });

// The float angles from 2^-60 to 2^31 whose extended sine lies within E of a
// float midpoint (tools/sine_midpoint_search.cpp found them among all
// floats): the bits of the angle and |sin - midpoint| / E.
struct SineCorner {
  std::uint32_t angleBits;
  double distanceInBounds;
};

const SineCorner SINE_CORNERS[] = {
    {0x46199998U, 0.063}, {0x4371ade3U, 0.157}, {0x3ef3830fU, 0.329}, {0x45a8abb3U, 0.372}, {0x3dcf5597U, 0.457},
    {0x4aa5a796U, 0.462}, {0x4967cb9bU, 0.505}, {0x4a987933U, 0.734}, {0x4ecd11c7U, 0.838}, {0x42d44528U, 0.889},
};

TEST(SineCorners, TheTableHoldsSinesWithinTheBoundOfAMidpoint) {
  for (const SineCorner& c : SINE_CORNERS) {
    const long double sine = sinExtended(std::bit_cast<float>(c.angleBits));
    EXPECT_NEAR(static_cast<double>(midpointDistanceInBounds(sine)), c.distanceInBounds, 5e-4) << std::hex << c.angleBits;
  }
}

// Each corner angle with both signs, and the neighbouring floats, whose
// sines are ordinary: the lanes' cosines are decided, so only the sine's
// own test can leave the corners undecided.
TEST(SineCorners, SinesBesideAMidpointAreLeftUndecided) {
  std::vector<long double> theta;
  for (const SineCorner& c : SINE_CORNERS) {
    const float angle = std::bit_cast<float>(c.angleBits);
    for (const float a : {angle, -angle, std::nextafter(angle, 0.0f), std::nextafter(angle, 0x1p31f)}) theta.push_back(a);
  }
  CornerTally tally;
  decideBatch(theta, true, tally);
  EXPECT_EQ(tally.values.differing, 0) << tally.values.firstDifference;
  EXPECT_EQ(tally.withinASixteenthDecided, 0);
  // Both signs of every corner but the farthest few are undecided; their
  // neighbours are decided.
  EXPECT_GE(tally.lanes - tally.decided, 12);
  EXPECT_GE(tally.decided, static_cast<long>(2 * std::size(SINE_CORNERS)));
}

}  // namespace
}  // namespace dft
