// dftkit sweep against the dialogue itself: the same answers through a pipe
// to dftperiod and as a command line give the same spectrum and phase files,
// the same period and error, the same failure report and exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::exitedWith;
using e2e::RunResult;

// One analysis: a data file and the answers given for it.
struct Answers {
  const char* name;  ///< the corner the case guards
  std::string data;  ///< the data file's bytes
  int observations;
  int frequencies;
  bool fold;
};

// What a run left: its files, its report and status, and the two fields of
// the period and its error ("  11.210", "    .250") as the run showed them.
struct Outcome {
  std::string spectrum, phase, report;
  int status = -1;
  std::vector<std::string> daysFields;
};

std::string fileOrNone(const e2e::ScratchDir& dir, const char* name) {
  return dir.exists(name) ? dir.readFile(name) : "<none>";
}

// Every 8-character field that precedes `unit` in the output.
std::vector<std::string> fieldsBefore(const std::string& output, const std::string& unit) {
  std::vector<std::string> fields;
  for (std::size_t at = output.find(unit); at != std::string::npos; at = output.find(unit, at + 1)) {
    if (at >= 8) fields.push_back(output.substr(at - 8, 8));
  }
  return fields;
}

Outcome throughDialogue(const Answers& answers, const std::string& threads) {
  e2e::ScratchDir dir;
  dir.writeFile("DADES.DAT", answers.data);
  const std::string input = "DADES.DAT\n" + std::to_string(answers.observations) + "\nESPECTRE.DAT\n" +
                            std::to_string(answers.frequencies) + "\n" + (answers.fold ? "S\nFASE.DAT\n" : "N\n") + "N\n";
  e2e::Command command = e2e::programIn(dir.path());
  command.env.push_back("DFTPERIOD_THREADS=" + threads);
  const RunResult run = e2e::runPiped(command, input);
  return {fileOrNone(dir, "ESPECTRE.DAT"), fileOrNone(dir, "FASE.DAT"), run.err, run.exitStatus,
          fieldsBefore(run.out, "  (dias)")};
}

Outcome throughSweep(const Answers& answers, const std::string& threads) {
  e2e::ScratchDir dir;
  // A long directory part: the names are taken in full, not cut to 12.
  const std::string folder = "a-folder-whose-name-is-long";
  std::filesystem::create_directory(dir.pathOf(folder));
  dir.writeFile(folder + "/DADES.DAT", answers.data);
  std::vector<std::string> arguments = {"sweep", folder + "/DADES.DAT", "--observations", std::to_string(answers.observations),
                                        "--frequencies", std::to_string(answers.frequencies), "-o",
                                        folder + "/ESPECTRE.DAT"};
  if (answers.fold) arguments.insert(arguments.end(), {"--phase", folder + "/FASE.DAT"});
  e2e::Command command{DFTKIT_PROGRAM, arguments, dir.path(), {"LC_ALL=C", "DFTPERIOD_THREADS=" + threads}};
  const RunResult run = e2e::runPiped(command);
  // The report names the file as the unit was opened; the dialogue's has no folder.
  std::string report = run.err;
  for (std::size_t at; (at = report.find(folder + "/")) != std::string::npos;) report.erase(at, folder.size() + 1);
  return {fileOrNone(dir, (folder + "/ESPECTRE.DAT").c_str()), fileOrNone(dir, (folder + "/FASE.DAT").c_str()), report,
          run.exitStatus, fieldsBefore(run.out, "  d\n")};
}

// Returns the dialogue's report, for a case that must end in a failure.
std::string expectSameOutcome(const Answers& answers) {
  std::string report;
  for (const std::string threads : {"1", "4"}) {
    SCOPED_TRACE(std::string(answers.name) + ", DFTPERIOD_THREADS=" + threads);
    const Outcome dialogue = throughDialogue(answers, threads);
    const Outcome sweep = throughSweep(answers, threads);
    report = dialogue.report;
    EXPECT_EQ(dialogue.status, sweep.status);
    EXPECT_BYTES_EQ(dialogue.report, sweep.report);
    EXPECT_BYTES_EQ(dialogue.spectrum, sweep.spectrum);
    EXPECT_BYTES_EQ(dialogue.phase, sweep.phase);
    EXPECT_EQ(dialogue.daysFields, sweep.daysFields);
  }
  return report;
}

// A series of `count` observations on random nights with a sinusoid and
// noise, written in one of the layouts the dialogue reads.
std::string randomSeries(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::normal_distribution<double> noise(0, 0.3);
  const double period = 0.3 + 30 * uniform(random);
  const double start = 1000 * uniform(random);
  const char* layouts[] = {"%.6f %.5f\r\n", "%.4f,%.6E\n", "%.8E\t%.3f\r\n"};
  const char* layout = layouts[seed % 3];
  std::string text;
  double time = start;
  for (int j = 0; j < count; ++j) {
    time += 0.05 + 2 * uniform(random);
    const double value = 12 + std::sin(2 * M_PI * time / period) + noise(random);
    char record[80];
    std::snprintf(record, sizeof record, layout, time, value);
    text += record;
  }
  return text;
}

// 99 observations at day 10^6 and one 1/16 day later: the highest trial
// frequency is 800 c/d, and its angles pass 2^31 radians from about 342 c/d.
std::string lostAngles() {
  std::string text;
  for (int j = 0; j < 99; ++j) text += "1000000 " + std::to_string(j % 7) + "\r\n";
  return text + "1000000.0625 3\r\n";
}

TEST(DftkitSweep, TheSampleDataSetGivesTheDialoguesFiles) {
  e2e::ScratchDir examples;
  const std::string estel = [] {
    std::FILE* file = std::fopen((e2e::examplesDir() + "/ESTEL.DAT").c_str(), "rb");
    std::string bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(file);
    return bytes;
  }();
  expectSameOutcome({"sample", estel, 200, 500, true});
  expectSameOutcome({"sample, fewer observations", estel, 150, 3000, false});
}

TEST(DftkitSweep, RandomDataSetsGiveTheDialoguesFiles) {
  std::mt19937 random(20261226);
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const int count = 10 + static_cast<int>(random() % 1500);
    const int used = 5 + static_cast<int>(random() % static_cast<unsigned>(count - 4));
    const int frequencies = 1 + static_cast<int>(random() % 4000);
    const std::string name = "seed " + std::to_string(seed);
    expectSameOutcome({name.c_str(), randomSeries(seed, count), used, frequencies, seed % 2 == 0});
  }
}

TEST(DftkitSweep, RunsThatEndInAFailureEndAsTheDialoguesDo) {
  const std::string four = "1 2\r\n2 3\r\n4 1\r\n7 5\r\n";
  struct Case {
    Answers answers;
    const char* report;  ///< a line of the dialogue's report
  };
  const Case cases[] = {
      {{"more observations than records", four, 5, 100, false}, "- end of file encountered"},
      {{"no observations", four, 0, 100, false}, "- floating-point error: invalid"},
      {{"a malformed number", "1 2\r\n2 3x\r\n4 1\r\n", 3, 100, false}, "- invalid real"},
      {{"times that span nothing", "5 2\r\n5 3\r\n5 1\r\n", 3, 100, false}, "- floating-point error: divide by 0"},
      {{"no trial frequencies", four, 4, 0, false}, "- floating-point error: divide by 0"},
      {{"a negative number of frequencies", four, 4, -3, false}, "F6501: READ(ESPECTRE.DAT)"},
      {{"angles past 2^31 radians", lostAngles(), 100, 100, false}, "- cos: TLOSS error"},
      {{"an empty data file", "", 4, 100, true}, "- end of file encountered"},
  };
  for (const Case& c : cases) {
    const std::string report = expectSameOutcome(c.answers);
    EXPECT_NE(report.find(c.report), std::string::npos) << c.answers.name << ": " << report;
  }
}

TEST(DftkitSweep, RefusesNamesTheDialoguesUnitsWouldChange) {
  e2e::ScratchDir dir;
  dir.writeFile("D.DAT", "1 2\r\n2 3\r\n4 1\r\n7 5\r\n");
  const std::vector<std::vector<std::string>> refused = {
      {"sweep", "D.DAT", "--observations", "4", "--frequencies", "10", "-o", "NUL"},
      {"sweep", "D.DAT", "--observations", "4", "--frequencies", "10", "-o", " S.DAT"},
      {"sweep", "D.DAT", "--observations", "4", "--frequencies", "10", "-o", std::string(82, 'x')},
      {"sweep", "D.DAT", "--frequencies", "10", "-o", "S.DAT"},
      {"sweep", "D.DAT", "--observations", "4", "--frequencies", "ten", "-o", "S.DAT"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    const RunResult run = e2e::runPiped(e2e::Command{DFTKIT_PROGRAM, arguments, dir.path(), {"LC_ALL=C"}});
    EXPECT_TRUE(exitedWith(run, 2)) << arguments.back();
    EXPECT_NE(run.err.find("dftkit sweep --help"), std::string::npos) << run.err;
  }
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"D.DAT"});
}

TEST(DftkitSweep, PrintsThePeriodAsCsvAndJson) {
  e2e::ScratchDir dir;
  dir.writeFile("D.DAT", randomSeries(3, 300));
  const std::vector<std::string> base = {"sweep", "D.DAT", "--observations", "300", "--frequencies", "2000", "-o", "S.DAT"};
  auto run = [&](const std::string& format) {
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), {"--format", format});
    return e2e::runPiped(e2e::Command{DFTKIT_PROGRAM, arguments, dir.path(), {"LC_ALL=C"}});
  };
  const RunResult text = run("text"), csv = run("csv"), json = run("json");
  ASSERT_TRUE(exitedWith(text, 0));
  const std::vector<std::string> fields = fieldsBefore(text.out, "  d\n");
  ASSERT_EQ(fields.size(), 2u);
  auto withZero = [](std::string field) {
    field.erase(0, field.find_first_not_of(' '));
    return field.front() == '.' ? "0" + field : field;
  };
  EXPECT_BYTES_EQ("data,observations,frequencies,spectrum,phase,period,error\nD.DAT,300,2000,S.DAT,," +
                      withZero(fields[0]) + "," + withZero(fields[1]) + "\n",
                  csv.out);
  EXPECT_BYTES_EQ("{\"data\": \"D.DAT\", \"observations\": 300, \"frequencies\": 2000, \"spectrum\": \"S.DAT\", "
                  "\"phase\": null, \"period\": " + withZero(fields[0]) + ", \"error\": " + withZero(fields[1]) + "}\n",
                  json.out);
  // A format it does not write, or the number CLI11 would map a name to, is refused in its words.
  for (const char* refused : {"xml", "2"}) {
    const RunResult wrong = run(refused);
    EXPECT_TRUE(exitedWith(wrong, 2)) << refused;
    EXPECT_EQ(wrong.err.rfind("dftkit: --format: needs text, csv or json, not '" + std::string(refused) + "'\n", 0), 0u)
        << wrong.err;
  }
}

}  // namespace
