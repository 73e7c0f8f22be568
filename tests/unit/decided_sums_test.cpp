// accumulateAcross against accumulateObservation, the extended road it
// shortcuts: over whole series, every frequency's stored sums bit for bit and
// every fault (kind, function, frequency, observation) in the same order, with
// a fault stopping its frequency and those above it as the blocks do.
#include "analysis/decided_sums.h"
#include "analysis/fault_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace dft {
namespace {

// One fault with the place where it happened. Equality looks at the function name only for a total
// loss, and compares its text rather than its address; for other kinds the arithmetic fault
// decides and the name is not read.
struct Fault {
  int frequency;
  std::size_t observation;
  HeldFault::Kind kind;
  ArithmeticFault arithmetic;
  const char* function;
  bool operator==(const Fault& o) const {
    return frequency == o.frequency && observation == o.observation && kind == o.kind &&
           (kind == HeldFault::Kind::TotalLoss ? std::string(function) == o.function : arithmetic == o.arithmetic);
  }
};

// What one walk leaves behind. Frequencies from `active` upwards were stopped by a fault, so only
// the sums below it cover all samples.
struct Outcome {
  std::vector<FourierSums> sums;
  std::vector<Fault> faults;
  int active = 0;
  TrigRoads roads;
};

// Walks the samples as the blocks do: observation outer, frequency inner;
// a fault at frequency k stops k and every frequency above it.
template <bool ACROSS>
Outcome walk(const std::vector<float>& frequency, const std::vector<Sample>& samples, float mean) {
  Outcome out;
  out.sums.resize(frequency.size());
  out.active = static_cast<int>(frequency.size());
  for (std::size_t j = 0; j < samples.size() && out.active > 0; ++j) {
    // Declared outside the try because the handler needs it: accumulateAcross sets it by
    // reference, and the plain loop uses it as its index, so both leave the failing frequency in
    // it.
    int k = 0;
    try {
      if constexpr (ACROSS) {
        accumulateAcross<HoldFault>(out.sums.data(), frequency.data(), out.active, samples[j], mean, k, out.roads);
      } else {
        for (k = 0; k < out.active; ++k)
          accumulateObservation<ProgramTrig, HoldFault>(out.sums[static_cast<std::size_t>(k)], frequency[static_cast<std::size_t>(k)],
                                                        samples[j].time, samples[j].value, mean);
      }
    } catch (const HeldFault& fault) {
      out.faults.push_back({k, j, fault.kind, fault.arithmetic, fault.functionName});
      // With 100 frequencies active and a fault at 40, the next observation covers 0 to 39. A
      // fault at 0 leaves none and ends the outer loop.
      out.active = k;
    }
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<Sample> samples;
  float mean;
  std::vector<float> frequency;
  bool expectFault;
};

// Frequencies come from trialFrequency rather than from a sum built up here, so they carry the
// rounding of the code under test.
std::vector<float> grid(float lowest, float step, int count) {
  std::vector<float> f;
  for (int i = 0; i < count; ++i) f.push_back(trialFrequency({lowest, step}, i));
  return f;
}

// The fixed seed makes both walks, and repeated runs of one build, see the same samples. The
// braces guarantee that the time is drawn before the value.
std::vector<Sample> series(std::uint64_t seed, int count, double t0, double span, double level, double noise) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> day(t0, t0 + span);
  std::normal_distribution<double> value(level, noise);
  std::vector<Sample> s;
  for (int j = 0; j < count; ++j) s.push_back({static_cast<float>(day(g)), static_cast<float>(value(g))});
  return s;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  // This case must stay first: ExtendedRoadIsRareOnOrdinarySeries takes the front of the list and
  // expects its 10,000 * 500 = 5,000,000 pairs.
  all.push_back({"NoiseOverAHundredDays", series(1, 10000, 0, 100, 10, 1), 10.0f, grid(0.01f, 0.0149f, 500), false});
  // At time 2.45e6 the angle reaches 2^31 near frequency 139.5, inside a grid that runs from 120
  // to 169.5, so the lower frequencies finish and the upper ones are stopped.
  all.push_back({"JulianDatesUpToTheTotalLoss", series(2, 2000, 2.45e6, 30, 12, 0.5), 12.0f, grid(120, 0.5f, 100), true});
  // Angles just below 2^31 whose float is 2^31: the sine's total loss.
  {
    const float t = 2.45e6f;
    // Aims at an angle 40 radians below 2^31. Floats there are 128 apart, so such an angle rounds
    // up to 2^31 while its extended value stays below.
    const auto f0 = static_cast<float>((0x1p31L - 40) / (static_cast<long double>(t) * ANGLE_FACTOR));
    std::vector<float> f;
    // Takes neighbouring floats: near 139.5 they are 2^-16 apart, and each step moves the angle by
    // about 235 radians.
    for (float x = f0; f.size() < 64; x = std::nextafter(x, 1e9f)) f.push_back(x);
    std::vector<Sample> s = series(3, 500, 0, 100, 1, 1);
    // The other times stay within 100, far from the limit, so the faults can only come from these
    // two samples at the end. The second meets just the frequencies that the first has left
    // active.
    s.push_back({t, 2});
    s.push_back({t, 3});
    all.push_back({"SineAngleRoundsTo2p31", s, 1.0f, f, true});
  }
  {
    // Every deviation 0 but one of 6e38.
    std::vector<Sample> s = series(4, 2000, 0, 50, -3e38, 0);
    // Both numbers fit a float, but their difference of 6e38 is past the largest one, about
    // 3.4e38.
    s[1500].value = 3e38f;
    all.push_back({"DeviationBeyondTheFloats", s, -3e38f, grid(0.1f, 0.07f, 100), true});
  }
  // Each value is within range by itself; it is the running sums that grow past the largest float.
  all.push_back({"SumsBeyondTheFloats", series(5, 2000, 0, 50, 1e37, 1e36), 0.0f, grid(0.1f, 0.07f, 100), true});
  {
    // Deviations of zero together with angles of exactly zero at every seventh sample: the sums
    // must match even in the sign of a zero.
    std::vector<Sample> s = series(6, 3000, -50, 100, 5, 0);
    for (std::size_t j = 0; j < s.size(); j += 7) s[j].time = 0;
    all.push_back({"EqualValuesAndTimeZero", s, 5.0f, grid(0.01f, 0.013f, 150), false});
  }
  {
    // Deviations of +-1e30 whose sums cancel: the sine-deviation step is
    // decided against sums far smaller than its products.
    std::vector<Sample> s = series(7, 3000, 0, 20, 0, 0);
    for (std::size_t j = 0; j < s.size(); ++j) s[j].value = j % 2 == 0 ? 1e30f : -1e30f;
    all.push_back({"CancellingHugeDeviations", s, 0.0f, grid(0.05f, 0.031f, 150), false});
  }
  return all;
}

TEST(DecidedSums, EverySumAndFaultAsTheExtendedRoad) {
  long pairs = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Outcome across = walk<true>(c.frequency, c.samples, c.mean);
    const Outcome exact = walk<false>(c.frequency, c.samples, c.mean);
    EXPECT_EQ(across.faults, exact.faults);
    // Makes sure the case still reaches the fault it was built for; two walks without faults would
    // agree as well.
    EXPECT_EQ(!exact.faults.empty(), c.expectFault);
    // Has to hold before the loop, which compares sums only for frequencies that no fault has
    // stopped in either walk.
    ASSERT_EQ(across.active, exact.active);
    for (int k = 0; k < exact.active; ++k) {
      const FourierSums& a = across.sums[static_cast<std::size_t>(k)];
      const FourierSums& e = exact.sums[static_cast<std::size_t>(k)];
      // Comparing bits tells +0 from -0, which an ordinary float comparison would treat as equal.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.devCos), std::bit_cast<std::uint32_t>(e.devCos)) << "frequency " << k;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.devSin), std::bit_cast<std::uint32_t>(e.devSin)) << "frequency " << k;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.cos), std::bit_cast<std::uint32_t>(e.cos)) << "frequency " << k;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.sin), std::bit_cast<std::uint32_t>(e.sin)) << "frequency " << k;
    }
    pairs += static_cast<long>(across.roads.pairs);
    std::printf("%s: %llu pairs, %llu computed whole by the extended code, %llu sine steps by it\n", c.name,
                static_cast<unsigned long long>(across.roads.pairs), static_cast<unsigned long long>(across.roads.exactPairs),
                static_cast<unsigned long long>(across.roads.exactSineSteps));
  }
  // The three cases without faults give 5,000,000 + 450,000 + 450,000 = 5,900,000 pairs, so the
  // others must add more than 100,000 before their faults stop them.
  EXPECT_GT(pairs, 6'000'000);
}

// The ordinary series take the double road nearly always.
TEST(DecidedSums, ExtendedRoadIsRareOnOrdinarySeries) {
  const Case c = cases().front();
  const TrigRoads roads = walk<true>(c.frequency, c.samples, c.mean).roads;
  EXPECT_EQ(roads.pairs, 5'000'000u);
  // At most one step in 100,000 may fall back to the extended code. The sums would stay right
  // above that, so this limit guards the speed and not the results.
  EXPECT_LE(roads.exactPairs + roads.exactSineSteps, 50u);
}

// A sine range too wide to decide the sine-deviation step: the step takes
// the extended sine, and the sums are the extended road's. The deviations
// are not floats, so the step must use the deviation rounded to float, as
// the extended road's step f does.
TEST(DecidedSums, UndecidedSineStepTakesTheExtendedSine) {
  const float frequency = 0.37f, mean = 1.3f;
  const Sample samples[] = {{3.25f, 7.1f}, {11.5f, -5.9f}, {40.125f, 0.2f}};
  FourierSums viaRange, exact;
  TrigRoads roads;
  for (const Sample& sample : samples) {
    const Extended theta = angleOf(frequency, sample.time);
    const auto theta32 = static_cast<float>(theta);
    const long double sine = sinExtended(theta32);
    DecidedTrig decided{};
    decided.cosine[0] = static_cast<float>(cosExtended(theta));
    decided.sine[0] = static_cast<float>(sine);
    decided.sineLow[0] = static_cast<double>(sine) - 1e-3;
    decided.sineHigh[0] = static_cast<double>(sine) + 1e-3;
    const Extended deviation = static_cast<Extended>(sample.value) - mean;
    ASSERT_NE(deviation, static_cast<Extended>(static_cast<float>(deviation)));
    decided_detail::addDecided<HoldFault>(viaRange, decided, 0, theta32, deviation, static_cast<float>(deviation), roads);
    accumulateObservation<ProgramTrig, HoldFault>(exact, frequency, sample.time, sample.value, mean);
  }
  EXPECT_EQ(roads.exactSineSteps, 3u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(viaRange.devSin), std::bit_cast<std::uint32_t>(exact.devSin));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(viaRange.devCos), std::bit_cast<std::uint32_t>(exact.devCos));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(viaRange.sin), std::bit_cast<std::uint32_t>(exact.sin));
}

// The header's example.
TEST(DecidedSums, SweepRoadsCountsEveryPair) { EXPECT_EQ(sweepRoads({{0, 1}}, 1, {0.5f, 0.1f}, 3, 16).pairs, 3u); }

}  // namespace
}  // namespace dft
