// Reading back a table a batch left: which series it holds whole, what is
// kept of it, with records over two lines, CR LF line ends and retried
// failures; and the line ends of rows added to it.
#include <gtest/gtest.h>

#include <string>

#include "dftkit/cli/batch_table_file.h"

namespace dft::kit {
namespace {

const std::string HEADER = "id,row,n,span,status,message,frequencies,step,period,error\n";

std::string row(const std::string& id, const std::string& status) {
  return id + ",summary,40,9.5," + status + ",,100,0.01,3.1,0.002\n";
}

TEST(BatchTableFileTest, LineEndsOfAddedRows) {
  EXPECT_EQ(withLineEnds("a,1\nb,\"x\ny\"\n", "\r\n"), "a,1\r\nb,\"x\r\ny\"\r\n");
  EXPECT_EQ(withLineEnds("a,1\n", "\n"), "a,1\n");
}

TEST(BatchTableFileTest, WhatATableHolds) {
  const std::string options = "# dftkit batch options: {\"--mode\":\"sweep\"}\n";
  struct Case {
    const char* name;
    std::string text;
    bool retryFailed;
    std::string kept;
    std::size_t done, failed, retried;
    bool keptIsPrefix;
    std::string lineEnd;
  };
  const std::string a = row("a", "ok"), b = row("\"two\nlines\"", "ok"), c = row("c", "failed");
  const Case cases[] = {
      {"whole", options + HEADER + a + b, false, options + HEADER + a + b, 2, 0, 0, true, "\n"},
      {"a last record cut", options + HEADER + a + b.substr(0, 12), false, options + HEADER + a, 1, 0, 0, true, "\n"},
      {"cut inside the quotes", options + HEADER + a + b.substr(0, 6), false, options + HEADER + a, 1, 0, 0, true, "\n"},
      {"failed kept", options + HEADER + a + c + b, false, options + HEADER + a + c + b, 3, 1, 0, true, "\n"},
      {"failed retried", options + HEADER + a + c + b, true, options + HEADER + a + b, 2, 0, 1, false, "\n"},
      {"CR LF", withLineEnds(options + HEADER + a + b, "\r\n"), false, withLineEnds(options + HEADER + a + b, "\r\n"), 2, 0, 0,
       true, "\r\n"},
      {"no options line", HEADER + a, false, HEADER + a, 1, 0, 0, true, "\n"},
      {"empty", "", false, "", 0, 0, 0, true, "\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const ResumedTable table = resumedTable(t.text, "t.csv", BatchMode::Sweep, TableEncoding::Csv, t.retryFailed);
    EXPECT_EQ(table.kept, t.kept);
    EXPECT_EQ(table.wholeSeries, t.done);
    EXPECT_EQ(table.failed, t.failed);
    EXPECT_EQ(table.retried, t.retried);
    EXPECT_EQ(table.keptIsPrefix, t.keptIsPrefix);
    EXPECT_EQ(table.lineEnd, t.lineEnd);
    EXPECT_EQ(table.hasHeader, !t.text.empty());
  }
  // The id over two lines counts as the one id, also once turned to CR LF.
  const ResumedTable crlf =
      resumedTable(withLineEnds(options + HEADER + b, "\r\n"), "t.csv", BatchMode::Sweep, TableEncoding::Csv, false);
  EXPECT_EQ(crlf.summaries.at("two\nlines"), 1u);
  EXPECT_EQ(recordedOptions(options + HEADER, TableEncoding::Csv), (OptionsRecord{{"--mode", "sweep"}}));
  EXPECT_EQ(recordedOptions(HEADER, TableEncoding::Csv), std::nullopt);
}

TEST(BatchTableFileTest, ALineOfAnotherTableIsRefused) {
  EXPECT_THROW(resumedTable(HEADER + "not,a,row\n", "t.csv", BatchMode::Sweep, TableEncoding::Csv, false), std::exception);
}

}  // namespace
}  // namespace dft::kit
