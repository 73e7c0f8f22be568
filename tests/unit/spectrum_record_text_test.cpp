// The memory-free text of a spectrum record against the general formatter it
// shortcuts: the same bytes for every value it takes, on the corners of both
// roundings and on millions of floats of every magnitude.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "recordio/field_formatter.h"
#include "recordio/spectrum_record_text.h"

namespace dft {
namespace {

// The fast text, or "(general)" when it leaves the value to the general formatter.
std::string fastText(float value) {
  char text[16];
  const int length = fastFreeRealText(value, text);
  return length == 0 ? "(general)" : std::string(text, static_cast<std::size_t>(length));
}

// Values a float can hold only below 1e-28 or not at all go to the general formatter.
bool takenByTheFastText(float value) { return std::isfinite(value) && (value == 0 || std::fabs(value) >= 1e-28f); }

TEST(FastFreeRealText, HeaderExamplesAndCorners) {
  struct Case { float value; const char* text; };
  const Case cases[] = {
      {0.0123457f, "1.234570E-02"},
      {81.0f, "81.000000"},
      {0.0f, "0.000000E+00"},
      {-0.0f, "0.000000E+00"},
      {1.0f, "1.000000"},
      {0.99999994f, "9.999999E-01"},
      {9.99999975e-5f, "1.000000E-04"},    // the 7-digit rounding carries into a new exponent
      {999999.96875f, "1000000.000000"},  // and, in fixed form, a new digit before the point
      {9999999.0f, "9999999.000000"},
      {10000000.0f, "1.000000E+07"},
      {-2.5e-5f, "-2.500000E-05"},
      {3.4028235e38f, "3.402823E+38"},
      {std::numeric_limits<float>::infinity(), "(general)"},
      {std::numeric_limits<float>::quiet_NaN(), "(general)"},
      {1e-30f, "(general)"},
      {std::numeric_limits<float>::denorm_min(), "(general)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fastText(c.value), c.text) << c.value;
}

// Every value whose digits sit next to a rounding boundary of 7 or 16
// digits, in every decade the fast text takes: k x 10^e and its neighbours.
TEST(FastFreeRealText, SameAsTheGeneralFormatterAtRoundingBoundaries) {
  int compared = 0;
  for (int decade = -28; decade <= 38; ++decade) {
    for (double mantissa : {1.0, 1.0000005, 1.23456785, 2.5, 4.9999995, 5.0, 9.9999995, 9.99999949, 9.9999999}) {
      const float center = static_cast<float>(mantissa * std::pow(10.0, decade));
      float value = center;
      for (int step = 0; step < 8; ++step) value = std::nextafter(value, 0.0f);
      for (int step = 0; step < 17; ++step, value = std::nextafter(value, std::numeric_limits<float>::infinity())) {
        if (!takenByTheFastText(value)) continue;
        ASSERT_EQ(fastText(value), freeRealText(value)) << std::hexfloat << value;
        ASSERT_EQ(fastText(-value), freeRealText(-value)) << std::hexfloat << -value;
        compared += 2;
      }
    }
  }
  EXPECT_GT(compared, 15000);
}

TEST(FastFreeRealText, SameAsTheGeneralFormatterOnRandomFloats) {
  std::mt19937 generator(20261226);
  int compared = 0;
  for (int k = 0; k < 2'000'000; ++k) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(generator()));
    if (!takenByTheFastText(value)) {
      ASSERT_EQ(fastText(value), "(general)") << std::hexfloat << value;
      continue;
    }
    ASSERT_EQ(fastText(value), freeRealText(value)) << std::hexfloat << value;
    ++compared;
  }
  EXPECT_GT(compared, 1'500'000);
}

TEST(FourRealRecordText, SameAsTheGeneralFreeRecord) {
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> logarithm(-12, 12);
  for (int k = 0; k < 200'000; ++k) {
    float values[4];
    for (float& value : values) value = static_cast<float>((generator() % 2 ? 1 : -1) * std::pow(10.0, logarithm(generator)));
    if (k % 7 == 0) values[k % 4] = -8388607.5f;  // the widest text: "-8388608.000000"
    char record[FOUR_REAL_RECORD_SIZE];
    ASSERT_TRUE(fourRealRecordText(values, record));
    ASSERT_EQ(std::string(record, sizeof record), freeRecord({values[0], values[1], values[2], values[3]}).front());
  }
  const float lost[4] = {1, std::numeric_limits<float>::infinity(), 1, 1};
  char record[FOUR_REAL_RECORD_SIZE];
  EXPECT_FALSE(fourRealRecordText(lost, record));
}

}  // namespace
}  // namespace dft
