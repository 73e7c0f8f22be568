// dftkit reading what astronomers keep: a CSV with a header and comments,
// standard input, and files that are none to read, each refused with a
// message that names it and status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../unit/fits_light_curve.h"
#include "dftkit_run.h"
#include "harness.h"

#include <nlohmann/json.hpp>

namespace {

using e2e::exitedWith;
using e2e::RunResult;

using e2e::dftkit;

// 300 observations over 30 nights of a star at BJD 2459000 + t with a term of
// 3.21 c/d, as a CSV with a comment, a header and a column of errors.
std::string lightCurveCsv() {
  std::string text = "# V magnitudes, reduced 2026-12-01\nbjd_tdb,mag,mag_err\n";
  unsigned state = 99;
  const auto uniform = [&] {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xffff) / 65536.0;
  };
  for (int j = 0; j < 300; ++j) {
    const double t = (j / 10) + 0.3 * (j % 10) / 10.0 + 0.01 * uniform();
    const double mag = 11.5 + 0.05 * std::sin(2 * M_PI * 3.21 * t) + 0.004 * (uniform() + uniform() - 1);
    char line[80];
    std::snprintf(line, sizeof line, "%.7f,%.5f,0.003\n", 2459000 + t, mag);
    text += line;
  }
  return text;
}

TEST(DftkitInputTest, CsvWithHeaderFromAFileAndFromStandardInput) {
  e2e::ScratchDir scratch;
  scratch.writeFile("V.CSV", lightCurveCsv());
  const RunResult file = dftkit(scratch, {"prewhiten", "V.CSV", "--count", "1"});
  ASSERT_TRUE(exitedWith(file, 0));
  EXPECT_NE(file.out.find("V.CSV: 300 observations over "), std::string::npos) << file.out;
  EXPECT_NE(file.out.find("phases from t0 = 24590"), std::string::npos) << file.out;
  EXPECT_NE(file.out.find("   3.21"), std::string::npos) << file.out;
  const RunResult piped = dftkit(scratch, {"prewhiten", "-", "--count", "1"}, lightCurveCsv());
  ASSERT_TRUE(exitedWith(piped, 0));
  EXPECT_EQ(piped.out.substr(piped.out.find(':')), file.out.substr(file.out.find(':')));
  EXPECT_EQ(piped.out.rfind("standard input: 300 observations", 0), 0u) << piped.out;
}

// The table as JSON for scripts, and the model beside the residuals.
TEST(DftkitInputTest, JsonTableAndModelFile) {
  e2e::ScratchDir scratch;
  scratch.writeFile("V.CSV", lightCurveCsv());
  const RunResult json =
      dftkit(scratch, {"prewhiten", "V.CSV", "--count", "1", "--format", "json", "--model", "M.DAT", "--residuals", "R.DAT"});
  ASSERT_TRUE(exitedWith(json, 0));
  const nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["input"]["error_column"], "mag_err");
  EXPECT_NEAR(document["epoch"].get<double>(), 2459014.64, 0.01);
  EXPECT_NEAR(document["terms"][0]["frequency"].get<double>(), 3.21, 1e-3);
  const std::string model = scratch.readFile("M.DAT");
  EXPECT_EQ(model.substr(0, model.find('\n')).find(" 2459000."), 0u) << model.substr(0, 80);
  EXPECT_GT(std::count(model.begin(), model.end(), '\n'), 1000);
  EXPECT_EQ(std::count(model.begin(), model.end(), '\r'), 0);  // the CSV's own line ends

  const RunResult same = dftkit(scratch, {"prewhiten", "V.CSV", "--model", "R.DAT", "--residuals", "./R.DAT"});
  EXPECT_TRUE(exitedWith(same, 2));
  EXPECT_EQ(same.err.rfind("dftkit: --residuals and --model name the same file\n", 0), 0u) << same.err;
}

// A light curve of 2-minute cadence with a term of 5.5 c/d, NaN fluxes and
// flagged rows, found from the file and through a pipe.
TEST(DftkitInputTest, FitsLightCurve) {
  e2e::ScratchDir scratch;
  std::vector<dft::testing::LightCurveRow> rows;
  for (int j = 0; j < 2880; ++j) {
    const double time = 2000.0 + j / 720.0;
    const float flux = static_cast<float>(1000 + 5 * std::sin(2 * M_PI * 5.5 * time) + 0.3 * std::sin(j * j * 0.7));
    rows.push_back({time, j % 100 == 7 ? NAN : flux, 0.3f, j % 150 == 3 ? 8 : 0});
  }
  dft::testing::writeLightCurve(scratch.pathOf("LC.FITS"), rows);
  const RunResult file = dftkit(scratch, {"prewhiten", "LC.FITS", "--count", "1", "--fmax", "20"});
  ASSERT_TRUE(exitedWith(file, 0));
  EXPECT_NE(file.out.find("LC.FITS: 2831 observations over "), std::string::npos) << file.out;
  EXPECT_NE(file.out.find(" 5.500"), std::string::npos) << file.out;
  const RunResult piped = dftkit(scratch, {"prewhiten", "-", "--count", "1", "--fmax", "20"},
                                 e2e::Stdin::fromFile(scratch.pathOf("LC.FITS")));
  ASSERT_TRUE(exitedWith(piped, 0));
  EXPECT_EQ(piped.out.substr(piped.out.find(':')), file.out.substr(file.out.find(':')));
}

// The dialogue's spectrum through a pipe: its table, and a picture only with a name.
TEST(DftkitInputTest, SpectrumFromStandardInput) {
  e2e::ScratchDir scratch;
  std::string spectrum;
  for (int i = 1; i <= 50; ++i) {
    char record[80];
    const double frequency = 0.01 * i;
    std::snprintf(record, sizeof record, "%16.6f%16.6f%16.6E%16.6f\r\n", frequency, 1 / frequency,
                  0.001 + (i == 20 ? 0.5 : 0.0), 0.1);
    spectrum += record;
  }
  const RunResult peaks = dftkit(scratch, {"peaks", "-", "--top", "1"}, spectrum);
  ASSERT_TRUE(exitedWith(peaks, 0));
  EXPECT_EQ(peaks.out.rfind("standard input: 50 records", 0), 0u) << peaks.out;
  const RunResult unnamed = dftkit(scratch, {"spectrum", "-"}, spectrum);
  EXPECT_TRUE(exitedWith(unnamed, 2));
  EXPECT_EQ(unnamed.err.rfind("dftkit: a picture of standard input needs a name: give -o OUT\n", 0), 0u) << unnamed.err;
  EXPECT_TRUE(exitedWith(dftkit(scratch, {"spectrum", "-", "-o", "s.svg"}, spectrum), 0));
  EXPECT_TRUE(scratch.exists("s.svg"));
}

// A spectrum or phase file kept as a table by other tools, with comments and
// a header, is read as the dialogue's own; a table of times without a period
// is told how to fold it.
TEST(DftkitInputTest, SpectrumAndPhaseTablesWithCommentsAndHeader) {
  e2e::ScratchDir scratch;
  std::string dialogue, table = "# my own spectrum\nfrequency,period,power,window\n";
  for (int i = 1; i <= 50; ++i) {
    const double frequency = 0.01 * i, power = 0.001 + (i == 20 ? 0.5 : 0.0);
    char record[80];
    std::snprintf(record, sizeof record, "%16.6f%16.6f%16.6E%16.6f\r\n", frequency, 1 / frequency, power, 0.1);
    dialogue += record;
    std::snprintf(record, sizeof record, "%.2f,%.6f,%.6E,0.1\n%s", frequency, 1 / frequency, power,
                  i == 25 ? "# half way\n" : "");
    table += record;
  }
  scratch.writeFile("S.DAT", dialogue);
  scratch.writeFile("S.CSV", table + "# the end, without a line end");
  const RunResult own = dftkit(scratch, {"peaks", "S.DAT"});
  const RunResult kept = dftkit(scratch, {"peaks", "S.CSV"});
  ASSERT_TRUE(exitedWith(kept, 0)) << kept.err;
  EXPECT_EQ(kept.err, "");
  EXPECT_EQ(kept.out.substr(kept.out.find(':')), own.out.substr(own.out.find(':')));
  EXPECT_TRUE(exitedWith(dftkit(scratch, {"spectrum", "S.CSV", "-o", "s.svg"}, e2e::Stdin::devNull()), 0));
  EXPECT_TRUE(scratch.exists("s.svg"));

  scratch.writeFile("P.TXT", "# phases of my star\nphase mag\n0.0 11.5\n0.25 11.4\n0.5 11.6\n0.75 11.5\n");
  EXPECT_TRUE(exitedWith(dftkit(scratch, {"phase", "P.TXT", "-o", "p.svg"}), 0));
  EXPECT_TRUE(scratch.exists("p.svg"));
  scratch.writeFile("V.CSV", lightCurveCsv());
  const RunResult unfolded = dftkit(scratch, {"phase", "V.CSV", "-o", "v.svg"});
  EXPECT_TRUE(exitedWith(unfolded, 1));
  EXPECT_NE(unfolded.err.find("V.CSV: its first column runs from 2459000"), std::string::npos) << unfolded.err;
  EXPECT_NE(unfolded.err.find("give --period P to fold its times"), std::string::npos) << unfolded.err;
  EXPECT_FALSE(scratch.exists("v.svg"));
  // Its columns are chosen as prewhiten's are, and --epoch is the time of phase 0.
  EXPECT_TRUE(exitedWith(dftkit(scratch, {"phase", "V.CSV", "--period", "0.3115", "--value", "mag", "--epoch",
                                          "2459000.5", "-o", "v.svg"}),
                         0));
  EXPECT_TRUE(scratch.exists("v.svg"));
  const RunResult missing = dftkit(scratch, {"phase", "V.CSV", "--period", "0.3115", "--value", "flux", "-o", "w.svg"});
  EXPECT_TRUE(exitedWith(missing, 1));
  EXPECT_EQ(missing.err, "dftkit: V.CSV has no column 'flux'; its columns are bjd_tdb, mag, mag_err\n");
}

// On a terminal the progress line shows (at once with DFTKIT_PROGRESS_AFTER=0)
// and is erased before the table, which comes out as through a pipe; on a
// pipe it never shows.
TEST(DftkitInputTest, ProgressLineOnATerminalOnly) {
  e2e::ScratchDir scratch;
  scratch.writeFile("V.CSV", lightCurveCsv());
  const std::vector<std::string> arguments{"prewhiten", "V.CSV", "--count", "2"};
  e2e::Command command{DFTKIT_PROGRAM, arguments, scratch.path(), {"LC_ALL=C", "DFTKIT_PROGRESS_AFTER=0"}};
  const RunResult piped = e2e::runPiped(command);
  ASSERT_TRUE(exitedWith(piped, 0));
  EXPECT_EQ(piped.err, "");
  const RunResult terminal = e2e::runInPty(command, {}, e2e::Terminal{false, true, true});
  ASSERT_TRUE(exitedWith(terminal, 0));
  const std::string shown = "\r\nprewhiten: term 1 of 2\r\x1b[Kprewhiten: term 2 of 2 - ";
  const std::size_t start = terminal.out.find(shown);
  ASSERT_NE(start, std::string::npos) << e2e::visible(terminal.out.substr(0, 200));
  const std::string erased = " left\r\x1b[K\x1b[A\x1b[1G";
  const std::size_t end = terminal.out.find(erased, start);
  ASSERT_NE(end, std::string::npos) << e2e::visible(terminal.out.substr(0, 200));
  EXPECT_EQ(terminal.out.substr(0, start) + terminal.out.substr(end + erased.size()), piped.out);
}

// The Monte-Carlo refits after the loop show their own count and time left,
// where the line would stand still on the loop's last term.
TEST(DftkitInputTest, ProgressLineThroughTheMonteCarloRefits) {
  e2e::ScratchDir scratch;
  scratch.writeFile("V.CSV", lightCurveCsv());
  e2e::Command command{DFTKIT_PROGRAM, {"prewhiten", "V.CSV", "--count", "1", "--mc", "40"}, scratch.path(),
                       {"LC_ALL=C", "DFTKIT_PROGRESS_AFTER=0"}};
  const RunResult piped = e2e::runPiped(command);
  ASSERT_TRUE(exitedWith(piped, 0));
  EXPECT_EQ(piped.err, "");
  const RunResult terminal = e2e::runInPty(command, {}, e2e::Terminal{false, true, true});
  ASSERT_TRUE(exitedWith(terminal, 0));
  const std::size_t refits = terminal.out.find("\r\x1b[Kprewhiten: Monte-Carlo refit ");
  ASSERT_NE(refits, std::string::npos) << e2e::visible(terminal.out.substr(0, 300));
  EXPECT_NE(terminal.out.find("refit 40 of 40 - 0:00 left", refits), std::string::npos)
      << e2e::visible(terminal.out.substr(0, 300));
  const std::string erased = " left\r\x1b[K\x1b[A\x1b[1G";
  const std::size_t end = terminal.out.find(erased, refits);
  ASSERT_NE(end, std::string::npos) << e2e::visible(terminal.out.substr(0, 300));
  EXPECT_EQ(terminal.out.substr(end + erased.size()), piped.out);
}

// A directory used to end the run with an uncaught exception and SIGABRT.
TEST(DftkitInputTest, WhatIsNoneToReadIsNamedWithStatus1) {
  e2e::ScratchDir scratch;
  scratch.writeFile("V.CSV", lightCurveCsv());
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"prewhiten", "."}, "dftkit: cannot read .: it is a directory\n"},
      {{"prewhiten", "/dev/zero"}, "dftkit: cannot read /dev/zero: it is a device, not a file\n"},
      {{"prewhiten", "/proc/self/mem"}, "dftkit: cannot read /proc/self/mem: Input/output error\n"},
      {{"peaks", "."}, "dftkit: cannot read .: it is a directory\n"},
      {{"prewhiten", "V.CSV", "--value", "flux"},
       "dftkit: V.CSV has no column 'flux'; its columns are bjd_tdb, mag, mag_err\n"},
  };
  for (const Case& c : cases) {
    const RunResult outcome = dftkit(scratch, c.arguments);
    EXPECT_TRUE(exitedWith(outcome, 1)) << c.arguments[1];
    EXPECT_EQ(outcome.err, c.message);
    EXPECT_EQ(outcome.out, "");
  }
  const RunResult both = dftkit(scratch, {"prewhiten", "V.CSV", "--error", "3", "--no-weights"});
  EXPECT_TRUE(exitedWith(both, 2));
  EXPECT_NE(both.err.find("--no-weights"), std::string::npos) << both.err;
}

}  // namespace
