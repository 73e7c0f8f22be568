// The one place numbers become text: every example of its header, the texts
// longer than any buffer a caller might have guessed, and the packing of long
// runs of numbers for the report's page.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dftkit/io/number_text.h"
#include "dftkit/report/packed_numbers.h"

namespace dft::kit {
namespace {

TEST(NumberTextTest, HeaderExamples) {
  EXPECT_EQ(printfText("%8.4f", 0.5), "  0.5000");
  EXPECT_EQ(shortestText(0.1), "0.1");
  EXPECT_EQ(shortestText(2459000.1234567), "2459000.1234567");
  EXPECT_EQ(shortestText(1e-300), "1e-300");
  EXPECT_EQ(shortestText(11.21f), "11.21");
  EXPECT_EQ(scientificText(1234.5, 2), "1.23e+03");
  EXPECT_EQ(scientificText(0.0, 1), "0.0e+00");
  EXPECT_EQ(shortNumber(11.2108, 4), "11.21");
  EXPECT_EQ(shortNumber(0.5, 3), "0.5");
}

// Each of these is longer than the 32 or 64 bytes the reports' buffers held.
TEST(NumberTextTest, TextsLongerThanAnyGuessedBufferAreWhole) {
  struct Case {
    const char* corner;
    std::string text;
    std::size_t length;
    const char* ending;
  };
  const Case cases[] = {
      {"%.0f of 1e300 has 301 digits", printfText("%.0f", 1e300), 301, ""},
      {"%.*f of -1e300 with 5 decimals", printfText("%.*f", 5, -1e300), 308, ".00000"},
      {"a long text around a number", printfText("%s %.3g", std::string(100, 'x').c_str(), 2.5), 104, " 2.5"},
      {"the longest shortest double", shortestText(-2.2250738585072014e-308), 24, "e-308"},
      {"the smallest subnormal", shortestText(-std::numeric_limits<double>::denorm_min()), 7, "5e-324"},
      {"scientific with 40 decimals", scientificText(-1.0 / 3, 40), 47, "e-01"},
      {"%.30g of a third", shortNumber(1.0 / 3, 30), 32, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.size(), c.length) << c.corner << ": " << c.text;
    EXPECT_TRUE(c.text.ends_with(c.ending)) << c.corner << ": " << c.text;
    EXPECT_EQ(c.text.find('\0'), std::string::npos) << c.corner;
  }
}

TEST(NumberTextTest, AppendingKeepsWhatTheTextHeld) {
  std::string text = "f ";
  appendShortestText(text, -2.2250738585072014e-308);
  text += ' ';
  appendScientificText(text, 0.000123456, 10);
  EXPECT_EQ(text, "f -2.2250738585072014e-308 1.2345600000e-04");
}

TEST(PackedNumbersTest, Base64OfTheStandardsVectors) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) EXPECT_EQ(base64Text(c.bytes), c.text) << c.bytes;
  // Bytes above 127 are not signed chars to the digits: 0xFF 0xFE -> "//4=".
  EXPECT_EQ(base64Text(std::string("\xFF\xFE", 2)), "//4=");
}

TEST(PackedNumbersTest, WordsLeastSignificantByteFirst) {
  EXPECT_EQ(packedFloats(std::vector<double>{1.0}), "AACAPw==");
  // 1/3 rounds to the float 0x3EAAAAAB.
  EXPECT_EQ(packedFloats(std::vector<double>{1.0 / 3}), base64Text(std::string("\xAB\xAA\xAA\x3E", 4)));
  EXPECT_EQ(packedIndices(std::vector<std::uint32_t>{1}), "AQAAAA==");
  EXPECT_EQ(packedIndices(std::vector<std::uint32_t>{0x01020304, 0xFFFFFFFF}),
            base64Text(std::string("\x04\x03\x02\x01\xFF\xFF\xFF\xFF", 8)));
}

}  // namespace
}  // namespace dft::kit
