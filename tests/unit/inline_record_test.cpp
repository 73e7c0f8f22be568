/*
 * Checks the read that takes a record straight from the bytes already in a source's window and
 * either completes it or declines it. Each table case puts its text in a fresh source, reads into
 * four floats with known starting values, then compares the result, the bytes used and the floats.
 * A declined read must leave both the position and the targets as they were, since the general
 * reader then starts on the same record. A second test covers target lists that are declined
 * whatever the text holds.
 */
#include "recordio/inline_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace dft {
namespace {

/// A text whose bytes are all ready in one window; nothing follows it.
class ReadyText : public RecordSource {
 public:
  explicit ReadyText(std::string text) : text_(std::move(text)) {
    // The pointers are taken from the member, not from the moved-from parameter, and the window
    // keeps them, so text_ must stay unchanged in place while the source is read.
    const auto* begin = reinterpret_cast<const unsigned char*>(text_.data());
    setWindow(begin, begin + text_.size());
  }
  std::string_view sourceName() const override { return "DADES.DAT"; }
  // Exact because the one window spans the whole text: if 4 of 18 bytes remain, 14 were consumed.
  std::size_t consumed() const { return text_.size() - static_cast<std::size_t>(windowEnd() - cursor()); }

 protected:
  // A reader asking for bytes beyond the window ends in an end-of-file failure, so the cases cut
  // short pass only if the inline read returns false without refilling.
  unsigned char refill() override { failStatement(StatementKind::Read, FailureNumber::EndOfFile, "DADES.DAT"); }

 private:
  std::string text_;
};

struct InlineCase {
  const char* name;
  const char* text;
  int targets;                 ///< how many reals the read fills
  bool taken;                  ///< read inline
  // Empty for declined cases, where the test expects the four starting values instead.
  std::vector<float> values;   ///< the targets afterwards, which start at -1, -2, -3, -4
  std::size_t consumed;        ///< bytes of the text used by the read
};

// The consumed count includes the record end and any skipped rest: in the first case 2 blanks,
// "12.5", " , ", "3.7" and CR LF make 14, leaving "next" unread.
const InlineCase INLINE_CASES[] = {
    // The header's examples.
    {"CommaAfterBlank", "  12.5 , 3.7\r\nnext", 2, true, {12.5f, 3.7f}, 14},
    {"RepeatCountWithoutValue", "1.5 2*\r\n", 2, false, {}, 0},
    {"NullAfterBlankComma", "12.5 ,, 3.7\r\n", 2, false, {}, 0},
    {"NoRecordEndYet", "12.5 3.7", 2, false, {}, 0},
    {"BlanksApart", "  12.5 3.7\r\nnext", 2, true, {12.5f, 3.7f}, 12},
    {"TabCommaTab", "12.5\t,\t3.7\r\n", 2, true, {12.5f, 3.7f}, 12},
    {"BlankCommaAtRecordEnd", "12.5 ,\r\n3.7\r\n", 2, false, {}, 0},
    // Every separator the inline read takes.
    {"Comma", "12.5,3.7\r\n", 2, true, {12.5f, 3.7f}, 10},
    {"CommaThenBlanks", "12.5,  3.7\n", 2, true, {12.5f, 3.7f}, 11},
    {"Tabs", "\t12.5\t3.7\t\r\n", 2, true, {12.5f, 3.7f}, 12},
    {"LfOnly", "12.5 3.7\n1 2\n", 2, true, {12.5f, 3.7f}, 9},
    {"ExponentForms", "1.5E3 -2.5d-1\r\n", 2, true, {1500.0f, -0.25f}, 15},
    {"RestOfRecordSkipped", "1 2 99 x'(\r\n", 2, true, {1, 2}, 12},
    {"TextAfterCrNeverSeen", "1 2\rjunk\n3 4\r\n", 2, true, {1, 2}, 9},
    {"SampleOverTwoRecords", "1\r\n2\r\n", 2, true, {1, 2}, 6},
    {"SlashKeepsTheRest", "1/ 5\r\n", 2, true, {1, -2}, 6},
    {"SlashFirstIsNotInline", "/ 5\r\n", 2, false, {}, 0},
    {"FourTargets", "1 2 3 4\r\n", 4, true, {1, 2, 3, 4}, 9},
    {"OneTarget", "7 8\r\n", 1, true, {7}, 5},
    // Declined, for readFreeForm to read: nothing stored, nothing consumed.
    {"RepeatedValue", "2*7.5\r\n", 2, false, {}, 0},
    {"RepeatAtRecordEnd", "1.5 2*", 2, false, {}, 0},
    {"NullByTwoCommas", "1.5,,\r\n", 2, false, {}, 0},
    {"QuotedNull", "1.5 ''\r\n", 2, false, {}, 0},
    {"ParenthesisedNull", "1.5 ()\r\n", 2, false, {}, 0},
    {"BlankBeforeRecordEnd", "1.5 \r\n3\r\n", 2, false, {}, 0},
    {"BlankRecordBetween", "1.5\r\n\r\n3\r\n", 2, false, {}, 0},
    {"InvalidValue", "1.5x 2\r\n", 2, false, {}, 0},
    {"ExponentWithoutDigit", "1.5E 2\r\n", 2, false, {}, 0},
    {"SecondPoint", "1 2..5\r\n", 2, false, {}, 0},
    {"LongDigits", "1 12345678901234567\r\n", 2, false, {}, 0},
    {"CrWithoutLfInWindow", "1 2\rjunk", 2, false, {}, 0},
    {"SecondValueNotInWindow", "1.5 ", 2, false, {}, 0},
    {"EmptyWindow", "", 2, false, {}, 0},
};

TEST(InlineRecordTest, TakesTheCommonRecordsWholeAndDeclinesTheRestUntouched) {
  for (const InlineCase& c : INLINE_CASES) {
    SCOPED_TRACE(c.name);
    ReadyText source(c.text);
    float values[4] = {-1, -2, -3, -4};
    const FreeTarget targets[] = {FreeTarget::real(values[0]), FreeTarget::real(values[1]),
                                  FreeTarget::real(values[2]), FreeTarget::real(values[3])};
    const bool taken = readRecordInline(source, std::span<const FreeTarget>(targets, static_cast<std::size_t>(c.targets)));
    // Stops the whole test at the first mismatch, because the expected count and values depend on
    // this outcome.
    ASSERT_EQ(taken, c.taken);
    EXPECT_EQ(source.consumed(), c.consumed);
    // A taken case compares just the values it lists; a declined one compares all four floats, so
    // a value stored before declining is caught.
    const std::vector<float> expected = c.taken ? c.values : std::vector<float>{-1, -2, -3, -4};
    for (std::size_t k = 0; k < expected.size(); ++k) {
      // Comparing bits demands the exact float and tells -0 from +0.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(values[k]), std::bit_cast<std::uint32_t>(expected[k])) << "target " << k;
    }
  }
}

TEST(InlineRecordTest, LeavesIntegersAndUnusualTargetCountsToTheGeneralReader) {
  // Five values in a complete record, so even the five-target read has enough data and is declined
  // for its target count alone.
  ReadyText source("12 13 14 15 16\r\n");
  std::int32_t count = -1;
  float reals[5] = {};
  const FreeTarget integer[] = {FreeTarget::integer(count)};
  const FreeTarget mixed[] = {FreeTarget::real(reals[0]), FreeTarget::integer(count)};
  const FreeTarget five[] = {FreeTarget::real(reals[0]), FreeTarget::real(reals[1]), FreeTarget::real(reals[2]),
                             FreeTarget::real(reals[3]), FreeTarget::real(reals[4])};
  EXPECT_FALSE(readRecordInline(source, integer));
  EXPECT_FALSE(readRecordInline(source, mixed));
  EXPECT_FALSE(readRecordInline(source, five));
  EXPECT_FALSE(readRecordInline(source, std::span<const FreeTarget>()));
  // The four calls share one source, so this single check shows that none of them moved the
  // position.
  EXPECT_EQ(source.consumed(), 0u);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(reals[0], 0.0f);
}

}  // namespace
}  // namespace dft
