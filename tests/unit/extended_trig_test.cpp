#include "analysis/extended_trig.h"
#include "analysis/fault_policy.h"

#include <fpu_control.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>

// The reference is the C library's sinl/cosl. Over random arguments the
// extended results must stay within MAX_ULPS of it, and rounded to float they
// must agree with it exactly, as the sweep stores them as floats.
// DFT_TRIG_SAMPLES=<count> sets the number of arguments per family (default
// 700000) and prints the figures of each family.

namespace {

using dft::cosExtended;
using dft::sinExtended;

constexpr long double TWO_TO_31 = 0x1p31L;
constexpr long double MAX_ULPS = 2;

/// Distance of value from reference in units of the last place of reference.
long double ulpsFrom(long double value, long double reference) {
  if (value == reference) return 0;
  if (reference == 0) return INFINITY;
  return std::fabs(value - reference) / std::scalbn(1.0L, std::ilogb(reference) - 63);
}

long sampleCount() {
  const char* text = std::getenv("DFT_TRIG_SAMPLES");
  return text != nullptr ? std::atol(text) : 700000;
}

bool defaultControlWord() {
  fpu_control_t word;
  _FPU_GETCW(word);
  return (word & (_FPU_EXTENDED | _FPU_RC_ZERO)) == (_FPU_EXTENDED | _FPU_RC_NEAREST);
}

// A family of arguments: each draws a magnitude from 64 random bits; the
// sign is random.
struct Family {
  const char* name;
  long double (*magnitude)(std::uint64_t bits);
  std::uint64_t seed;
};

/// Uniform in [low, high), high < 2^31.
template <long long LOW, long long HIGH>
long double uniformIn(std::uint64_t bits) {
  const long double u = static_cast<long double>(bits) * 0x1p-64L;
  const long double x = LOW + (static_cast<long double>(HIGH) - LOW) * u;
  return x < HIGH ? x : std::nextafter(static_cast<long double>(HIGH), 0.0L);
}

long double belowOne(std::uint64_t bits) { return static_cast<long double>(bits) * 0x1p-64L; }

/// 32-bit floats, log-uniform over [2^-20, 2^31): the sine's angle.
long double exactFloat(std::uint64_t bits) {
  const long double exponent = -20 + 51 * (static_cast<long double>(bits >> 11) * 0x1p-53L);
  const float x = static_cast<float>(std::exp2(exponent));
  return x < TWO_TO_31 ? x : std::nextafter(static_cast<float>(TWO_TO_31), 0.0f);
}

/// Within 8 places of k * pi/2 for 1 <= k < 2^31 * 2/pi, where the reduced
/// argument is as small as 2^-63 of x and the reduction has to be exact.
long double nearHalfPiMultiple(std::uint64_t bits) {
  const long double k = static_cast<long double>(1 + (bits >> 8) % 1367130550);
  long double x = k * 0x1.921fb54442d1846ap+0L;
  for (int step = static_cast<int>(bits & 0xFF) % 17 - 8; step != 0; step += step > 0 ? -1 : 1) {
    x = std::nextafter(x, step > 0 ? TWO_TO_31 : 0.0L);
  }
  return x;
}

const Family FAMILIES[] = {
    {"BelowOne", belowOne, 1},
    {"OneTo1e3", uniformIn<1, 1000>, 2},
    {"From1e3To1e6", uniformIn<1000, 1000000>, 3},
    {"From1e6To2p31", uniformIn<1000000, 2147483648LL>, 4},
    {"ExactFloats", exactFloat, 5},
    {"NearHalfPiMultiples", nearHalfPiMultiple, 6},
};

struct Agreement {
  long double maxUlps = 0;
  long double worstArgument = 0;
  long floatMismatches = 0;

  void add(long double x, long double value, long double reference) {
    const long double ulps = ulpsFrom(value, reference);
    if (ulps > maxUlps) {
      maxUlps = ulps;
      worstArgument = x;
    }
    if (static_cast<float>(value) != static_cast<float>(reference)) {
      if (++floatMismatches <= 5) {
        ADD_FAILURE() << std::hexfloat << "x = " << x << ": " << value << " rounds to "
                      << static_cast<float>(value) << ", the library's " << reference << " to "
                      << static_cast<float>(reference);
      }
    }
  }
};

class AgreementTest : public testing::TestWithParam<Family> {};

TEST_P(AgreementTest, MatchLibraryWithinTwoUlpsAndAsFloats) {
  ASSERT_TRUE(defaultControlWord()) << "the x87 must round to nearest with a 64-bit significand";
  const Family& family = GetParam();
  std::mt19937_64 generator(family.seed);
  Agreement sine, cosine;
  const long count = sampleCount();
  for (long i = 0; i < count; ++i) {
    const std::uint64_t bits = generator();
    const long double magnitude = family.magnitude(bits);
    const long double x = (generator() & 1) != 0 ? -magnitude : magnitude;
    sine.add(x, sinExtended(x), sinl(x));
    cosine.add(x, cosExtended(x), cosl(x));
  }
  EXPECT_LE(sine.maxUlps, MAX_ULPS) << std::hexfloat << "sin at " << sine.worstArgument;
  EXPECT_LE(cosine.maxUlps, MAX_ULPS) << std::hexfloat << "cos at " << cosine.worstArgument;
  EXPECT_EQ(sine.floatMismatches, 0);
  EXPECT_EQ(cosine.floatMismatches, 0);
  if (std::getenv("DFT_TRIG_SAMPLES") != nullptr) {
    std::printf("%-20s %ld arguments: sin max %.2Lf ulps (at %La), %ld float mismatches; "
                "cos max %.2Lf ulps (at %La), %ld float mismatches\n",
                family.name, count, sine.maxUlps, sine.worstArgument, sine.floatMismatches, cosine.maxUlps,
                cosine.worstArgument, cosine.floatMismatches);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, AgreementTest, testing::ValuesIn(FAMILIES),
                         [](const testing::TestParamInfo<Family>& tested) { return tested.param.name; });

// Arguments where the reduction is hardest, found from the continued
// fractions of 2^e * 2/pi: per binade, the long doubles and floats nearest to
// a multiple of pi/2 (the nearest below 2^31 are 2^-67.2 and 2^-27.8 from
// it); and the ends of the range.
struct Case {
  const char* corner;
  long double x;
};

const Case HARD_CASES[] = {
    {"nearest long double to a multiple, 359 pi/2", 0x8cfa9dccae6cf42cp-54L},
    {"the same, doubled: 718 pi/2", 0x8cfa9dccae6cf42cp-53L},
    {"nearest long double in [2^29, 2^30)", 0x9a09018f04f2c2d4p-34L},
    {"nearest long double in [2^17, 2^18)", 0xb0171b0e337b83eap-46L},
    {"nearest long double in [2^21, 2^22)", 0xc84d32b0ce81b9f1p-42L},
    {"nearest long double in [4, 8), 5 pi/2", 0xfb53d14aa9c2f2c2p-61L},
    {"nearest long double in [2^6, 2^7)", 0xb3121eb865c14cf7p-57L},
    {"nearest float to a multiple, 161 pi/2", 0xfce5f1p-16L},
    {"nearest float in [2^25, 2^26)", 0xa332e9p+2L},
    {"nearest float in [4, 8), 3 pi/2", 0x96cbe4p-21L},
    {"nearest float in [2^15, 2^16)", 0xcd246fp-8L},
    {"nearest float in [2^29, 2^30)", 0x93d4a5p+6L},
    {"pi/2 rounded", 0x1.921fb54442d1846ap+0L},
    {"pi rounded", 0x1.921fb54442d1846ap+1L},
    {"pi/4 rounded, the edge of the kernels", 0x1.921fb54442d1846ap-1L},
    {"largest long double below 2^31", 0x1.fffffffffffffffep30L},
    {"largest float below 2^31", 0x1.fffffep30L},
    {"smallest argument past the tiny-argument shortcut", 0x1p-32L},
    {"largest argument taking the shortcut", 0x1.fffffffffffffffep-33L},
};

TEST(ExtendedTrigTest, HardArgumentsMatchLibraryWithinOneUlp) {
  for (const Case& c : HARD_CASES) {
    for (const long double x : {c.x, -c.x}) {
      SCOPED_TRACE(testing::Message() << c.corner << std::hexfloat << ", x = " << x);
      EXPECT_LE(ulpsFrom(sinExtended(x), sinl(x)), 1);
      EXPECT_LE(ulpsFrom(cosExtended(x), cosl(x)), 1);
      EXPECT_EQ(static_cast<float>(sinExtended(x)), static_cast<float>(sinl(x)));
      EXPECT_EQ(static_cast<float>(cosExtended(x)), static_cast<float>(cosl(x)));
    }
  }
}

TEST(ExtendedTrigTest, ZerosAndTinyArgumentsAreExact) {
  EXPECT_EQ(sinExtended(0.0L), 0.0L);
  EXPECT_FALSE(std::signbit(sinExtended(0.0L)));
  EXPECT_EQ(sinExtended(-0.0L), 0.0L);
  EXPECT_TRUE(std::signbit(sinExtended(-0.0L)));
  EXPECT_EQ(cosExtended(0.0L), 1.0L);
  EXPECT_EQ(cosExtended(-0.0L), 1.0L);
  // Denormal, smallest normal, and tiny long doubles: sin x == x, cos x == 1.
  for (const long double x : {0x1p-16445L, 0x1.23p-16400L, 0x1p-16382L, 0x1.5p-100L, 0x1.fffffffffffffffep-33L}) {
    for (const long double signedX : {x, -x}) {
      EXPECT_EQ(sinExtended(signedX), signedX) << std::hexfloat << signedX;
      EXPECT_EQ(cosExtended(signedX), 1.0L) << std::hexfloat << signedX;
    }
  }
}

TEST(ExtendedTrigTest, RaisesNoTrappableFault) {
  // The program may trap invalid, division by zero and overflow at the
  // faulting operation, so no valid argument may raise them.
  std::mt19937_64 generator(7);
  std::feclearexcept(FE_ALL_EXCEPT);
  long double sum = 0;
  for (const Case& c : HARD_CASES) sum += sinExtended(c.x) + cosExtended(-c.x);
  for (int i = 0; i < 10000; ++i) {
    const long double x = uniformIn<0, 2147483648LL>(generator());
    sum += sinExtended(x) + cosExtended(-x);
  }
  sum += sinExtended(0x1p-16445L) + cosExtended(-0x1p-16445L);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
  EXPECT_TRUE(std::isfinite(sum));
}

TEST(ExtendedTrigTest, ArgumentsBeyondTheRangeGiveNaN) {
  // The caller rejects |x| >= 2^31 first; the functions still must not fail.
  for (const long double x : {0x1p31L, 0x1p40L, 0x1p63L, 0x1p100L, 0x1p16383L, static_cast<long double>(INFINITY),
                              static_cast<long double>(NAN)}) {
    for (const long double signedX : {x, -x}) {
      EXPECT_TRUE(std::isnan(sinExtended(signedX))) << std::hexfloat << signedX;
      EXPECT_TRUE(std::isnan(cosExtended(signedX))) << std::hexfloat << signedX;
    }
  }
}

}  // namespace
