// dftkit's command-line conventions run as a program: numbers that would wrap
// or overflow, grids beyond the cap, outputs that would replace an input, the
// one option style (-o, --format, names' extensions, --list paths) and the
// bash completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::exitedWith;
using e2e::RunResult;

// 60 observations of a term of 0.23 c/d over 40 days, blank-separated.
std::string sampleData() {
  std::string text;
  for (int j = 0; j < 60; ++j) {
    const double t = j * 0.67 + 0.1 * std::sin(j);
    char line[64];
    std::snprintf(line, sizeof line, "%.5f %.5f\n", t, 10 + 0.4 * std::sin(2 * M_PI * 0.23 * t) + 0.02 * std::cos(7 * j));
    text += line;
  }
  return text;
}

std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += argument + ' ';
  return text;
}

class DftkitOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { scratch_.writeFile("D.DAT", DATA); }
  RunResult run(std::vector<std::string> arguments, const e2e::Stdin& input = e2e::Stdin::devNull()) const {
    return e2e::runPiped(e2e::Command{DFTKIT_PROGRAM, std::move(arguments), scratch_.path(), {"LC_ALL=C"}}, input);
  }
  const std::string DATA = sampleData();
  e2e::ScratchDir scratch_;
};

// Before, --time of 23 digits ended the run by an uncaught exception (134),
// --observations -5 wrapped to 2^64 - 5, and an fmax of 1e17 or 1e300 or an
// oversampling of 1e300 wrapped the grid's count to one step, with status 0.
TEST_F(DftkitOptionsTest, NumbersAndGridsRefusedBeforeAnyWork) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const std::string huge = "99999999999999999999999";
  const Case cases[] = {
      {{"prewhiten", "D.DAT", "--time", huge}, 1, "column 99999999999999999999999 lies beyond any table (D.DAT)"},
      {{"amplitude", "D.DAT", "--value", huge}, 1, "column 99999999999999999999999 lies beyond any table (D.DAT)"},
      {{"prewhiten", "D.DAT", "--observations", "-5"}, 2, "--observations: needs a whole number of at least 1, not '-5'"},
      {{"batch", "D.DAT", "--observations", "-5"}, 2, "--observations needs a whole number of at least 1 or 'all', not '-5'"},
      {{"batch", "D.DAT", "--jobs", huge}, 2, "--jobs: needs a whole number of at most 4096"},
      {{"batch", "D.DAT", "--shard", "-1/3"}, 2, "--shard needs K/M"},
      {{"batch", "D.DAT", "--shard", huge + "/3"}, 2, "--shard needs K/M"},
      {{"sweep", "D.DAT", "--observations", "99999999999", "--frequencies", "10", "-o", "S.DAT"}, 2,
       "--observations: needs a whole number from -2147483648 to 2147483647, not '99999999999'"},
      {{"sweep", "D.DAT", "--observations", "60", "--frequencies", "3x", "-o", "S.DAT"}, 2,
       "--frequencies: needs a whole number from -2147483648 to 2147483647, not '3x'"},
      {{"prewhiten", "D.DAT", "--count", "0"}, 2, "--count: needs a whole number of at least 1, not '0'"},
      {{"prewhiten", "D.DAT", "--fmax", "1e400"}, 2, "--fmax: needs a positive frequency, not '1e400'"},
      {{"prewhiten", "D.DAT", "--fmax", "1e17"}, 2, "frequencies, more than 10000000; lower --fmax or --oversample"},
      {{"prewhiten", "D.DAT", "--fmax", "1e300"}, 2, "the search would take more than 1.8e19 frequencies"},
      {{"prewhiten", "D.DAT", "--oversample", "1e300"}, 2, "the search would take more than 1.8e19 frequencies"},
      {{"amplitude", "D.DAT", "--fmax", "1e17"}, 2, "frequencies, more than 10000000; lower --fmax or --oversample"},
      {{"amplitude", "D.DAT", "--oversample", "1e300"}, 2, "the search would take more than 1.8e19 frequencies"},
  };
  for (const Case& c : cases) {
    const RunResult outcome = run(c.arguments);
    EXPECT_TRUE(exitedWith(outcome, c.status)) << joined(c.arguments) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << joined(c.arguments) << "said: " << outcome.err;
    EXPECT_EQ(outcome.out, "") << joined(c.arguments);
  }
}

// A batch learns each series' span only when it reads it: the grid its
// options give that span is refused in the series' row, never searched.
TEST_F(DftkitOptionsTest, BatchRefusesAGridBeyondTheCapInTheRow) {
  for (const char* asked : {"--fmax=1e17", "--fmax=1e300", "--oversample=1e300"}) {
    const RunResult outcome = run({"batch", "D.DAT", asked});
    EXPECT_TRUE(exitedWith(outcome, 1)) << asked << outcome.err;
    EXPECT_NE(outcome.out.find("D.DAT,summary,60,"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(",failed,\"the search would take "), std::string::npos) << asked << outcome.out;
    EXPECT_EQ(outcome.out.find("D.DAT,f1"), std::string::npos) << asked << outcome.out;
  }
}

// Every form of an output that is an input, each refused with status 2
// before anything is written, and the input left as it was. Before, the
// standard-input forms and the --list and --id-column tables were replaced.
TEST_F(DftkitOptionsTest, NoOutputOverAnInput) {
  scratch_.writeFile("T.CSV", "id,time,value\n" + std::string("a,1,2\na,2,3\na,3,1\na,4,2\na,5,3\n"));
  scratch_.writeFile("L.TXT", "D.DAT\n");
  scratch_.makeSymlink("D.DAT", "LINK.DAT");
  // Pictures take their format from their names: inputs so named.
  scratch_.writeFile("S.PNG", "0.1 1\n0.2 2\n");
  scratch_.writeFile("W.png", "0.1 1\n0.2 2\n");
  scratch_.writeFile("D.SVG", DATA);
  struct Case {
    const char* form;
    std::vector<std::string> arguments;
    bool standardInput;  ///< the output redirected to standard input
    const char* message;
  };
  const Case cases[] = {
      {"prewhiten --residuals", {"prewhiten", "D.DAT", "--residuals", "D.DAT"}, false,
       "--residuals D.DAT would replace its own input D.DAT"},
      {"prewhiten --model by another name", {"prewhiten", "D.DAT", "--model", "./D.DAT"}, false,
       "--model ./D.DAT would replace its own input D.DAT"},
      {"prewhiten --residuals by a link", {"prewhiten", "D.DAT", "--residuals", "LINK.DAT"}, false,
       "--residuals LINK.DAT would replace its own input D.DAT"},
      {"amplitude -o over the input by a link", {"amplitude", "LINK.DAT", "-o", "D.DAT"}, false,
       "-o D.DAT would replace its own input LINK.DAT"},
      {"prewhiten -o", {"prewhiten", "D.SVG", "-o", "D.SVG"}, false, "-o D.SVG would replace its own input D.SVG"},
      {"prewhiten --residuals over standard input", {"prewhiten", "-", "--residuals", "D.DAT"}, true,
       "--residuals D.DAT would replace its own input, the file on standard input"},
      {"prewhiten --model over standard input", {"prewhiten", "-", "--model", "D.DAT"}, true,
       "--model D.DAT would replace its own input, the file on standard input"},
      {"amplitude -o over standard input", {"amplitude", "-", "-o", "D.DAT"}, true,
       "-o D.DAT would replace its own input, the file on standard input"},
      {"amplitude -o", {"amplitude", "D.DAT", "-o", "D.DAT"}, false, "-o D.DAT would replace its own input D.DAT"},
      {"phase -o over standard input", {"phase", "-", "--period", "4", "-o", "D.SVG"}, true,
       "the picture D.SVG would replace its own input, the file on standard input"},
      {"spectrum -o", {"spectrum", "S.PNG", "-o", "./S.PNG"}, false,
       "the picture ./S.PNG would replace its own input S.PNG"},
      {"spectrum's default name", {"spectrum", "W.png"}, false, "the picture W.png would replace its own input W.png"},
      {"sweep -o", {"sweep", "D.DAT", "--observations", "60", "--frequencies", "50", "-o", "D.DAT"}, false,
       "-o D.DAT would replace its own input D.DAT"},
      {"sweep --phase", {"sweep", "D.DAT", "--observations", "60", "--frequencies", "50", "-o", "S", "--phase", "./D.DAT"},
       false, "--phase ./D.DAT would replace its own input D.DAT"},
      {"batch --out a series", {"batch", "D.DAT", "--out", "D.DAT"}, false,
       "-o D.DAT would replace its own input D.DAT (a series)"},
      {"batch --out standard input", {"batch", "-", "--out", "D.DAT"}, true,
       "-o D.DAT would replace its own input, the file on standard input"},
      {"batch --out the list", {"batch", "--list", "L.TXT", "--out", "L.TXT"}, false,
       "-o L.TXT would replace its own input L.TXT (the --list file)"},
      {"batch --out a listed series", {"batch", "--list", "L.TXT", "-o", "D.DAT"}, false,
       "-o D.DAT would replace its own input D.DAT (a series)"},
      {"batch --out the id table", {"batch", "T.CSV", "--id-column", "id", "--out", "T.CSV"}, false,
       "-o T.CSV would replace its own input T.CSV (the --id-column table)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const RunResult outcome =
        c.standardInput ? run(c.arguments, e2e::Stdin::fromFile(c.arguments.back())) : run(c.arguments);
    EXPECT_TRUE(exitedWith(outcome, 2)) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << "said: " << outcome.err;
    EXPECT_EQ(scratch_.readFile("D.DAT"), DATA);
  }
  EXPECT_EQ(scratch_.readFile("L.TXT"), "D.DAT\n");
  EXPECT_EQ(scratch_.readFile("T.CSV").substr(0, 14), "id,time,value\n");
  EXPECT_EQ(scratch_.readFile("S.PNG"), "0.1 1\n0.2 2\n");
  EXPECT_EQ(scratch_.readFile("W.png"), "0.1 1\n0.2 2\n");
  EXPECT_EQ(scratch_.readFile("D.SVG"), DATA);
}

// A different file read from standard input leaves every output free.
TEST_F(DftkitOptionsTest, StandardInputFromAnotherFileIsNoInputOfTheOutput) {
  scratch_.writeFile("E.DAT", DATA);
  const RunResult outcome = run({"amplitude", "-", "-o", "A.TXT"}, e2e::Stdin::fromFile("E.DAT"));
  EXPECT_TRUE(exitedWith(outcome, 0)) << outcome.err;
  EXPECT_TRUE(scratch_.exists("A.TXT"));
}

TEST_F(DftkitOptionsTest, PrewhitenPictureByDashOAndByItsFirstName) {
  for (const char* option : {"-o", "--output", "--plot"}) {
    const RunResult outcome = run({"prewhiten", "D.DAT", "--count", "1", option, "P.SVG"});
    EXPECT_TRUE(exitedWith(outcome, 0)) << option << outcome.err;
    EXPECT_EQ(scratch_.readFile("P.SVG").rfind("<?xml", 0), 0u) << option;
  }
}

// The table's format: --format, or the name's extension in any case; never
// one for the other. Before, s.json held JSON Lines and S.JSONL held CSV.
TEST_F(DftkitOptionsTest, BatchFormatFromTheOptionOrTheExtension) {
  struct Case {
    std::vector<std::string> arguments;
    const char* table;
    const char* begins;  ///< the table's first bytes
    const char* rows;    ///< how the rows begin, after the record of the options
  };
  // Each table opens with the record of its options, in its own format,
  // and the rows follow it.
  const char* const document = "{\"dftkit batch options\":{";
  const char* const lines = "{\"dftkit batch options\":{";
  const char* const csv = "# dftkit batch options: {";
  const Case cases[] = {
      {{"--out", "s.json"}, "s.json", document, "\"rows\": [\n{\"id\": \"D.DAT\""},
      {{"--out", "S.JSON"}, "S.JSON", document, "\"rows\": [\n{\"id\": \"D.DAT\""},
      {{"--out", "S.JSONL"}, "S.JSONL", lines, "\n{\"id\": \"D.DAT\""},
      {{"-o", "s.ndjson"}, "s.ndjson", lines, "\n{\"id\": \"D.DAT\""},
      {{"--output", "T.CSV"}, "T.CSV", csv, "\nid,row,n,"},
      {{"-o", "t.txt", "--format", "json"}, "t.txt", document, "\"rows\": [\n{\"id\": \"D.DAT\""},
      {{"-o", "u.txt"}, "u.txt", csv, "\nid,row,n,"},
      {{"-o", "v.json", "--format", "json"}, "v.json", document, "\"rows\": [\n{\"id\": \"D.DAT\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"batch", "D.DAT", "E.DAT", "--count", "2"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    scratch_.writeFile("E.DAT", DATA);
    const RunResult outcome = run(arguments);
    ASSERT_TRUE(exitedWith(outcome, 0)) << joined(arguments) << outcome.err;
    const std::string table = scratch_.readFile(c.table);
    EXPECT_EQ(table.rfind(c.begins, 0), 0u) << joined(arguments) << table.substr(0, 80);
    EXPECT_NE(table.find(c.rows), std::string::npos) << joined(arguments) << table.substr(0, 400);
  }
  // The document is one JSON value a JSON reader takes whole: the record of
  // the options and the rows, 2 series of two terms and a summary each.
  const RunResult read = e2e::runPiped(e2e::Command{
      "python3", {"-c", "import json; print(len(json.load(open('s.json'))['rows']))"}, scratch_.path(), {"LC_ALL=C"}});
  ASSERT_TRUE(exitedWith(read, 0)) << read.err;
  EXPECT_EQ(read.out, "6\n");

  struct Refusal {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Refusal refusals[] = {
      {{"--out", "s.json", "--format", "jsonl"}, "--format jsonl but the name s.json stands for another format"},
      {{"--out", "S.CSV", "--format", "json"}, "--format json but the name S.CSV stands for another format"},
      {{"--format", "xml"}, "--format: needs csv, jsonl or json, not 'xml'"},
      {{"--out", "r.json", "--resume"}, "--resume cannot continue one JSON document"},
  };
  for (const Refusal& r : refusals) {
    std::vector<std::string> arguments = {"batch", "D.DAT"};
    arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
    const RunResult outcome = run(arguments);
    EXPECT_TRUE(exitedWith(outcome, 2)) << joined(arguments) << outcome.err;
    EXPECT_NE(outcome.err.find(r.message), std::string::npos) << joined(arguments) << outcome.err;
  }
}

// amplitude's table in each format, by --format or by -o's extension.
// Before, -o A.CSV and -o A.JSON wrote the text table under those names.
TEST_F(DftkitOptionsTest, AmplitudeFormatFromTheOptionOrTheExtension) {
  struct Case {
    std::vector<std::string> arguments;
    const char* table;  ///< empty: standard output
    const char* begins;
  };
  const Case cases[] = {
      {{"--format", "csv"}, "", "frequency,amplitude\n0,"},
      {{"--format", "csv", "--window"}, "", "frequency,amplitude,window\n0,"},
      {{"--format", "json"}, "", "{\"input\":\"D.DAT\",\"observations\":60,"},
      {{"--format", "text"}, "", "# D.DAT: 60 observations"},
      {{}, "", "# D.DAT: 60 observations"},
      {{"-o", "A.CSV"}, "A.CSV", "frequency,amplitude\n0,"},
      {{"-o", "a.json"}, "a.json", "{\"input\":\"D.DAT\""},
      {{"-o", "a.txt"}, "a.txt", "# D.DAT: 60 observations"},
      {{"-o", "b.txt", "--format", "csv"}, "b.txt", "frequency,amplitude\n0,"},
      {{"-o", "c.csv", "--format", "csv"}, "c.csv", "frequency,amplitude\n0,"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"amplitude", "D.DAT"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult outcome = run(arguments);
    ASSERT_TRUE(exitedWith(outcome, 0)) << joined(arguments) << outcome.err;
    const std::string table = *c.table ? scratch_.readFile(c.table) : outcome.out;
    EXPECT_EQ(table.rfind(c.begins, 0), 0u) << joined(arguments) << table.substr(0, 80);
  }
  // The CSV and the text table hold the same numbers.
  const RunResult csv = run({"amplitude", "D.DAT", "--format", "csv"});
  const RunResult text = run({"amplitude", "D.DAT"});
  std::size_t lines = 0;
  for (char c : csv.out) lines += c == '\n';
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = text.out.find('\n', at)) != std::string::npos; ++at) {
    rows += at + 1 < text.out.size() && text.out[at + 1] != '#';
  }
  EXPECT_EQ(lines, rows + 1);  // the header line

  for (const auto& [first, second] : {std::pair{"a.csv", "json"}, std::pair{"A.JSON", "text"}}) {
    const RunResult refused = run({"amplitude", "D.DAT", "-o", first, "--format", second});
    EXPECT_TRUE(exitedWith(refused, 2)) << first << refused.err;
    EXPECT_NE(refused.err.find(std::string("--format and the name ") + first + " stand for different formats"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(scratch_.exists(first));
  }
}

// peaks' table in each format holds the same peaks; before, peaks had no
// --format at all.
TEST_F(DftkitOptionsTest, PeaksInEveryFormat) {
  const std::string spectrum = std::string(DFT_FIXTURES) + "/estel/ESPECTRE.DAT";
  const RunResult text = run({"peaks", spectrum, "--top", "4"});
  const RunResult csv = run({"peaks", spectrum, "--top", "4", "--format", "csv"});
  ASSERT_TRUE(exitedWith(text, 0)) << text.err;
  ASSERT_TRUE(exitedWith(csv, 0)) << csv.err;
  std::istringstream textLines(text.out), csvLines(csv.out);
  std::string textLine, csvLine;
  std::getline(textLines, textLine);
  std::getline(textLines, textLine);
  std::getline(csvLines, csvLine);
  EXPECT_EQ(csvLine, "rank,frequency,period,power,window,best_period,period_error,alias_of,window_frequency");
  int rows = 0;
  while (std::getline(textLines, textLine) && std::getline(csvLines, csvLine)) {
    std::istringstream fields(textLine);
    int rank = 0;
    double frequency = 0, period = 0, power = 0;
    fields >> rank >> frequency >> period >> power;
    double csvFrequency = 0, csvPeriod = 0, csvPower = 0;
    int csvRank = 0;
    ASSERT_EQ(std::sscanf(csvLine.c_str(), "%d,%lf,%lf,%lf", &csvRank, &csvFrequency, &csvPeriod, &csvPower), 4)
        << csvLine;
    EXPECT_EQ(csvRank, rank);
    EXPECT_NEAR(csvFrequency, frequency, 1e-6 * frequency) << csvLine;
    EXPECT_NEAR(csvPeriod, period, 1e-6 * period) << csvLine;
    EXPECT_NEAR(csvPower, power, 1e-6 * power) << csvLine;
    ++rows;
  }
  EXPECT_EQ(rows, 4);
  // The JSON document holds the CSV's values, read by a JSON reader.
  const std::string script =
      "import csv, json, subprocess, sys\n"
      "run = lambda f: subprocess.run(sys.argv[1:] + ['--format', f], capture_output=True, text=True, check=True).stdout\n"
      "peaks = json.loads(run('json'))['peaks']\n"
      "rows = list(csv.DictReader(run('csv').splitlines()))\n"
      "same = all(str(p[k]) == r[k] or (p[k] is None and r[k] == '') or float(p[k]) == float(r[k])\n"
      "           for p, r in zip(peaks, rows) for k in r)\n"
      "print(len(peaks), same)\n";
  const RunResult compared = e2e::runPiped(e2e::Command{
      "python3", {"-c", script, DFTKIT_PROGRAM, "peaks", spectrum, "--top", "4"}, scratch_.path(), {"LC_ALL=C"}});
  ASSERT_TRUE(exitedWith(compared, 0)) << compared.err;
  EXPECT_EQ(compared.out, "4 True\n");
}

// A list's relative paths are taken from its own directory, whatever the
// working directory; before, from the working directory, so that a run
// from elsewhere (cron) failed every row.
TEST_F(DftkitOptionsTest, ListPathsFromTheListsDirectory) {
  std::filesystem::create_directory(scratch_.pathOf("night"));
  scratch_.writeFile("night/D.DAT", DATA);
  scratch_.writeFile("night/L.TXT", "# tonight\nD.DAT\nNONE.DAT\n" + scratch_.pathOf("D.DAT") + "\n");
  const RunResult outcome = run({"batch", "--list", "night/L.TXT", "--count", "1"});
  EXPECT_TRUE(exitedWith(outcome, 1)) << outcome.err;
  EXPECT_NE(outcome.out.find("\nD.DAT,summary,60,"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("\nNONE.DAT,summary,,,failed,\"cannot open night/NONE.DAT: No such file or directory "
                            "(looked for in " + scratch_.pathOf("night") + ", the list's directory)\""),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("\n" + scratch_.pathOf("D.DAT") + ",summary,60,"), std::string::npos) << outcome.out;
}

// One name for each column wherever it appears: prewhiten's CSV header and
// JSON terms hold only names batch's table gives the same columns. Before,
// the label was "name" in one and "row" in the other, and the zero point's
// error "sigma_zero_point" in one and "zero_point_error" in the other.
TEST_F(DftkitOptionsTest, OneSetOfColumnNames) {
  const RunResult csv = run({"prewhiten", "D.DAT", "--count", "1", "--format", "csv"});
  const RunResult json = run({"prewhiten", "D.DAT", "--count", "1", "--format", "json"});
  const RunResult batch = run({"batch", "D.DAT", "--count", "1"});
  ASSERT_TRUE(exitedWith(csv, 0)) << csv.err;
  ASSERT_TRUE(exitedWith(json, 0)) << json.err;
  ASSERT_TRUE(exitedWith(batch, 0)) << batch.err;
  const auto names = [](const std::string& line) {
    std::vector<std::string> fields;
    for (std::size_t start = 0; start <= line.size();) {
      const std::size_t end = std::min(line.find(',', start), line.size());
      fields.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    return fields;
  };
  // Batch's header follows the record of its options.
  const std::size_t header = batch.out.find('\n') + 1;
  const std::vector<std::string> batchNames = names(batch.out.substr(header, batch.out.find('\n', header) - header));
  const auto inBatch = [&](const std::string& name) {
    return std::find(batchNames.begin(), batchNames.end(), name) != batchNames.end();
  };
  for (const std::string& name : names(csv.out.substr(0, csv.out.find('\n')))) {
    EXPECT_TRUE(inBatch(name)) << "prewhiten's CSV column " << name << " is not batch's";
  }
  EXPECT_EQ(csv.out.rfind("row,", 0), 0u) << csv.out;
  // The keys of the first term of the JSON document.
  const std::size_t terms = json.out.find("\"terms\": [");
  ASSERT_NE(terms, std::string::npos) << json.out;
  const std::string term = json.out.substr(terms, json.out.find('}', terms) - terms);
  std::size_t keys = 0;
  for (std::size_t at = term.find("\n      \""); at != std::string::npos; at = term.find("\n      \"", at + 1)) {
    const std::size_t start = at + 8;
    const std::string key = term.substr(start, term.find('"', start) - start);
    EXPECT_TRUE(inBatch(key)) << "prewhiten's JSON key " << key << " is not batch's";
    ++keys;
  }
  EXPECT_GT(keys, 20u) << term;
}

TEST_F(DftkitOptionsTest, EverySubcommandIsNamedInTheUsageError) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"nosuch"}, std::vector<std::string>{}}) {
    const RunResult outcome = run(arguments);
    EXPECT_TRUE(exitedWith(outcome, 2)) << outcome.err;
    EXPECT_NE(outcome.err.find("spectrum, phase, peaks, prewhiten, amplitude, report, sweep or batch\n"), std::string::npos)
        << outcome.err;
  }
}

// The completion offers the subcommands, a subcommand's options as its help
// names them, and the batch's formats; `complete -p` shows it bound.
TEST_F(DftkitOptionsTest, BashCompletionOffersSubcommandsAndOptions) {
  struct Case {
    const char* words;  ///< COMP_WORDS after the program
    const char* offered;
  };
  const Case cases[] = {
      {"''", "spectrum phase peaks prewhiten amplitude report sweep batch --help --version"},
      {"pre", "prewhiten"},
      {"prewhiten --fm", "--fmax --fmin"},
      {"prewhiten --re", "--residuals --resolution"},
      {"batch --fo", "--format"},
      {"batch --format j", "json jsonl"},
      {"prewhiten --format c", "csv"},
      {"amplitude --acc", "--accuracy"},
      {"batch --ou", "--out --output"},
      // Every option of the help and no word of its prose ("exp(-W", "(-z)").
      {"spectrum -", "--dpi --font-size --help --output --plot-fmax --plot-fmin --size --title --top --unit -h -o"},
      {"prewhiten -", "--allow-unresolved --box --columns --count --dpi --epoch --error --fap --fmax --fmin --fold --font-size "
                      "--format --help --magnitudes --mc --model --no-weights --normalize --observations --output "
                      "--oversample --plot --plot-fmax --plot-fmin --residuals --resolution --seed --set --set-gap --size "
                      "--snr --time --title --unit --value -h -o"},
      {"prewhiten --p", "--plot --plot-fmax --plot-fmin"},
      {"rep", "report"},
      {"report --ma", "--magnitudes"},
  };
  for (const Case& c : cases) {
    const std::string script = std::string("source '") + DFTKIT_COMPLETION + "'; complete -p dftkit; COMP_WORDS=('" +
                               DFTKIT_PROGRAM + "' " + c.words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " +
                               "_dftkit; " +
                               "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd ' '";
    const RunResult outcome = e2e::runPiped(e2e::Command{"bash", {"-c", script}, scratch_.path(), {"LC_ALL=C"}});
    ASSERT_TRUE(exitedWith(outcome, 0)) << c.words << outcome.err;
    std::string offered = c.offered;
    // sort's order, to compare as a set.
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= offered.size();) {
      const std::size_t end = std::min(offered.find(' ', start), offered.size());
      words.push_back(offered.substr(start, end - start));
      start = end + 1;
    }
    std::sort(words.begin(), words.end());
    std::string sorted;
    for (const std::string& word : words) sorted += (sorted.empty() ? "" : " ") + word;
    EXPECT_EQ(outcome.out, "complete -o filenames -F _dftkit dftkit\n" + sorted + "\n") << c.words;
  }
}

}  // namespace
