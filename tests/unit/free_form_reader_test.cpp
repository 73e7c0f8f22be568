#include "recordio/free_form_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "run_end.h"

namespace dft {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

/// Serves a text in windows whose sizes cycle through `windowSizes`, so that
/// values and record ends fall across refills; at its end the read fails with
/// end of file, as a unit does.
class WindowedSource : public RecordSource {
 public:
  explicit WindowedSource(std::string text, std::vector<std::size_t> windowSizes = {1, 2, 3, 4, 5, 6, 7},
                          std::string name = "DADES.DAT")
      : text_(std::move(text)), windowSizes_(std::move(windowSizes)), name_(std::move(name)) {}

  std::string_view sourceName() const override { return name_; }

  /// How many bytes have been handed out; with one-byte windows, also how
  /// many were taken before a failure ended the read.
  std::size_t served() const { return served_; }
  /// How many bytes have been consumed, as the reader left the position.
  std::size_t consumed() const { return served_ - static_cast<std::size_t>(windowEnd() - cursor()); }
  bool atEnd() const { return consumed() == text_.size(); }

 protected:
  unsigned char refill() override {
    if (served_ == text_.size()) failStatement(StatementKind::Read, FailureNumber::EndOfFile, name_);
    const std::size_t size = std::min(windowSizes_[refills_++ % windowSizes_.size()], text_.size() - served_);
    const auto* begin = reinterpret_cast<const unsigned char*>(text_.data()) + served_;
    served_ += size;
    setWindow(begin + 1, begin + size);
    return *begin;
  }

 private:
  std::string text_;
  std::vector<std::size_t> windowSizes_;
  std::string name_;
  std::size_t served_ = 0;
  std::size_t refills_ = 0;
};

/// An endless record of digits, handed out one byte per refill, to show that
/// a value without an end is refused after a bounded amount of text.
class EndlessDigits : public RecordSource {
 public:
  std::string_view sourceName() const override { return "DADES.DAT"; }
  std::size_t served() const { return served_; }

 protected:
  unsigned char refill() override {
    ++served_;
    return '7';
  }

 private:
  std::size_t served_ = 0;
};

/// Window patterns every scanning case runs under.
const std::vector<std::vector<std::size_t>> WINDOW_PATTERNS = {{1}, {2}, {3, 1}, {1, 2, 3, 4, 5, 6, 7}, {1024}};

/// The failure number of the read failure `ending` reports, or 0 when the run
/// did not end; the report must be a read on `unitName`.
int failureNumberOf(const testing::Ending& ending, std::string_view unitName = "DADES.DAT") {
  if (!ending.ended) return 0;
  EXPECT_EQ(ending.status, EXIT_STATEMENT_FAILURE);
  const std::string frame = "\r\nrun-time error F";
  EXPECT_EQ(ending.report.compare(0, frame.size(), frame), 0) << ending.report;
  EXPECT_NE(ending.report.find(": READ(" + std::string(unitName) + ")\r\n- "), std::string::npos) << ending.report;
  return ending.failure ? static_cast<int>(*ending.failure) : -1;
}

/// The failure number `action` ends the run with, or 0 when it returns.
int failureOf(const std::function<void()>& action, std::string_view unitName = "DADES.DAT") {
  return failureNumberOf(testing::runCatchingEnd(action), unitName);
}

using FreeFormReaderTest = ::testing::Test;

int number(FailureNumber failure) { return static_cast<int>(failure); }

// ---------------------------------------------------------------------------
// Data records: two floats per read, the sample's variables kept between reads.

struct Sample {
  float time;
  float value;
};

/// Reads `reads` samples as the analysis does, into the same two variables.
std::vector<Sample> readSamples(RecordSource& source, int reads, Sample start = {-1.0f, -2.0f}) {
  std::vector<Sample> samples;
  Sample sample = start;
  const FreeTarget targets[] = {FreeTarget::real(sample.time), FreeTarget::real(sample.value)};
  for (int i = 0; i < reads; ++i) {
    readFreeForm(source, targets);
    samples.push_back(sample);
  }
  return samples;
}

struct SampleCase {
  const char* name;
  const char* text;
  std::vector<Sample> samples;  ///< one per read, starting from {-1, -2}
};

const SampleCase SAMPLE_CASES[] = {
    {"Blanks", "12.5 3.7\r\n", {{12.5f, 3.7f}}},
    {"LeadingBlanks", "     12.5   3.7\r\n", {{12.5f, 3.7f}}},
    {"Comma", "12.5,3.7\r\n", {{12.5f, 3.7f}}},
    {"CommaWithBlanks", "12.5 , 3.7\r\n", {{12.5f, 3.7f}}},
    {"Tab", "12.5\t3.7\r\n", {{12.5f, 3.7f}}},
    {"LfOnlyRecords", "12.5 3.7\n1 2\n", {{12.5f, 3.7f}, {1, 2}}},
    {"ThirdValueSkippedWithRecord", "12.5 3.7 99\r\n1 2\r\n", {{12.5f, 3.7f}, {1, 2}}},
    {"SampleOverTwoRecords", "12.5\r\n3.7\r\n", {{12.5f, 3.7f}}},
    {"BlankRecordsBetweenValues", "12.5\r\n\r\n   \r\n\t\r\n3.7\r\n", {{12.5f, 3.7f}}},
    {"TwoCommasKeepValue", "12.5,,\r\n", {{12.5f, -2.0f}}},
    {"TwoCommasKeepPreviousSample", "1 2\r\n12.5,,\r\n", {{1, 2}, {12.5f, 2}}},
    {"LeadingCommaKeepsTime", ",3.7\r\n", {{-1.0f, 3.7f}}},
    {"TwoCommasOnly", ",,\r\n1 2\r\n", {{-1.0f, -2.0f}, {1, 2}}},
    {"BlankCommaBlankComma", "12.5 , ,3.7\r\n", {{12.5f, -2.0f}}},
    {"CommaAfterRecordEndCompletesIt", "12.5\r\n,3.7\r\n", {{12.5f, 3.7f}}},
    {"CommaBeforeRecordEnd", "12.5 ,\r\n3.7\r\n", {{12.5f, 3.7f}}},
    {"RepeatFillsBoth", "2*7.5\r\n", {{7.5f, 7.5f}}},
    {"RepeatThirdDropped", "3*7.5\r\n1 2\r\n", {{7.5f, 7.5f}, {1, 2}}},
    {"RepeatOfOne", "1*5 6\r\n", {{5, 6}}},
    {"RepeatThenValue", "1*5,2*6\r\n", {{5, 6}}},
    {"RepeatOfNullByComma", "2*,5\r\n", {{-1.0f, -2.0f}}},
    {"RepeatOfNullByBlank", "2* 5\r\n", {{-1.0f, -2.0f}}},
    {"RepeatNullThenValue", "1*,5\r\n", {{-1.0f, 5}}},
    {"SlashKeepsValue", "12.5/\r\n1 2\r\n", {{12.5f, -2.0f}, {1, 2}}},
    {"SlashAfterBlank", "12.5 / 99\r\n1 2\r\n", {{12.5f, -2.0f}, {1, 2}}},
    {"SlashFirst", "/ 12.5 3.7\r\n1 2\r\n", {{-1.0f, -2.0f}, {1, 2}}},
    {"SlashOnNextRecord", "12.5\r\n/\r\n1 2\r\n", {{12.5f, -2.0f}, {1, 2}}},
    {"RepeatGoesOnPastSlash", "2*4/\r\n", {{4, 4}}},
    {"TextAfterCrNeverSeen", "12.5 3.7\rjunk 5\n1 2\r\n", {{12.5f, 3.7f}, {1, 2}}},
    {"CrEndsRecordText", "12.5\r9 9\n3.7\n", {{12.5f, 3.7f}}},
    {"EmptyQuotes", "'' 3.7\r\n", {{-1.0f, 3.7f}}},
    {"EmptyQuotesThenComma", "'',3.7\r\n", {{-1.0f, 3.7f}}},
    {"EmptyQuotesThenTwoCommas", "'',,3.7\r\n", {{-1.0f, -2.0f}}},
    {"EmptyQuotesAtRecordEnd", "''\r\n3.7\r\n", {{-1.0f, 3.7f}}},
    {"EmptyQuotesEndTheRecord", "1 ''\r\n3 4\r\n", {{1, -2.0f}, {3, 4}}},
    {"EmptyQuotesOverRecordEnd", "'\r\n' 3.7\r\n", {{-1.0f, 3.7f}}},
    // A record end after a closing apostrophe counts as a blank: the comma
    // that starts the next record only completes it.
    {"QuotesAtRecordEndThenComma", "0.5 10\r\n''\r\n,3.7\r\n4 30\r\n", {{0.5f, 10}, {0.5f, 3.7f}, {4, 30}}},
    {"QuotesAtLfThenComma", "''\n,3.7\n", {{-1.0f, 3.7f}}},
    {"QuotesAtCrThenComma", "''\rjunk\n,3.7\r\n", {{-1.0f, 3.7f}}},
    {"QuotesBlankThenComma", "'' ,3.7\r\n", {{-1.0f, 3.7f}}},
    {"ParenthesesAtRecordEndThenComma", "()\r\n,3.7\r\n", {{-1.0f, 3.7f}}},
    {"ParenthesesBlankThenComma", "() ,3.7\r\n", {{-1.0f, 3.7f}}},
    {"ByteAfterQuoteIsSeparator", "''x3.7\r\n", {{-1.0f, 3.7f}}},
    {"SlashAfterQuote", "''/3.7\r\n1 2\r\n", {{-1.0f, -2.0f}, {1, 2}}},
    {"EmptyParentheses", "() 3.7\r\n", {{-1.0f, 3.7f}}},
    {"BlanksInsideParentheses", "(  ) 3.7\r\n", {{-1.0f, 3.7f}}},
    {"ParenthesesOverRecordEnd", "(\r\n)3.7\r\n", {{-1.0f, 3.7f}}},
};

TEST_F(FreeFormReaderTest, DataRecordsUnderEveryWindowPattern) {
  for (const SampleCase& c : SAMPLE_CASES) {
    for (const auto& windows : WINDOW_PATTERNS) {
      SCOPED_TRACE(::testing::Message() << c.name << " windows of " << windows.front());
      WindowedSource source(c.text, windows);
      const std::vector<Sample> samples = readSamples(source, static_cast<int>(c.samples.size()));
      for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(bitsOf(samples[i].time), bitsOf(c.samples[i].time)) << "sample " << i;
        EXPECT_EQ(bitsOf(samples[i].value), bitsOf(c.samples[i].value)) << "sample " << i;
      }
      EXPECT_TRUE(source.atEnd()) << "stopped at byte " << source.consumed();
    }
  }
}

TEST_F(FreeFormReaderTest, HeaderExample) {
  WindowedSource source("12.5, 3.7 99\r\n");
  EXPECT_EQ(readSamples(source, 1)[0].value, 3.7f);
  EXPECT_TRUE(source.atEnd());
}

// A record end right after "r*" ends the (empty) value without counting as the
// end of a value's record, so the record after it is the one finished.
TEST_F(FreeFormReaderTest, RepeatOfNullAtRecordEndLosesNoRecord) {
  WindowedSource source("2*\r\n1 2\r\n3 4\r\n");
  const std::vector<Sample> samples = readSamples(source, 2);
  EXPECT_EQ(samples[0].time, -1.0f);
  EXPECT_EQ(samples[0].value, -2.0f);
  EXPECT_EQ(samples[1].time, 1.0f);
  EXPECT_EQ(samples[1].value, 2.0f);
}

TEST_F(FreeFormReaderTest, SpectrumRecordInSixteenColumnSlots) {
  WindowedSource source(
      "       1.000000    5.000000E-01    1.234567E-05    4.500000E+02\r\n"
      "   -2.500000E-03       12.345670  3.402823E+38    0.000000E+00\r\n");
  float line[4] = {};
  const FreeTarget targets[] = {FreeTarget::real(line[0]), FreeTarget::real(line[1]), FreeTarget::real(line[2]),
                                FreeTarget::real(line[3])};
  readFreeForm(source, targets);
  EXPECT_EQ(line[0], 1.0f);
  EXPECT_EQ(line[1], 0.5f);
  EXPECT_EQ(bitsOf(line[2]), bitsOf(static_cast<float>(1.234567E-05)));
  EXPECT_EQ(line[3], 450.0f);
  readFreeForm(source, targets);
  EXPECT_EQ(bitsOf(line[0]), bitsOf(static_cast<float>(-2.5e-3)));
  EXPECT_EQ(bitsOf(line[1]), bitsOf(static_cast<float>(12.34567)));
  EXPECT_EQ(bitsOf(line[2]), bitsOf(static_cast<float>(3.402823e38)));
  EXPECT_EQ(bitsOf(line[3]), 0u);
  EXPECT_TRUE(source.atEnd());
}

// ---------------------------------------------------------------------------
// Terminal answers: one integer per read.

struct AnswerCase {
  const char* name;
  const char* lines;
  std::int32_t count;  ///< the count after the read, which starts at 77
  std::size_t left;    ///< bytes of the answer lines left for the next read
};

const AnswerCase ANSWER_CASES[] = {
    {"Plain", "200\n", 200, 0},
    {"Plus", "+200\n", 200, 0},
    {"Minus", "-200\n", -200, 0},
    {"RadixDefault", "#C8\n", 200, 0},
    {"RadixSixteen", "16#C8\n", 200, 0},
    {"RadixTwo", "2#101\n", 5, 0},
    {"EmptyLineSkipped", "\n200\n", 200, 0},
    {"BlankLinesSkipped", "   \n\t\n  200  \n", 200, 0},
    {"SlashKeepsCount", "/\n", 77, 0},
    {"SecondNumberDiscarded", "200 300\n5\n", 200, 2},
    {"NullByComma", ",5\n", 77, 0},
    {"LargestCount", "2147483647\n", 2147483647, 0},
};

TEST_F(FreeFormReaderTest, TerminalIntegerAnswers) {
  for (const AnswerCase& c : ANSWER_CASES) {
    for (const auto& windows : WINDOW_PATTERNS) {
      SCOPED_TRACE(::testing::Message() << c.name << " windows of " << windows.front());
      const std::string lines = c.lines;
      WindowedSource source(lines, windows, "CON");
      std::int32_t count = 77;
      const FreeTarget target[] = {FreeTarget::integer(count)};
      readFreeForm(source, target);
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(lines.size() - source.consumed(), c.left);
    }
  }
}

// ---------------------------------------------------------------------------
// Failures met while scanning, with the number each is reported under.

/// Which kind of target a case reads into.
enum class TargetKind { Real, Integer };
constexpr auto REAL = TargetKind::Real;
constexpr auto INTEGER = TargetKind::Integer;

struct ScanFailureCase {
  const char* name;
  const char* text;
  TargetKind kind;
  FailureNumber failure;
};

const ScanFailureCase SCAN_FAILURE_CASES[] = {
    {"EndOfFileBeforeSecondValue", "12.5\r\n", REAL, FailureNumber::EndOfFile},
    {"EndOfFileOnEmptySource", "", REAL, FailureNumber::EndOfFile},
    {"EndOfFileInsideQuotes", "'12.5\r\n", REAL, FailureNumber::EndOfFile},
    {"CrOnlyRecordsSkipToTheEnd", "12.5\r3.7\r\n", REAL, FailureNumber::EndOfFile},
    {"RepeatInRepeat", "2*3*4\r\n", REAL, FailureNumber::RepeatInRepeat},
    {"RepeatZero", "0*5\r\n", REAL, FailureNumber::RepeatBelowOne},
    {"RepeatNegative", "-1*5\r\n", REAL, FailureNumber::RepeatBelowOne},
    {"RepeatWithoutCount", "*5\r\n", REAL, FailureNumber::RepeatBelowOne},
    {"RepeatCountNotInteger", "2.5*1\r\n", REAL, FailureNumber::InvalidInteger},
    {"RepeatCountOverflow", "2147483648*1\r\n", REAL, FailureNumber::IntegerOverflow},
    {"QuotedNumber", "'1.5' 2\r\n", REAL, FailureNumber::TextForNumber},
    {"QuotedApostrophe", "'''' 2\r\n", REAL, FailureNumber::TextForNumber},
    {"QuotedOverRecordEnd", "'a\r\nb' 2\r\n", REAL, FailureNumber::TextForNumber},
    {"QuotedForInteger", "'5'\r\n", INTEGER, FailureNumber::TextForNumber},
    {"ComplexValue", "(1.5,2) 3\r\n", REAL, FailureNumber::TextForNumber},
    {"ComplexOverRecordEnd", "(1.5,\r\n 2) 3\r\n", REAL, FailureNumber::TextForNumber},
    {"ApostropheInsideValue", "1' 2\r\n", REAL, FailureNumber::InvalidReal},
    {"ParenthesisInsideValue", "1(2) 2\r\n", REAL, FailureNumber::InvalidReal},
    {"CloseOutsideParentheses", "1) 2\r\n", REAL, FailureNumber::InvalidReal},
    {"InvalidReal", "1.5x 2\r\n", REAL, FailureNumber::InvalidReal},
    {"ExponentWithoutDigit", "1.5E 2\r\n", REAL, FailureNumber::InvalidReal},
    {"SecondPointAfterDigit", "1..5 2\r\n", REAL, FailureNumber::InvalidReal},
    {"OutOfRange", "1e39 2\r\n", REAL, FailureNumber::RealOutOfRange},
    {"CtrlZInsideText", "1.5\x1a 2\r\n", REAL, FailureNumber::InvalidReal},
    {"PointForInteger", "200.0\n", INTEGER, FailureNumber::InvalidInteger},
    {"ExponentForInteger", "2E2\n", INTEGER, FailureNumber::InvalidInteger},
    {"IntegerOverflow", "2147483648\n", INTEGER, FailureNumber::IntegerOverflow},
    {"SmallestIntegerUnreadable", "-2147483648\n", INTEGER, FailureNumber::IntegerOverflow},
};

TEST_F(FreeFormReaderTest, ScanFailures) {
  for (const ScanFailureCase& c : SCAN_FAILURE_CASES) {
    for (const auto& windows : WINDOW_PATTERNS) {
      SCOPED_TRACE(::testing::Message() << c.name << " windows of " << windows.front());
      WindowedSource source(c.text, windows);
      float real[2] = {};
      std::int32_t integer[2] = {};
      const std::array<FreeTarget, 2> targets =
          c.kind == REAL ? std::array{FreeTarget::real(real[0]), FreeTarget::real(real[1])}
                         : std::array{FreeTarget::integer(integer[0]), FreeTarget::integer(integer[1])};
      EXPECT_EQ(failureOf([&] { readFreeForm(source, targets); }), number(c.failure));
    }
  }
}

TEST_F(FreeFormReaderTest, EndOfDataBeforeLastSampleOfAPass) {
  WindowedSource source("1 2\r\n3 4\r\n5\r\n");
  EXPECT_EQ(failureOf([&] { readSamples(source, 3); }), number(FailureNumber::EndOfFile));
}

// Random records of the bytes that matter, in random windows: every read
// either fills its targets or ends the run with a read failure, and never
// touches memory outside the text (checked under the sanitizers).
TEST_F(FreeFormReaderTest, RandomRecordsEndCleanly) {
  std::mt19937 random(7);
  const std::string alphabet = "0123456789.+-eEdD#*,/ \t'()\r\n\r\nx";
  int completed = 0;
  bool endOfFileMet = false;
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 400, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    if (round % 10 == 0) text.insert(0, std::string(MAX_VALUE_TEXT + random() % 4 - 2, '1'));
    WindowedSource source(text + "\n", {1 + random() % 9, 1 + random() % 300});
    float reals[3] = {};
    std::int32_t integer = 0;
    const FreeTarget targets[] = {FreeTarget::real(reals[0]), FreeTarget::integer(integer), FreeTarget::real(reals[1]),
                                  FreeTarget::real(reals[2])};
    const testing::Ending ending = testing::runCatchingEnd([&] {
      while (true) readFreeForm(source, targets);
    });
    EXPECT_EQ(ending.status, EXIT_STATEMENT_FAILURE);
    completed += ending.ended;
    endOfFileMet |= ending.failure == FailureNumber::EndOfFile;
  }
  EXPECT_EQ(completed, 3000);
  EXPECT_TRUE(endOfFileMet);
}

// ---------------------------------------------------------------------------
// Values longer than the value text holds.

struct LongValueCase {
  const char* name;
  std::string text;
  TargetKind kind;
  FailureNumber failure;
};

TEST_F(FreeFormReaderTest, LongValuesRefusedAtTheFirstByteTooMany) {
  const std::string longest(MAX_VALUE_TEXT, '1');
  const LongValueCase cases[] = {
      {"Real", longest + "1 2\r\n", REAL, FailureNumber::InvalidReal},
      {"Integer", longest + "1 2\r\n", INTEGER, FailureNumber::InvalidInteger},
      {"RepeatCountForInteger", longest + "1*2\r\n", INTEGER, FailureNumber::InvalidInteger},
      {"Quoted", "'" + longest + "1' 2\r\n", REAL, FailureNumber::TextForNumber},
      {"Parenthesised", "(" + longest + "1) 2\r\n", INTEGER, FailureNumber::TextForNumber},
  };
  for (const LongValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    WindowedSource source(c.text, {1});
    float real = 0;
    std::int32_t integer = 0;
    const FreeTarget target[] = {c.kind == REAL ? FreeTarget::real(real) : FreeTarget::integer(integer)};
    EXPECT_EQ(failureOf([&] { readFreeForm(source, target); }), number(c.failure));
    // Refused on the byte that would have been the 260th of the text.
    const std::size_t opening = c.text[0] == '1' ? 0 : 1;
    EXPECT_EQ(source.served(), opening + MAX_VALUE_TEXT + 1);
  }
}

TEST_F(FreeFormReaderTest, LongestIntegerTextAccepted) {
  const std::string text = "+" + std::string(MAX_VALUE_TEXT - 2, '0') + "5";
  WindowedSource source(text + "\r\n");
  std::int32_t count = 0;
  const FreeTarget target[] = {FreeTarget::integer(count)};
  readFreeForm(source, target);
  EXPECT_EQ(count, 5);
}

TEST_F(FreeFormReaderTest, RecordWithoutSeparatorsFailsEarly) {
  EndlessDigits source;
  float value = 0;
  const FreeTarget target[] = {FreeTarget::real(value)};
  EXPECT_EQ(failureOf([&] { readFreeForm(source, target); }), number(FailureNumber::InvalidReal));
  EXPECT_EQ(source.served(), static_cast<std::size_t>(MAX_VALUE_TEXT + 1));
}

// ---------------------------------------------------------------------------
// Integer texts.

struct IntegerCase {
  const char* text;
  std::int32_t value;
  std::optional<FailureNumber> failure;
};

const IntegerCase INTEGER_CASES[] = {
    // Decimal digits, signs, and the text without digits.
    {"200", 200, {}},
    {"+200", 200, {}},
    {"-200", -200, {}},
    {"0007", 7, {}},
    {"2147483647", 2147483647, {}},
    {"-2147483647", -2147483647, {}},
    {"", 0, {}},
    {"+", 0, {}},
    {"-", 0, {}},
    // Radixes.
    {"16#C8", 200, {}},
    {"#C8", 200, {}},
    {"0#c8", 200, {}},
    {"2#101", 5, {}},
    {"36#zZ", 35 * 36 + 35, {}},
    {"8#777", 511, {}},
    {"10#99", 99, {}},
    {"16#", 0, {}},
    {"#", 0, {}},
    {"-16#10", -16, {}},
    // 32 unsigned bits, wrapping to negative; the sign applies afterwards.
    {"16#FFFFFFFF", -1, {}},
    {"16#80000000", INT32_MIN, {}},
    {"-16#80000000", INT32_MIN, {}},
    {"-16#FFFFFFFF", 1, {}},
    {"10#2147483648", INT32_MIN, {}},
    {"2#11111111111111111111111111111111", -1, {}},
    {"16#100000000", 0, FailureNumber::IntegerOverflow},
    {"10#4294967296", 0, FailureNumber::IntegerOverflow},
    // Failures.
    {"2147483648", 0, FailureNumber::IntegerOverflow},
    {"-2147483648", 0, FailureNumber::IntegerOverflow},
    {"99999999999#1", 0, FailureNumber::IntegerOverflow},
    {"200.0", 0, FailureNumber::InvalidInteger},
    {"2E2", 0, FailureNumber::InvalidInteger},
    {"1+2", 0, FailureNumber::InvalidInteger},
    {"+-2", 0, FailureNumber::InvalidInteger},
    {"C8", 0, FailureNumber::InvalidInteger},
    {"2#2", 0, FailureNumber::InvalidInteger},
    {"16#G", 0, FailureNumber::InvalidInteger},
    {"16#C8 ", 0, FailureNumber::InvalidInteger},
    {"16#F#F", 0, FailureNumber::SecondRadixMark},
    {"##", 0, FailureNumber::SecondRadixMark},
    {"1#0", 0, FailureNumber::RadixOutOfRange},
    {"37#0", 0, FailureNumber::RadixOutOfRange},
    {"-37#", 0, FailureNumber::RadixOutOfRange},
};

TEST_F(FreeFormReaderTest, IntegerTexts) {
  for (const IntegerCase& c : INTEGER_CASES) {
    SCOPED_TRACE(c.text);
    const Converted<std::int32_t> converted = convertInteger(c.text);
    EXPECT_EQ(converted.failure, c.failure);
    if (!c.failure) {
      EXPECT_EQ(converted.value, c.value);
    }
  }
}

// ---------------------------------------------------------------------------
// Real texts.

struct RealCase {
  std::string text;
  std::uint32_t bits;  ///< the float expected, as its bit pattern
  std::optional<FailureNumber> failure;
};

std::uint32_t bitsOfDouble(double value) { return bitsOf(static_cast<float>(value)); }

const RealCase REAL_CASES[] = {
    // Exponent forms.
    {"3.5D2", bitsOf(350.0f), {}},
    {"3.5E2", bitsOf(350.0f), {}},
    {"3.5+2", bitsOf(350.0f), {}},
    {"3.5-2", bitsOfDouble(0.035), {}},
    {"1.5E3", bitsOf(1500.0f), {}},
    {"1.5d3", bitsOf(1500.0f), {}},
    {"1.5e+3", bitsOf(1500.0f), {}},
    {"1.5D-3", bitsOfDouble(0.0015), {}},
    {"1.5-3", bitsOfDouble(0.0015), {}},
    {"1E+05", bitsOf(1e5f), {}},
    {"-.5", bitsOf(-0.5f), {}},
    {"5.", bitsOf(5.0f), {}},
    {"+12.5", bitsOf(12.5f), {}},
    // No mantissa digit: +0 whatever follows.
    {".", 0, {}},
    {"-", 0, {}},
    {"-.", 0, {}},
    {"E5", 0, {}},
    {"-E5", 0, {}},
    {"+-1", 0, {}},
    // Zero mantissa keeps its sign.
    {"0", 0, {}},
    {"-0", 0x80000000u, {}},
    {"-0.0E5", 0x80000000u, {}},
    {"-000.000", 0x80000000u, {}},
    // Grammar failures.
    {"..5", 0, FailureNumber::SecondPoint},
    {"-..5", 0, FailureNumber::SecondPoint},
    {"1..5", 0, FailureNumber::InvalidReal},
    {".5.", 0, FailureNumber::InvalidReal},
    {"1.5x", 0, FailureNumber::InvalidReal},
    {"1.5E", 0, FailureNumber::InvalidReal},
    {"1.5E+", 0, FailureNumber::InvalidReal},
    {"1.5+", 0, FailureNumber::InvalidReal},
    {"1.5E3.0", 0, FailureNumber::InvalidReal},
    {"1e5e5", 0, FailureNumber::InvalidReal},
    {"1e5-5", 0, FailureNumber::InvalidReal},
    {"E", 0, FailureNumber::InvalidReal},
    {"x", 0, FailureNumber::InvalidReal},
    {"1,5", 0, FailureNumber::InvalidReal},
    // Text length: 100 characters are read, 101 are not.
    {std::string(97, '0') + "1.5", bitsOf(1.5f), {}},
    {std::string(98, '0') + "1.5", 0, FailureNumber::InvalidReal},
    // Range: the double decides, before rounding to 32 bits.
    {"1e39", 0, FailureNumber::RealOutOfRange},
    {"-1e39", 0, FailureNumber::RealOutOfRange},
    {"3.40282346638528859e38", 0x7F7FFFFFu, {}},
    {"3.40282347e38", 0, FailureNumber::RealOutOfRange},
    {"3.4028235e38", 0, FailureNumber::RealOutOfRange},
    {"3.402823E+38", bitsOfDouble(3.402823e38), {}},
    {"1e-50", 0, {}},
    {"-1e-50", 0x80000000u, {}},
    {"1e-310", 0, {}},
    // Subnormal floats.
    {"1e-45", 0x00000001u, {}},
    {"1.401298e-45", 0x00000001u, {}},
    {"1.1754942e-38", 0x007FFFFFu, {}},
    {"1.17549435e-38", 0x00800000u, {}},
    // The exponent stops counting at 16383 instead of wrapping.
    {"1e16383", 0, FailureNumber::RealOutOfRange},
    {"1e16384", 0, FailureNumber::RealOutOfRange},
    {"1e-16384", 0, {}},
    {"1e4294967297", 0, FailureNumber::RealOutOfRange},
    {"1e-4294967297", 0, {}},
    {"1d99999999999999999999", 0, FailureNumber::RealOutOfRange},
    {"0." + std::string(90, '0') + "1e16390", 0, FailureNumber::RealOutOfRange},
    {"1" + std::string(60, '0') + "e-16390", 0, {}},
    // Digits past the 18th only place the point.
    {"1" + std::string(45, '0') + "e-45", bitsOf(1.0f), {}},
    {"0." + std::string(45, '0') + "1e46", bitsOf(1.0f), {}},
    {"12345678901234567890", bitsOfDouble(12345678901234567890.0), {}},
    // Fast path limits: 2^53 and 10^22.
    {"9007199254740993", bitsOfDouble(9007199254740992.0), {}},
    {"1e22", bitsOfDouble(1e22), {}},
    {"1e23", bitsOfDouble(1e23), {}},
    {"123456789e-22", bitsOfDouble(123456789e-22), {}},
    {"1e-23", bitsOfDouble(1e-23), {}},
};

TEST_F(FreeFormReaderTest, RealTexts) {
  for (const RealCase& c : REAL_CASES) {
    SCOPED_TRACE(c.text);
    const Converted<float> converted = convertReal(c.text);
    EXPECT_EQ(converted.failure, c.failure);
    if (!c.failure) {
      EXPECT_EQ(bitsOf(converted.value), c.bits);
    }
  }
}

// Decimal -> double -> float: near a float tie the double rounding decides, and
// only the first 18 significant digits take part.
//   1 + 2^-24     = 1.000000059604644775390625 is the tie between 0x3F800000 and 0x3F800001;
//   1 + 3 * 2^-24 = 1.000000178813934326171875 is the tie between 0x3F800001 and 0x3F800002;
//   1 + 2^-24 + 2^-53 = 1.0000000596046448864129... is the tie between that double and the next;
//   2^-150 = 7.0064923216240853546...e-46 is the tie between 0 and the smallest subnormal.
const RealCase ROUNDING_CASES[] = {
    {"1.00000005960464478", 0x3F800000u, {}},   // above the float tie, but the double is the tie: to even
    {"1.000000059604645", 0x3F800001u, {}},     // the double is past the tie
    {"1.00000017881393432", 0x3F800002u, {}},   // below the float tie, but the double is the tie: to even
    {"1.0000001788139341", 0x3F800001u, {}},    // the double is below the tie
    {"1.00000005960464489", 0x3F800001u, {}},   // 18 digits above the double tie: the next double
    {"1.000000059604644887", 0x3F800000u, {}},  // its 19th digit is dropped: the tie double, to even
    {"1000000059604644887e-18", 0x3F800000u, {}},
    {"0.0000001000000059604644887e7", 0x3F800000u, {}},
    {"7.00649232162408536e-46", 0x00000000u, {}},  // double 2^-150: to even, zero
    {"7.006492321624087e-46", 0x00000001u, {}},    // double past 2^-150
    {"-7.006492321624087e-46", 0x80000001u, {}},
    {"7e-46", 0x00000000u, {}},
};

TEST_F(FreeFormReaderTest, DoubleRoundingNearFloatTies) {
  for (const RealCase& c : ROUNDING_CASES) {
    SCOPED_TRACE(c.text);
    const Converted<float> converted = convertReal(c.text);
    ASSERT_FALSE(converted.failure);
    EXPECT_EQ(bitsOf(converted.value), c.bits);
  }
}

// Random plain decimals of at most 18 significant digits, in every exponent
// form, against the C library's conversion of the same number.
TEST_F(FreeFormReaderTest, RandomDecimalsMatchLibraryConversion) {
  std::mt19937_64 random(20261222);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
  for (int round = 0; round < 200000; ++round) {
    std::string digits;
    const int digitCount = 1 + below(round % 4 == 0 ? 18 : 9);
    for (int i = 0; i < digitCount; ++i) digits += static_cast<char>('0' + below(10));
    std::string mantissa = digits;
    mantissa.insert(static_cast<std::size_t>(below(digitCount + 1)), ".");
    const std::string sign = below(3) == 0 ? "-" : (below(2) ? "+" : "");
    std::string text = sign + mantissa, reference = sign + mantissa;
    if (below(4) != 0) {
      // "E5", "e-5", "D+5", "d5", or the bare "+5" and "-5".
      const bool wide = round % 8 == 0;
      const int exponent = wide ? below(120) - 75 : below(50) - 25;
      const std::string magnitude = std::to_string(std::abs(exponent));
      const int form = below(6);
      std::string mark = form < 4 ? std::string(1, "EeDd"[form]) : "";
      if (exponent < 0) {
        mark += "-";
      } else if (form >= 4 || below(2)) {
        mark += "+";
      }
      text += mark + magnitude;
      reference += (exponent < 0 ? "e-" : "e") + magnitude;
    }
    const double exact = std::strtod(reference.c_str(), nullptr);
    const Converted<float> converted = convertReal(text);
    if (std::abs(exact) > static_cast<double>(FLT_MAX)) {
      EXPECT_EQ(converted.failure, FailureNumber::RealOutOfRange) << text;
    } else {
      ASSERT_FALSE(converted.failure) << text;
      ASSERT_EQ(bitsOf(converted.value), bitsOf(static_cast<float>(exact))) << text << " / " << reference;
    }
  }
}

// Texts of 15 to 17 digits a few doubles away from a float tie: a double that
// is one unit off on either conversion path moves many of them across the tie.
TEST_F(FreeFormReaderTest, RandomTextsNearFloatTiesMatchLibraryConversion) {
  std::mt19937 random(1226);
  std::uniform_real_distribution<double> decade(-8.0, 36.0);
  for (int round = 0; round < 100000; ++round) {
    const float low = static_cast<float>(std::pow(10.0, decade(random)));
    const float high = std::nextafter(low, FLT_MAX);
    const double tie = (static_cast<double>(low) + static_cast<double>(high)) / 2;  // exact
    char text[40];
    std::snprintf(text, sizeof text, "%.*e", 14 + round % 3, round % 2 ? -tie : tie);
    const Converted<float> converted = convertReal(text);
    ASSERT_FALSE(converted.failure) << text;
    ASSERT_EQ(bitsOf(converted.value), bitsOf(static_cast<float>(std::strtod(text, nullptr)))) << text;
  }
}

TEST_F(FreeFormReaderTest, HeaderConversionExamples) {
  EXPECT_EQ(convertReal("1.5+3").value, 1500.0f);
  EXPECT_EQ(convertReal("3.5-2").value, 0.035f);
  EXPECT_EQ(convertReal(".").value, 0.0f);
  EXPECT_EQ(convertReal("..5").failure, FailureNumber::SecondPoint);
  EXPECT_EQ(convertReal("1..5").failure, FailureNumber::InvalidReal);
  EXPECT_EQ(convertReal("1.5x").failure, FailureNumber::InvalidReal);
  EXPECT_EQ(convertReal("1e39").failure, FailureNumber::RealOutOfRange);
  EXPECT_EQ(convertInteger("+200").value, 200);
  EXPECT_EQ(convertInteger("16#C8").value, 200);
  EXPECT_EQ(convertInteger("#C8").value, 200);
  EXPECT_EQ(convertInteger("16#FFFFFFFF").value, -1);
  EXPECT_EQ(convertInteger("2147483648").failure, FailureNumber::IntegerOverflow);
  EXPECT_EQ(convertInteger("2E2").failure, FailureNumber::InvalidInteger);
}

// A conversion failure is reported as a read of the source, in full.
TEST_F(FreeFormReaderTest, ConversionFailureReportsTheRead) {
  WindowedSource source("..5\r\n");
  float value = 0;
  const FreeTarget target[] = {FreeTarget::real(value)};
  const testing::Ending ending = testing::runCatchingEnd([&] { readFreeForm(source, target); });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6102: READ(DADES.DAT)\r\n- invalid real: more than one decimal point\r\n");
  EXPECT_EQ(ending.status, EXIT_STATEMENT_FAILURE);
}

}  // namespace
}  // namespace dft
