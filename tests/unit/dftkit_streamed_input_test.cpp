// The quick ways through the companion's input against the general ones they
// shortcut: plain decimals by std::from_chars against the one grammar of
// reals, quote-free fields as views against tableFields, and a regular file
// read a block at a time as it is parsed against the same bytes in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "dftkit/io/double_text.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/plain_record.h"
#include "dftkit/io/series_input.h"
#include "dftkit/io/table_line_reader.h"
#include "dftkit/io/text_table.h"
#include "recordio/free_form_reader.h"
#include "recordio/record_source.h"
#include "scratch_dir.h"

namespace dft::kit {
namespace {

// Compares the bytes, since == would take -0 and 0 as equal and a NaN as different from itself.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The failure is compared first, and the values only where both conversions succeeded. A failed
// ASSERT here leaves this helper, not the test that called it, so the callers' loops go on to the
// next text.
void expectSameConversion(const std::string& text) {
  const Converted<double> quick = doubleFromText(text);
  const Converted<double> general = convertDouble(text);
  ASSERT_EQ(quick.failure, general.failure) << '"' << text << '"';
  if (!general.failure) {
    ASSERT_TRUE(sameBits(quick.value, general.value)) << '"' << text << '"';
  }
}

TEST(DoubleFromTextTest, EdgesAgreeWithTheGeneralConversion) {
  // The list holds no expected results, only texts near a limit. 2.4e-324 lies just below half the
  // smallest subnormal and 2.5e-324 just above it, so they round to different doubles;
  // 1.7976931348623159e308 rounds past the largest double; 9007199254740993 is 2^53 + 1, a tie
  // between two doubles.
  const char* const texts[] = {
      "0", "-0", "0.0", "-0.0", "5.", ".5", "-.5", "+1", "1.5+3", "1.5-3", "1.5D3", "1.5d-3", "..5", "1..5", ".",
      "-", "", " 1", "1 ", "1,5", "1e", "1e+", "e5", "nan", "NaN", "inf", "-inf", "infinity", "0x1p3",
      "1e308", "1.7976931348623157e308", "1.7976931348623159e308", "1e309", "-1e309",
      "4.9e-324", "2.4e-324", "2.5e-324", "1e-400", "-1e-400", "2.2250738585072011e-308", "2.2250738585072014e-308",
      "123456789012345678", "1234567890123456789", "12345678901234567890123", "0.000000000000000000001",
      "000000000000000000001.5", "9007199254740993", "9007199254740993.0", "2459000.123456789", "1e0001", "1e-0001",
      "1E+999", "1e16383", "1e16384", "1.000000000000000055511151231257827", "0.1", "0.30000000000000004",
  };
  for (const char* text : texts) expectSameConversion(text);
}

// Texts from the grammar's pieces, mostly well formed, some not.
std::string generatedReal(std::mt19937_64& random) {
  // Gives 0 to n - 1, so n must be at least 1.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Gives 0 to `most` digits, so a part of the number may be empty. About a third of the digits
  // are 0, which makes runs of leading and trailing zeros common.
  const auto digits = [&](int most) {
    std::string text;
    for (int k = pick(most + 1); k > 0; --k) text += static_cast<char>('0' + (pick(4) == 0 ? 0 : pick(10)));
    return text;
  };
  static const char* const SIGNS[] = {"", "", "", "-", "+"};
  // The empty entry leaves out the exponent letter: "1.5", then "", "+" and "3" give "1.5+3". If
  // the sign is empty too, the digits merely lengthen the number.
  static const char* const LETTERS[] = {"e", "E", "d", "D", "", "e", "E"};
  std::string text = SIGNS[pick(5)];
  // One time in three up to 24 digits are allowed, more than a 64-bit integer can hold, so that
  // long mantissas are tried as well.
  text += digits(pick(3) == 0 ? 24 : 12);
  if (pick(2)) text += "." + digits(pick(3) == 0 ? 24 : 10);
  if (pick(3) == 0) {
    text += LETTERS[pick(7)];
    text += SIGNS[pick(5)];
    text += digits(pick(4) == 0 ? 6 : 3);
  }
  // One text in 40 gets a stray character anywhere from before its first character to after its
  // last. The + 1 allows the end position and keeps pick's argument above 0 for an empty text.
  if (pick(40) == 0) text.insert(static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1)), 1, "x. e+,"[pick(6)]);
  return text;
}

TEST(DoubleFromTextTest, GeneratedTextsAgreeWithTheGeneralConversion) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 random(20270104);
  for (int k = 0; k < 300000; ++k) expectSameConversion(generatedReal(random));
}

TEST(PlainTableFieldsTest, AgreesWithTableFieldsOnQuoteFreeLines) {
  std::mt19937_64 random(7);
  // The blank and the comma stand twice to be drawn twice as often, which makes empty fields and
  // mixed separators frequent. There is no quote, so plainTableFields has to accept each line.
  // Listed as single characters, the array has no closing NUL, and sizeof is the number of
  // choices.
  const char alphabet[] = {'1', '2', '.', '-', 'a', 'N', ' ', ' ', '\t', ',', ',', '\r', '#'};
  std::vector<std::string_view> views;
  for (int k = 0; k < 200000; ++k) {
    std::string line;
    for (int n = static_cast<int>(random() % 24); n > 0; --n) line += alphabet[random() % sizeof alphabet];
    ASSERT_TRUE(plainTableFields(line, views)) << line;
    const std::vector<std::string> expected = tableFields(line);
    // The views point into `line`, so they are copied to strings while it still lives.
    ASSERT_EQ(std::vector<std::string>(views.begin(), views.end()), expected) << '"' << line << '"';
  }
  // A quote makes the quick way decline, and it must also empty whatever the last round left in
  // the views.
  EXPECT_FALSE(plainTableFields("\"HD 1\",2", views));
  EXPECT_TRUE(views.empty());
}

// Two commas enclose an empty field, but a run of blanks and tabs is a single separator, and
// blanks after a comma belong to no field.
TEST(PlainTableFieldsTest, HeaderExamples) {
  std::vector<std::string_view> views;
  ASSERT_TRUE(plainTableFields("1, 2,,x", views));
  EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), (std::vector<std::string>{"1", "2", "", "x"}));
  ASSERT_TRUE(plainTableFields("1 \t2", views));
  EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), (std::vector<std::string>{"1", "2"}));
}

TEST(TableLineReaderTest, HeaderExample) {
  // The quoted label holds a line break, so the first table line covers two lines of text and the
  // second is number 3. The closing newline starts no further line.
  TableLineReader lines(std::string_view("a,\"x\ny\"\nb,2\n"), "T.CSV");
  const std::optional<TableLine> first = lines.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->number, 1u);
  EXPECT_EQ(first->text, "a,\"x\ny\"");
  const std::optional<TableLine> second = lines.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->number, 3u);
  EXPECT_EQ(second->text, "b,2");
  EXPECT_FALSE(lines.next());
}

// One record's text handed whole to the general reader.
class LineSource : public RecordSource {
 public:
  // The window points into text_, so it is set only after the text has been moved there. A copied
  // or moved LineSource would keep pointing at the old object's text.
  explicit LineSource(std::string text) : text_(std::move(text)) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text_.data());
    setWindow(begin, begin + text_.size());
  }
  std::string_view sourceName() const override { return "D.DAT"; }

 protected:
  // Reading on past the one record throws and fails the test instead of passing unnoticed.
  unsigned char refill() override { throw std::logic_error("the general reader went past the record"); }

 private:
  std::string text_;
};

TEST(PlainRecordValuesTest, AgreesWithTheGeneralReaderOnTheLinesItTakes) {
  std::mt19937_64 random(5);
  const char* const pieces[] = {"1", "-2.5", "2459000.1234567", "1e3", "1.5D3", "+4", "1.5-3", ".", "x", ",", "/",
                                "2*7", "'a'", "(1,2)", "nan", "0.0000001", "12345678901234567890", " ", "  ", "\t"};
  std::size_t taken = 0;
  for (int k = 0; k < 100000; ++k) {
    std::string line;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) {
      line += pieces[random() % std::size(pieces)];
      // One piece in four is joined to the next without a separator, which makes texts such as
      // "1x" or "1e3.".
      if (random() % 4) line += random() % 3 ? " " : "\t";
    }
    if (random() % 5 == 0) line += "\r";
    // Both arrays start from the same -7, so an element that either reader leaves alone still
    // compares equal, and a refused line can be seen not to have been written to.
    double quick[2] = {-7, -7};
    if (!plainRecordValues(line, quick)) {
      EXPECT_EQ(quick[0], -7) << line;  // left as they were
      continue;
    }
    ++taken;
    double general[2] = {-7, -7};
    const FreeTarget targets[] = {FreeTarget::real(general[0]), FreeTarget::real(general[1])};
    // The newline ends the record within the window, so the reader has no need to call refill.
    LineSource source(line + "\n");
    readFreeForm(source, targets);
    ASSERT_TRUE(sameBits(quick[0], general[0]) && sameBits(quick[1], general[1])) << '"' << line << '"';
  }
  // Without this count the test would also pass if plainRecordValues refused every line and
  // nothing were compared.
  EXPECT_GT(taken, 10000u);
  double two[2];
  ASSERT_TRUE(plainRecordValues("  2459000.5\t1.25 x\r", two));
  EXPECT_EQ(two[0], 2459000.5);
  EXPECT_EQ(two[1], 1.25);
}

class StreamedInputTest : public dft::testing::ScratchDirTest {};

// A table of several blocks (1 MiB each) whose lines, quoted labels that
// span lines, comments and CR LF ends fall across the blocks' edges.
std::string generatedTable(std::mt19937_64& random, std::size_t rows) {
  std::ostringstream text;
  text.precision(17);
  text << "\xEF\xBB\xBF# a comment, \"with a quote\"\r\ntime, mag, err, site\r\n";
  for (std::size_t j = 0; j < rows; ++j) {
    if (j % 997 == 0) text << "# night " << j << "\r\n\r\n";
    // The random part stays below 1e-6, far less than the step of 0.0137, so the times keep
    // rising.
    const double time = 2459000.0 + static_cast<double>(j) * 0.0137 + static_cast<double>(random() % 1000) * 1e-9;
    const double value = static_cast<double>(random() % 200000) / 1e4 - 10;
    text << time << ",  " << value << ", " << (j % 501 == 0 ? "nan" : "0.0" + std::to_string(1 + random() % 9));
    // Every 613th row has a label with doubled quotes and a line break inside, so its row takes
    // two lines of text.
    if (j % 613 == 0) {
      text << ", \"La \"\"Silla\"\"\nnorth\"\r\n";
    } else {
      text << ", " << (j % 3 == 0 ? "A" : "B") << "\r\n";
    }
  }
  return text.str();
}

// The dialogue's records over several blocks, with a last record unended.
std::string generatedRecords(std::mt19937_64& random, std::size_t records) {
  std::ostringstream text;
  text.precision(16);
  for (std::size_t j = 0; j < records; ++j) {
    // Every fifth record starts with blanks and every seventh has a comma between its values, so
    // the records differ in length and form.
    text << (j % 5 == 0 ? "   " : "") << 59000.0 + static_cast<double>(j) * 0.01 << (j % 7 == 0 ? "," : " ")
         << static_cast<double>(random() % 100000) / 1e3 - 50 << (j + 1 == records ? "" : "\n");
  }
  return text.str();
}

// The vectors are compared exactly, without a tolerance. EXPECT rather than ASSERT lets one run
// show every field that differs.
void expectSameSeries(const SeriesInput& streamed, const SeriesInput& inMemory) {
  EXPECT_EQ(streamed.series.storedTimes, inMemory.series.storedTimes);
  EXPECT_EQ(streamed.series.values, inMemory.series.values);
  EXPECT_EQ(streamed.series.errors, inMemory.series.errors);
  EXPECT_EQ(streamed.series.sets, inMemory.series.sets);
  EXPECT_EQ(streamed.series.setNames, inMemory.series.setNames);
  EXPECT_EQ(streamed.series.recordEnd, inMemory.series.recordEnd);
  EXPECT_EQ(streamed.report.used, inMemory.report.used);
  EXPECT_EQ(streamed.report.dropped, inMemory.report.dropped);
  EXPECT_EQ(streamed.report.layout, inMemory.report.layout);
  EXPECT_EQ(streamed.report.errorColumn, inMemory.report.errorColumn);
  EXPECT_EQ(streamed.report.setColumn, inMemory.report.setColumn);
}

TEST_F(StreamedInputTest, AFileReadByBlocksGivesWhatItsBytesInMemoryGive) {
  std::mt19937_64 random(11);
  struct Case {
    const char* name;
    std::string bytes;
    SeriesRequest request;
  };
  SeriesRequest withSets;
  withSets.columns.set = "site";
  const Case cases[] = {
      {"table.csv", generatedTable(random, 60000), {}},
      {"sets.csv", generatedTable(random, 60000), withSets},
      {"records.dat", generatedRecords(random, 150000), {}},
  };
  for (const Case& c : cases) {
    writeFile(c.name, c.bytes);
    // No limit, a limit reached near the start, and one that for the tables lies beyond the first
    // block, so that reading also stops in a later one.
    for (const std::optional<std::size_t> observations :
         {std::optional<std::size_t>{}, std::optional<std::size_t>{6}, std::optional<std::size_t>{41234}}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(observations.value_or(0)));
      SeriesRequest request = c.request;
      request.observations = observations;
      std::ostringstream streamedWarnings, inMemoryWarnings;
      const SeriesInput streamed = readSeries(c.name, request, streamedWarnings);
      const SeriesInput inMemory = seriesFromBytes(c.bytes, c.name, request, inMemoryWarnings);
      expectSameSeries(streamed, inMemory);
      EXPECT_EQ(streamedWarnings.str(), inMemoryWarnings.str());
      // Two readings that both stopped early would agree with each other, so the count is checked
      // against the request too.
      if (observations) {
        EXPECT_EQ(streamed.report.used, *observations);
      }
    }
  }
}

TEST_F(StreamedInputTest, ObservationsStopTheReadingBeforeWhatFollows) {
  struct Case {
    const char* name;
    const char* bytes;
  };
  // What follows the rows kept would be refused if it were read.
  const Case cases[] = {
      {"quote.csv", "t,v\n1,2\n2,3\n3,1\n4,5\n5,\"never closed\n6,7\n"},
      {"row.csv", "t v e\n1 2 0.1\n2 3 0.1\n3 1 0.1\n4 5 0.1\n5 x 0.1\n"},
      {"records.dat", "1 2\n2 3\n3 1\n4 5\n5 1.5x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(c.name, c.bytes);
    SeriesRequest request;
    std::ostringstream warnings;
    // Reading without a limit must fail, which proves that the fifth row really is refused.
    // Otherwise the success with four observations would show nothing.
    EXPECT_THROW(readSeries(c.name, request, warnings), InputError);
    request.observations = 4;
    // The first four rows of each case hold the values 2, 3, 1 and 5, so one expected list serves
    // all three.
    EXPECT_EQ(readSeries(c.name, request, warnings).series.values, (std::vector<double>{2, 3, 1, 5}));
  }
}

}  // namespace
}  // namespace dft::kit
