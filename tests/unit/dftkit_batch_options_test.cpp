// The record of a batch's options: the line it is written as reads back to
// the same record, and two records' differences are named option by option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dftkit/cli/batch_options_record.h"

namespace dft::kit {
namespace {

TEST(BatchOptionsRecordTest, TheLineReadsBackToTheRecordInEitherEncoding) {
  BatchSettings settings;
  settings.prewhiten.snr = 4.5;
  settings.prewhiten.count = 3;
  settings.request.columns.time = "bjd, tdb\n\"x\"";  // a comma, a line end and quotes
  settings.request.columns.value = "mag";
  const OptionsRecord record = batchOptionsRecord(settings, "star");
  EXPECT_EQ(record.at("--snr"), "4.5");
  EXPECT_EQ(record.at("--count"), "3");
  EXPECT_EQ(record.at("--fmax"), "(none)");
  EXPECT_EQ(record.at("--id-column"), "star");
  EXPECT_EQ(record.count("--frequencies"), 0u);
  for (TableEncoding encoding : {TableEncoding::Csv, TableEncoding::JsonLines}) {
    const std::string line = optionsLine(record, encoding);
    ASSERT_EQ(line.find('\n'), line.size() - 1) << line;  // one line, whatever the values hold
    EXPECT_EQ(optionsOfLine(line.substr(0, line.size() - 1), encoding), record) << line;
  }
  EXPECT_EQ(optionsLine(record, TableEncoding::Csv).rfind("# dftkit batch options: {\"--allow-unresolved\":\"no\",\"--box\":\"2\",", 0), 0u);
  // A row, the header or a comment of another kind is no record.
  EXPECT_FALSE(optionsOfLine("id,row,n", TableEncoding::Csv));
  EXPECT_FALSE(optionsOfLine("# three series", TableEncoding::Csv));
  EXPECT_FALSE(optionsOfLine("{\"id\": \"a\", \"row\": \"summary\"}", TableEncoding::JsonLines));
}

TEST(BatchOptionsRecordTest, BytesThatAreNoUtf8AreWrittenAndCompareAlike) {
  BatchSettings settings;
  settings.request.columns.value = "flux\xe9";  // Latin-1
  const OptionsRecord record = batchOptionsRecord(settings, "");
  const std::string line = optionsLine(record, TableEncoding::JsonLines);
  const std::optional<OptionsRecord> read = optionsOfLine(line.substr(0, line.size() - 1), TableEncoding::JsonLines);
  ASSERT_TRUE(read);
  EXPECT_EQ(optionsDifference(*read, record), std::nullopt);
}

TEST(BatchOptionsRecordTest, EachDifferenceIsNamedWithTheTablesValueFirst) {
  BatchSettings made;
  made.prewhiten.snr = 8;
  struct Case {
    const char* name;
    void (*change)(BatchSettings&);
    std::optional<std::string> difference;  ///< the whole text, when it is short
    std::vector<std::string> among;         ///< parts of a longer one
  };
  const Case cases[] = {
      {"the same", [](BatchSettings&) {}, std::nullopt, {}},
      {"snr", [](BatchSettings& s) { s.prewhiten.snr = 4; }, "--snr 8 (this batch: 4)", {}},
      {"two", [](BatchSettings& s) { s.prewhiten.fmax = 5; s.request.observations = 100; },
       "--fmax (none) (this batch: 5), --observations all (this batch: 100)", {}},
      {"sets", [](BatchSettings& s) { s.request.columns.set = "site"; s.request.setGap = 0.5; s.request.normalize = science::RelativeUnit::Mmag; },
       "--normalize (none) (this batch: mmag), --set (none) (this batch: site), --set-gap (none) (this batch: 0.5)", {}},
      {"mode", [](BatchSettings& s) { s.mode = BatchMode::Sweep; s.frequencies = 10; }, std::nullopt,
       {"--mode prewhiten (this batch: sweep)", "--frequencies (not recorded) (this batch: 10)",
        "--snr 8 (this batch: (not recorded))"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchSettings changed = made;
    c.change(changed);
    const std::optional<std::string> difference =
        optionsDifference(batchOptionsRecord(made, ""), batchOptionsRecord(changed, ""));
    if (c.among.empty()) {
      EXPECT_EQ(difference, c.difference);
      continue;
    }
    ASSERT_TRUE(difference);
    for (const std::string& part : c.among) EXPECT_NE(difference->find(part), std::string::npos) << *difference;
  }
}

}  // namespace
}  // namespace dft::kit
