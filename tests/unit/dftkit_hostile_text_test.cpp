// Texts an attacker or an accident could hand dftkit: lines of 10^7 bytes,
// NUL and other control bytes, quotes never closed, ids that a spreadsheet
// would run as formulas or that are not UTF-8. Messages stay short and
// whole; CSV and JSON always parse and read back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "dftkit/io/input_error.h"
#include "dftkit/io/quoted_text.h"
#include "dftkit/io/series_input.h"
#include "dftkit/io/table_groups.h"
#include "dftkit/io/text_table.h"
#include "dftkit/report/batch_table.h"
#include "dftkit/report/csv_text.h"
#include "dftkit/report/json_text.h"

namespace dft::kit {
namespace {

// Feeds awkward bytes to the reading side (series, table lines, fields and groups) and to the
// writing side (quoted messages, CSV and JSON cells) and compares exact texts. Some tests close
// the circle: what csvField or rowText wrote goes back through the table reader, and csvTextOf
// must return the text first given. readingFailure returns the error's text, or "(taken)" when
// seriesFromBytes accepts the input.
std::string readingFailure(const std::string& text) {
  std::ostringstream warnings;
  try {
    seriesFromBytes(text, "T.CSV", SeriesRequest{}, warnings);
  } catch (const InputError& error) {
    return error.what();
  }
  return "(taken)";
}

TEST(QuotedTextTest, ShortVisibleAndWhole) {
  struct Case {
    const char* corner;
    std::string text;
    std::string quoted;
  };
  const std::string eAcute = "\xC3\xA9";
  // At most 200 bytes are quoted, and a longer text is followed by its full size. In the last case
  // the two-byte character would take bytes 200 and 201, so the cut moves back to 199 instead of
  // leaving half of it; the size is 199 + 2 + 2 = 203.
  const Case cases[] = {
      {"plain", "1.5x 2", "\"1.5x 2\""},
      {"control bytes", std::string("a\0b\tc\r\x1b\x7f", 8), "\"a\\x00b\\tc\\r\\x1b\\x7f\""},
      {"a backslash", "a\\tb", "\"a\\\\tb\""},
      {"a line at the limit", std::string(200, 'x'), "\"" + std::string(200, 'x') + "\""},
      {"a line past it", std::string(10'000'000, 'x'), "\"" + std::string(200, 'x') + "\"... (10000000 bytes)"},
      {"a UTF-8 character across the cut", std::string(199, 'x') + eAcute + "yz",
       "\"" + std::string(199, 'x') + "\"... (203 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(quotedText(c.text), c.quoted) << c.corner;
}

TEST(HostileTextTest, MessagesQuoteALongLineCutAndANulEscaped) {
  const std::string huge(5'000'000, '7');
  struct Case {
    const char* corner;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"a table's field of 5 MB", "t,v\n1,2\n2," + huge + "x\n",
       "T.CSV, line 3: invalid real \"" + std::string(200, '7') + "\"... (5000001 bytes) in column 2"},
      {"a record of 5 MB", "1 2\n2 " + huge + "x\n",
       "T.CSV, record 2: invalid real in \"2 " + std::string(198, '7') + "\"... (5000003 bytes)"},
      {"a NUL in a table's field", std::string("t,v\n1,2\n2,3\0x\n", 15), "T.CSV, line 3: invalid real \"3\\x00x\" in column 2"},
      {"a quote never closed", "t,v\n1,2\n2,\"3\n3,4\n", "T.CSV, line 3: a double quote that is never closed"},
  };
  for (const Case& c : cases) EXPECT_EQ(readingFailure(c.text), c.message) << c.corner;
}

TEST(HostileTextTest, AQuotedFieldSpansLines) {
  const std::vector<TableLine> lines = tableLines("id,t\n\"a\nb\",1\nc,2\n", "T.CSV");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].number, 2u);
  EXPECT_EQ(tableFields(lines[1].text), (std::vector<std::string>{"a\nb", "1"}));
  EXPECT_EQ(lines[2].number, 4u);
  const std::vector<TableLine> example = tableLines("a,\"x\ny\"\nb,2\n", "T.CSV");
  ASSERT_EQ(example.size(), 2u);
  EXPECT_EQ(example[0].text, "a,\"x\ny\"");
  EXPECT_EQ(example[1].number, 3u);
  EXPECT_EQ(example[1].text, "b,2");
  // A quote in a comment line opens nothing.
  EXPECT_EQ(tableLines("# it's \"quoted\nt v\n1 2\n", "T.CSV").size(), 3u);
}

TEST(CsvTextTest, FormulasNeutralisedAndReadBack) {
  struct Case {
    std::string text;
    std::string field;
  };
  // A text that begins with an apostrophe gets a second one although it is no formula: csvTextOf
  // takes one off, and without the doubling 'quoted would come back as quoted. A comma or line end
  // alone brings double quotes but no apostrophe.
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1", "\"'+1\""},
      {"-5", "\"'-5\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tx", "\"'\tx\""},
      {"\rx", "\"'\rx\""},
      {"'quoted", "\"''quoted\""},
      {"HD 12345", "HD 12345"},
      {"a,b", "\"a,b\""},
      {"two\nlines", "\"two\nlines\""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(csvField(c.text), c.field) << c.text;
    // tableFields, the companion's reader, removes the double quotes; csvTextOf the neutralising quote.
    const std::vector<std::string> fields = tableFields(csvField(c.text) + ",1");
    ASSERT_EQ(fields.size(), 2u) << c.text;
    // (the neutralising quote also keeps a leading TAB or CR from the reader's trimming)
    EXPECT_EQ(csvTextOf(fields[0]), c.text) << c.text;
  }
}

TEST(BatchTableTest, TextCellsAreNeutralisedNumbersStayNumbers) {
  BatchRow row = failedRow(BatchMode::Sweep, "=1+1", "-bad\nline", nullptr);
  // Cells that hold numbers may begin with '-' and still get no apostrophe, which would turn them
  // into text in a spreadsheet.
  row.cells[2] = std::int64_t{-3};
  row.cells[3] = -0.5;
  const std::string line = rowText(BatchMode::Sweep, TableEncoding::Csv, row);
  EXPECT_EQ(line.substr(0, line.find(",,,,")), "\"'=1+1\",summary,-3,-0.5,failed,\"'-bad\nline\"");
  // Read back whole through the line splitter that accepts quoted line ends.
  const std::string table = headerText(BatchMode::Sweep, TableEncoding::Csv) + line;
  const std::vector<TableLine> lines = tableLines(table, "T.CSV");
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::string> fields = tableFields(lines[1].text);
  EXPECT_EQ(csvTextOf(fields[0]), "=1+1");
  EXPECT_EQ(csvTextOf(fields[5]), "-bad\nline");
}

TEST(BatchTableTest, JsonLinesParseWhateverBytesTheTextsHold) {
  const std::string latin1 = "caf\xE9.dat";
  const std::string replaced = "caf\xEF\xBF\xBD.dat";  // U+FFFD in UTF-8
  const BatchRow row = failedRow(BatchMode::Prewhiten, latin1, "T.CSV, line 3: invalid real \"\xFF\xFE\"", nullptr);
  const std::string line = rowText(BatchMode::Prewhiten, TableEncoding::JsonLines, row);
  // The parser throws on ill-formed UTF-8, so a raw byte left in the line would already fail here.
  // Each bad byte becomes its own U+FFFD: 0xFF 0xFE gives two.
  const nlohmann::json object = nlohmann::json::parse(line);
  EXPECT_EQ(object["id"], replaced);
  EXPECT_EQ(object["message"], "T.CSV, line 3: invalid real \"\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(jsonText(nlohmann::ordered_json{{"name", latin1}}), "{\"name\":\"" + replaced + "\"}");
  // Valid UTF-8 passes unchanged.
  EXPECT_EQ(jsonText(nlohmann::json("\xC3\xA9")), "\"\xC3\xA9\"");
}

TEST(TableGroupsTest, IdsWithLineEndsAndFormulasKeepTheirRows) {
  const std::vector<TableGroup> groups = groupTableRows("id,t,v\n\"a\nb\",1,2\n=x,1,5\n\"a\nb\",2,3\n", "T.CSV", "id");
  // Rows of one id are gathered even when another id stands between them, groups keep the order of
  // first appearance, and each text gets the header without the id column.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].id, "a\nb");
  EXPECT_EQ(groups[0].text, "t,v\n1,2\n2,3\n");
  EXPECT_EQ(groups[1].id, "=x");
}

}  // namespace
}  // namespace dft::kit
