// The batch table's lines and the ids a resumed batch reads back from them,
// and one table split into its series.
#include <gtest/gtest.h>

#include "dftkit/io/input_error.h"
#include "dftkit/io/table_groups.h"
#include "dftkit/report/batch_table.h"

namespace dft::kit {
namespace {

// Checks that a batch table's rows can be recognised again, and that one table of several series
// is split into a text for each id. A failed row is written by rowText, loses its line end and
// goes back through rowKeyOf, which yields its id, row kind and status, in CSV and in JSON lines
// alike. For the split, groupTableRows takes the id column out of each group's text, and
// choiceWithoutColumn renumbers the chosen columns to match.
TEST(BatchTable, AFailedRowReadsBackWithItsIdWhateverItHolds) {
  struct Case {
    const char* id;
    const char* message;
  };
  // Commas, quotes and a leading blank are what a CSV field must protect. A bare comma in an id
  // would shift the fields after it, and the status would be read from the wrong one.
  const Case cases[] = {
      {"plain.dat", "cannot open plain.dat: No such file or directory"},
      {"with, comma.dat", "D.DAT, record 2: invalid real in \"3 x\""},
      {" blank first", "quote \" and comma ,"},
  };
  for (TableEncoding encoding : {TableEncoding::Csv, TableEncoding::JsonLines}) {
    for (const Case& c : cases) {
      const std::string line = rowText(BatchMode::Prewhiten, encoding, failedRow(BatchMode::Prewhiten, c.id, c.message, nullptr));
      ASSERT_EQ(line.back(), '\n');
      const std::optional<RowKey> key = rowKeyOf(BatchMode::Prewhiten, encoding, std::string_view(line).substr(0, line.size() - 1));
      ASSERT_TRUE(key) << line;
      EXPECT_EQ(key->id, c.id);
      EXPECT_EQ(key->row, SUMMARY_ROW);
      EXPECT_EQ(key->status, STATUS_FAILED);
    }
  }
}

TEST(BatchTable, TheHeaderAndACutLineAreNoRows) {
  const std::string header = headerText(BatchMode::Sweep, TableEncoding::Csv);
  EXPECT_EQ(header, "id,row,n,span,status,message,frequencies,step,period,error\n");
  EXPECT_FALSE(rowKeyOf(BatchMode::Sweep, TableEncoding::Csv, std::string_view(header).substr(0, header.size() - 1)));
  // Only 3 of the header's 10 fields are there, as when writing stopped midway. Taken as a row, it
  // would pass for a finished summary.
  EXPECT_FALSE(rowKeyOf(BatchMode::Sweep, TableEncoding::Csv, "a.dat,summary,12"));
  EXPECT_FALSE(rowKeyOf(BatchMode::Sweep, TableEncoding::JsonLines, "{\"id\": \"a.dat\", \"row\": \"summ"));
  EXPECT_EQ(headerText(BatchMode::Sweep, TableEncoding::JsonLines), "");
}

TEST(BatchTable, TheEncodingFollowsTheExtension) {
  // The extension in any case; a name of another stands for no encoding.
  struct Case {
    const char* path;
    std::optional<TableEncoding> encoding;
  };
  // Only an extension of the file's own name counts: the dot in run.json/table belongs to a
  // directory, and json alone has no dot.
  const Case cases[] = {
      {"out.jsonl", TableEncoding::JsonLines}, {"S.JSONL", TableEncoding::JsonLines},
      {"out.ndjson", TableEncoding::JsonLines}, {"s.json", TableEncoding::JsonDocument},
      {"S.Json", TableEncoding::JsonDocument}, {"out.csv", TableEncoding::Csv},
      {"OUT.CSV", TableEncoding::Csv},         {"", std::nullopt},
      {"table.txt", std::nullopt},             {"run.json/table", std::nullopt},
      {"json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(encodingFor(c.path), c.encoding) << c.path;
  // The separator goes before a row, not after it, so the text never ends in a comma and more rows
  // can follow. The flag marks the document's first rows, which have nothing to be separated from.
  EXPECT_EQ(documentRows("{\"a\": 1}\n{\"b\": 2}\n", true), "\n{\"a\": 1},\n{\"b\": 2}");
  EXPECT_EQ(documentRows("{\"c\": 3}\n", false), ",\n{\"c\": 3}");
}

TEST(TableGroups, SplitsByIdInOrderOfFirstAppearance) {
  // The comment and the blank line are skipped, and a's second row joins its first although b's
  // stands between them.
  const std::vector<TableGroup> groups = groupTableRows("# c\nid,t,v\na,1,2\nb,1,5\n\na,2,3\n", "T.CSV", "id");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].id, "a");
  EXPECT_EQ(groups[0].text, "t,v\n1,2\n2,3\n");
  EXPECT_EQ(groups[1].id, "b");
  EXPECT_EQ(groups[1].text, "t,v\n1,5\n");
  EXPECT_EQ(groupTableRows("t\tstar\tv\n1\tV1\t2\n", "T", "star")[0].text, "t,v\n1,2\n");
}

TEST(TableGroups, RefusesATableWithoutTheColumn) {
  EXPECT_THROW(groupTableRows("t,v\n1,2\n", "T.CSV", "id"), InputError);
  EXPECT_THROW(groupTableRows("", "T.CSV", "id"), InputError);
  // Here the header does name the column, but the row stops short of it.
  EXPECT_THROW(groupTableRows("t,v,id\n1,2\n", "T.CSV", "id"), InputError);
}

TEST(TableGroups, ColumnNumbersPastTheIdCountOneLess) {
  // The id is column 2, counted from 1. Column 1 stays, column 3 moves down to 2, and a column
  // chosen by name is unaffected.
  const ColumnChoice choice = choiceWithoutColumn({"1", "3", "mag_err", false}, 2);
  EXPECT_EQ(choice.time, "1");
  EXPECT_EQ(choice.value, "2");
  EXPECT_EQ(choice.error, "mag_err");
}

}  // namespace
}  // namespace dft::kit
