// Hostile files through the real programs: a damaged FITS header ends
// prewhiten and amplitude with its message and status 1, and in a batch it is
// that series' failed row while the others are analysed; names that are not
// UTF-8 and ids a spreadsheet would run give tables that parse and read back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/fits_cards.h"
#include "dftkit_run.h"
#include "harness.h"

namespace {

using e2e::exitedWith;
using e2e::RunResult;

using e2e::dftkit;

// 120 observations of a term of 1.7 c/d.
std::string seriesText(double phase) {
  std::string text;
  for (int j = 0; j < 120; ++j) {
    const double t = j * 0.37 + 0.01 * (j % 7);
    char record[64];
    std::snprintf(record, sizeof record, "%.6f %.6f\n", t, 10 + std::sin(2 * M_PI * (1.7 * t + phase)));
    text += record;
  }
  return text;
}

std::vector<std::string> tableWith(std::size_t number, const std::string& card) {
  std::vector<std::string> cards = dft::testing::tableCards();
  cards[number - 1] = card;
  return cards;
}

const std::string SEVENTY(70, 'A');

TEST(DftkitHostileInput, ADamagedFitsHeaderEndsEachCommandWithItsCard) {
  e2e::ScratchDir scratch;
  struct Case {
    const char* corner;
    std::vector<std::string> cards;
    std::string message;
  };
  const Case cases[] = {
      {"an unquoted column name of 70 characters", tableWith(9, dft::testing::fitsCard("TTYPE1", SEVENTY)),
       "dftkit: LC.FITS: damaged FITS header: card 9 of HDU 2: TTYPE1 holds \"" + SEVENTY +
           "\", which is neither a text in quotes nor a number\n"},
      {"a row count no file could hold", tableWith(5, dft::testing::fitsCard("NAXIS2", "9000000000000000000")),
       "dftkit: LC.FITS: damaged FITS header: card 5 of HDU 2: NAXIS2 = 9000000000000000000 is more than the file's "
       "8640 bytes could hold\n"},
  };
  for (const Case& c : cases) {
    scratch.writeFile("LC.FITS", dft::testing::fitsFileOf(c.cards));
    for (const char* command : {"prewhiten", "amplitude"}) {
      const RunResult run = dftkit(scratch, {command, "LC.FITS"});
      EXPECT_TRUE(exitedWith(run, 1)) << c.corner << ", " << command;
      EXPECT_EQ(run.err, c.message) << c.corner << ", " << command;
    }
  }
}

TEST(DftkitHostileInput, ABatchGivesADamagedFileAndANameNotUtf8TheirRowsAndParses) {
  e2e::ScratchDir scratch;
  const std::string latin1 = "caf\xE9.dat";
  scratch.writeFile("a.dat", seriesText(0.1));
  scratch.writeFile(latin1, seriesText(0.4));
  scratch.writeFile("LC.FITS", dft::testing::fitsFileOf(tableWith(9, dft::testing::fitsCard("TTYPE1", SEVENTY))));
  const RunResult run = dftkit(scratch, {"batch", "a.dat", "LC.FITS", latin1, "missing\xFF.dat", "--count", "1",
                                         "--fmax", "5", "--out", "t.jsonl"});
  EXPECT_TRUE(exitedWith(run, 1));
  std::istringstream table(scratch.readFile("t.jsonl"));
  std::vector<std::string> summaries;
  for (std::string line; std::getline(table, line);) {
    const nlohmann::json row = nlohmann::json::parse(line);  // throws when it does not parse
    if (row["row"] == "summary") summaries.push_back(row["id"].get<std::string>() + " " + row["status"].get<std::string>());
  }
  EXPECT_EQ(summaries, (std::vector<std::string>{"a.dat ok", "LC.FITS failed", "caf\xEF\xBF\xBD.dat ok",
                                                 "missing\xEF\xBF\xBD.dat failed"}));
  // prewhiten's JSON names the file the same way.
  const RunResult json = dftkit(scratch, {"prewhiten", latin1, "--count", "1", "--fmax", "5", "--format", "json"});
  ASSERT_TRUE(exitedWith(json, 0));
  EXPECT_EQ(nlohmann::json::parse(json.out)["input"]["name"], "caf\xEF\xBF\xBD.dat") << json.out;
}

TEST(DftkitHostileInput, IdsThatWouldBeFormulasAreNeutralisedAndTheTableResumes) {
  e2e::ScratchDir scratch;
  std::string table = "id,t,v\n";
  for (const char* id : {"=HYPERLINK(\"http://x\")", "-5"}) {
    std::istringstream records(seriesText(0.2));
    for (std::string record; std::getline(records, record);) {
      table += std::string(id) + "," + record.replace(record.find(' '), 1, ",") + "\n";
    }
  }
  scratch.writeFile("all.csv", table);
  const std::vector<std::string> arguments = {"batch", "all.csv", "--id-column", "id", "--count", "1", "--fmax", "5",
                                              "--out", "t.csv"};
  const RunResult run = dftkit(scratch, arguments);
  ASSERT_TRUE(exitedWith(run, 0));
  const std::string written = scratch.readFile("t.csv");
  EXPECT_NE(written.find("\n\"'=HYPERLINK(\"\"http://x\"\")\",f1,"), std::string::npos) << written;
  EXPECT_NE(written.find("\n\"'-5\",summary,120,"), std::string::npos) << written;
  // A negative number in a numeric column stays a number.
  EXPECT_EQ(written.find(",\"'-0."), std::string::npos) << written;
  // Resuming finds each series done by its id read back.
  std::vector<std::string> resumed = arguments;
  resumed.push_back("--resume");
  const RunResult again = dftkit(scratch, resumed);
  EXPECT_TRUE(exitedWith(again, 0));
  EXPECT_EQ(scratch.readFile("t.csv"), written);
}

// Set names are texts of the user's too: prewhiten's CSV neutralises them as the batch does ids.
TEST(DftkitHostileInput, SetNamesThatWouldBeFormulasAreNeutralised) {
  e2e::ScratchDir scratch;
  std::string table = "t,v,site\n";
  std::istringstream records(seriesText(0.2));
  int row = 0;
  for (std::string record; std::getline(records, record); ++row) {
    table += record.replace(record.find(' '), 1, ",") + (row % 2 ? ",=A1+1\n" : ",@site\n");
  }
  scratch.writeFile("sets.csv", table);
  const RunResult run = dftkit(scratch, {"prewhiten", "sets.csv", "--set", "site", "--count", "1", "--fmax", "5",
                                         "--format", "csv"});
  ASSERT_TRUE(exitedWith(run, 0));
  // The set's field, then the unit's, empty: the values are the file's own.
  EXPECT_NE(run.out.find(",\"'=A1+1\",\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(",\"'@site\",\n"), std::string::npos) << run.out;
}

// A path of 600 bytes is named whole in the amplitude table's heading.
TEST(DftkitHostileInput, TheAmplitudeHeadingNamesALongPathWhole) {
  e2e::ScratchDir scratch;
  std::string path;
  for (const char letter : {'a', 'b', 'c'}) {
    path += std::string(200, letter) + "/";
    std::filesystem::create_directory(scratch.pathOf(path));
  }
  path += "s.dat";
  scratch.writeFile(path, seriesText(0.3));
  const RunResult run = dftkit(scratch, {"amplitude", path, "--fmax", "2"});
  ASSERT_TRUE(exitedWith(run, 0));
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')).rfind("# " + path + ": 120 observations over ", 0), 0u)
      << run.out.substr(0, 700);
}

}  // namespace
