#include "recordio/short_real.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "recordio/exact_decimal.h"

namespace dft {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

/// What scanShortReal makes of `text`: whether it took a number, its value
/// and how many bytes it used.
struct Scanned {
  bool taken = false;
  float value = -7.0f;
  std::size_t length = 0;
};

Scanned scan(const std::string& text) {
  Scanned scanned;
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* stop = scanShortReal(begin, begin + text.size(), scanned.value);
  scanned.taken = stop != nullptr;
  scanned.length = stop == nullptr ? 0 : static_cast<std::size_t>(stop - begin);
  return scanned;
}

TEST(ExactDecimalTest, HeaderExamples) {
  EXPECT_TRUE(isExactDecimal(125, -1));
  EXPECT_FALSE(isExactDecimal(1, 23));
  EXPECT_FALSE(isExactDecimal(9007199254740993, 0));
  EXPECT_EQ(exactDecimal(125, -1), 12.5);
  EXPECT_EQ(exactDecimal(15, 2), 1500.0);
}

struct ScanCase {
  const char* text;
  bool taken;
  std::uint32_t bits;  ///< the value taken, as its bit pattern
  std::size_t length;  ///< bytes of the number
};

const ScanCase SCAN_CASES[] = {
    // The header's examples.
    {"-12.5 ", true, 0xC1480000u, 5},
    {"1.5E3,", true, bitsOf(1500.0f), 5},
    {"1.5E ", false, 0, 0},
    {". ", false, 0, 0},
    {"1e23 ", false, 0, 0},
    {"12.5", false, 0, 0},
    // Exponent forms: letters in either case, signs, the bare sign.
    {"3.5D2 ", true, bitsOf(350.0f), 5},
    {"3.5e+2 ", true, bitsOf(350.0f), 6},
    {"3.5+2 ", true, bitsOf(350.0f), 5},
    {"3.5-2 ", true, bitsOf(static_cast<float>(0.035)), 5},
    {"1.5d-3/", true, bitsOf(static_cast<float>(0.0015)), 6},
    {"1E0022 ", true, bitsOf(1e22f), 6},
    {"1E00022 ", false, 0, 0},  // five exponent digits
    {"1.5+ ", false, 0, 0},
    {"1.5E+ ", false, 0, 0},
    {"1.5E+", false, 0, 0},
    {"1.5E+3", false, 0, 0},  // the exponent may go on past the window
    // Signs, points and zeros.
    {"-0 ", true, 0x80000000u, 2},
    {"+0.000 ", true, 0, 6},
    {"-.5,", true, bitsOf(-0.5f), 3},
    {"5. ", true, bitsOf(5.0f), 2},
    {"- ", false, 0, 0},
    {"-.E5 ", false, 0, 0},
    // The byte after the number is left to the caller.
    {"1.5x", true, bitsOf(1.5f), 3},
    {"1..5 ", true, bitsOf(1.0f), 2},
    {"2*", true, bitsOf(2.0f), 1},
    // Limits: 19 digits, 2^53, 10^22 either way.
    {"0000000000000000001 ", true, bitsOf(1.0f), 19},
    {"00000000000000000001 ", false, 0, 0},
    {"9007199254740992 ", true, bitsOf(9007199254740992.0f), 16},
    {"9007199254740993 ", false, 0, 0},
    {"1e22 ", true, bitsOf(1e22f), 4},
    {"1e-22 ", true, bitsOf(1e-22f), 5},
    {"1e-23 ", false, 0, 0},
    {"0.000000000000000001 ", true, bitsOf(1e-18f), 20},
    {"0.0000000000000000001 ", false, 0, 0},  // 20 digits
};

TEST(ShortRealTest, ScansTheNumbersItConvertsExactly) {
  for (const ScanCase& c : SCAN_CASES) {
    SCOPED_TRACE(c.text);
    const Scanned scanned = scan(c.text);
    ASSERT_EQ(scanned.taken, c.taken);
    if (c.taken) {
      EXPECT_EQ(bitsOf(scanned.value), c.bits);
      EXPECT_EQ(scanned.length, c.length);
    } else {
      EXPECT_EQ(scanned.value, -7.0f) << "a declined number must leave the value";
    }
  }
}

// Random short reals in every form the scanner takes, against the C
// library's conversion of the same decimal rounded to float: a text it
// declines must be one that needs more than an exact conversion.
TEST(ShortRealTest, RandomNumbersMatchLibraryConversion) {
  std::mt19937_64 random(1224);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
  int taken = 0;
  for (int round = 0; round < 200000; ++round) {
    const int digitCount = 1 + below(round % 5 == 0 ? 19 : 9);
    std::string digits;
    for (int i = 0; i < digitCount; ++i) digits += static_cast<char>('0' + below(10));
    const std::size_t point = static_cast<std::size_t>(below(digitCount + 2));
    if (point <= digits.size()) digits.insert(point, ".");
    const std::string sign = below(3) == 0 ? "-" : (below(2) ? "+" : "");
    std::string text = sign + digits;
    std::string reference = text;
    if (below(3) != 0) {
      const int exponent = below(60) - 30;
      const std::string magnitude = std::to_string(std::abs(exponent));
      const char* letters[] = {"E", "e", "D", "d", ""};
      const std::string letter = letters[below(5)];
      const std::string exponentSign = exponent < 0 ? "-" : (letter.empty() || below(2) ? "+" : "");
      text += letter + exponentSign + magnitude;
      reference += "e" + std::string(exponent < 0 ? "-" : "") + magnitude;
    }
    SCOPED_TRACE(text);
    const Scanned scanned = scan(text + " ");
    const double nearest = std::strtod(reference.c_str(), nullptr);
    // Taken exactly when the digits stay within 2^53 and the power of ten
    // within 10^22 either way.
    const std::size_t pointAt = digits.find('.');
    const int fractionDigits = pointAt == std::string::npos ? 0 : static_cast<int>(digits.size() - pointAt - 1);
    std::string allDigits = digits;
    if (pointAt != std::string::npos) allDigits.erase(pointAt, 1);
    const int power = (reference.find('e') == std::string::npos ? 0 : std::atoi(reference.c_str() + reference.find('e') + 1)) -
                      fractionDigits;
    const bool exact = std::stoull(allDigits) <= (std::uint64_t{1} << 53) && std::abs(power) <= 22;
    ASSERT_EQ(scanned.taken, exact) << reference;
    if (!scanned.taken) continue;
    ++taken;
    ASSERT_EQ(scanned.length, text.size());
    ASSERT_EQ(bitsOf(scanned.value), bitsOf(static_cast<float>(nearest))) << reference;
  }
  EXPECT_GT(taken, 120000);
}

}  // namespace
}  // namespace dft
