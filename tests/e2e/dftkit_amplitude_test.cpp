// dftkit amplitude run as a program: the table on standard output and in a
// file, its agreement with itself across accuracies and ranges, weights from
// a table's errors, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::exitedWith;
using e2e::RunResult;

// `count` observations of a sinusoid of semi-amplitude 0.5 and period 7.3 d
// over 100 days, on uneven steps, with a little noise; a third column of
// errors when asked (a text table with a header).
std::string sinusoidData(int count, bool withErrors) {
  std::string text = withErrors ? "time,value,error\n" : "";
  unsigned state = 777;
  const auto uniform = [&] {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xffff) / 65536.0;
  };
  for (int j = 0; j < count; ++j) {
    const double time = 100.0 * j / count + 0.5 * 100.0 / count * uniform();
    const double value = 12 + 0.5 * std::sin(2 * M_PI * time / 7.3) + 0.05 * (uniform() - 0.5);
    char line[80];
    if (withErrors) {
      std::snprintf(line, sizeof line, "%.6f,%.6f,%.4f\n", time, value, 0.04 + 0.02 * uniform());
    } else {
      std::snprintf(line, sizeof line, "%.6f %.6f\r\n", time, value);
    }
    text += line;
  }
  return text;
}

struct Row {
  double frequency, amplitude, window;
};

// The table's rows; its '#' heading lines go to `heading`.
std::vector<Row> rowsOf(const std::string& table, std::string* heading = nullptr) {
  std::istringstream lines(table);
  std::vector<Row> rows;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("#")) {
      if (heading) *heading += line + "\n";
      continue;
    }
    Row row{0, 0, -1};
    std::istringstream fields(line);
    fields >> row.frequency >> row.amplitude;
    if (!(fields >> row.window)) row.window = -1;
    rows.push_back(row);
  }
  return rows;
}

// The shortest text that reads back to `value`, as the table writes it.
std::string shortestText(double value) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

double largestAmplitude(const std::vector<Row>& rows) {
  double largest = 0;
  for (const Row& row : rows) largest = std::max(largest, row.amplitude);
  return largest;
}

class DftkitAmplitudeTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "amplitude");
    return e2e::runPiped(e2e::Command{DFTKIT_PROGRAM, std::move(arguments), scratch_.path(), {"LC_ALL=C"}});
  }

  e2e::ScratchDir scratch_;
};

TEST_F(DftkitAmplitudeTest, TableOnStandardOutputAndInAFile) {
  scratch_.writeFile("S.DAT", sinusoidData(200, false));
  const RunResult printed = run({"S.DAT", "--window"});
  ASSERT_TRUE(exitedWith(printed, 0)) << printed.err;
  EXPECT_EQ(printed.err, "");
  std::string heading;
  const std::vector<Row> rows = rowsOf(printed.out, &heading);
  // 0 to N / (2 T) = 1 c/d in steps of 1 / (10 T): 1001 frequencies, T just under 100 d.
  ASSERT_GE(rows.size(), 1000u);
  EXPECT_NE(heading.find("S.DAT: 200 observations"), std::string::npos) << heading;
  EXPECT_NE(heading.find("every weight equal"), std::string::npos) << heading;
  EXPECT_NE(heading.find("by the direct sum"), std::string::npos) << heading;
  EXPECT_NE(heading.find("# frequency amplitude window\n"), std::string::npos) << heading;
  EXPECT_EQ(rows.front().frequency, 0);
  EXPECT_NEAR(rows.front().window, 1, 1e-10);
  const auto peak = std::max_element(rows.begin(), rows.end(),
                                     [](const Row& a, const Row& b) { return a.amplitude < b.amplitude; });
  EXPECT_NEAR(peak->frequency, 1 / 7.3, 0.002);
  EXPECT_NEAR(peak->amplitude, 0.5, 0.02);

  // The same bytes to a file, written whole; nothing on standard output.
  const RunResult written = run({"S.DAT", "--window", "-o", "A.TXT"});
  ASSERT_TRUE(exitedWith(written, 0)) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(scratch_.readFile("A.TXT"), printed.out);
}

TEST_F(DftkitAmplitudeTest, NonUniformTransformWithinItsAccuracy) {
  // 6000 observations, 30,001 frequencies: the non-uniform FFT's work.
  scratch_.writeFile("L.DAT", sinusoidData(6000, false));
  const RunResult fine = run({"L.DAT", "--accuracy", "1e-12"});
  const RunResult coarse = run({"L.DAT", "--accuracy", "1e-6"});
  ASSERT_TRUE(exitedWith(fine, 0)) << fine.err;
  ASSERT_TRUE(exitedWith(coarse, 0)) << coarse.err;
  std::string heading;
  const std::vector<Row> reference = rowsOf(fine.out);
  const std::vector<Row> rough = rowsOf(coarse.out, &heading);
  EXPECT_NE(heading.find("by the non-uniform FFT"), std::string::npos) << heading;
  EXPECT_NE(heading.find("within 1e-06 of the largest amplitude"), std::string::npos) << heading;
  ASSERT_EQ(rough.size(), reference.size());
  const double largest = largestAmplitude(reference);
  double worst = 0;
  for (std::size_t k = 0; k < reference.size(); ++k) {
    EXPECT_EQ(rough[k].frequency, reference[k].frequency) << k;
    worst = std::max(worst, std::abs(rough[k].amplitude - reference[k].amplitude));
  }
  EXPECT_LT(worst, 1e-6 * largest);
  EXPECT_GT(worst, 0);  // a coarser kernel, not the same sums

  // A range from fmin > 0, on the same grid, gives the same amplitudes at
  // the same frequencies.
  const auto from = std::find_if(reference.begin(), reference.end(), [](const Row& r) { return r.frequency >= 2; });
  ASSERT_NE(from, reference.end());
  const RunResult part = run({"L.DAT", "--fmin", shortestText(from->frequency), "--fmax", "3"});
  ASSERT_TRUE(exitedWith(part, 0)) << part.err;
  const std::vector<Row> partRows = rowsOf(part.out);
  ASSERT_FALSE(partRows.empty());
  std::size_t compared = 0;
  for (const Row& row : partRows) {
    const auto same = std::find_if(reference.begin(), reference.end(),
                                   [&](const Row& r) { return std::abs(r.frequency - row.frequency) < 1e-9; });
    if (same == reference.end()) continue;
    EXPECT_NEAR(row.amplitude, same->amplitude, 1e-9 * largest) << row.frequency;
    ++compared;
  }
  EXPECT_GT(compared, partRows.size() / 2);
}

TEST_F(DftkitAmplitudeTest, WeightsFromATablesErrors) {
  scratch_.writeFile("W.CSV", sinusoidData(300, true));
  const RunResult outcome = run({"W.CSV"});
  ASSERT_TRUE(exitedWith(outcome, 0)) << outcome.err;
  std::string heading;
  const std::vector<Row> rows = rowsOf(outcome.out, &heading);
  EXPECT_NE(heading.find("weights 1 / error^2"), std::string::npos) << heading;
  EXPECT_NEAR(largestAmplitude(rows), 0.5, 0.05);
  // Without the weights the spectrum differs, though its peak is the same.
  const std::vector<Row> unweighted = rowsOf(run({"W.CSV", "--no-weights"}).out);
  ASSERT_EQ(unweighted.size(), rows.size());
  EXPECT_NE(unweighted[rows.size() / 2].amplitude, rows[rows.size() / 2].amplitude);
}

TEST_F(DftkitAmplitudeTest, AShortSpanHasNoNoiseBoxToRefuse) {
  // Half a day at R = 1: a grid step of 2 c/d, wider than prewhiten's
  // default noise box, which the spectrum alone never uses.
  std::string data;
  for (int j = 0; j < 200; ++j) {
    const double time = 0.5 * j / 199;
    char line[64];
    std::snprintf(line, sizeof line, "%.8f %.8f\n", time, std::sin(2 * M_PI * 20 * time));
    data += line;
  }
  scratch_.writeFile("SHORT.DAT", data);
  const RunResult outcome = run({"SHORT.DAT", "--oversample", "1"});
  ASSERT_TRUE(exitedWith(outcome, 0)) << outcome.err;
  const std::vector<Row> rows = rowsOf(outcome.out);
  ASSERT_EQ(rows.size(), 101u);  // 0 to N / (2 T) = 200 c/d by 2
  const auto peak = std::max_element(rows.begin(), rows.end(),
                                     [](const Row& a, const Row& b) { return a.amplitude < b.amplitude; });
  EXPECT_NEAR(peak->frequency, 20, 2);
}

TEST_F(DftkitAmplitudeTest, Refusals) {
  scratch_.writeFile("S.DAT", sinusoidData(50, false));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"S.DAT", "--accuracy", "0"}, 2, "--accuracy: needs a number from 1e-13 to below 1, not '0'"},
      {{"S.DAT", "--accuracy", "1"}, 2, "--accuracy: needs a number from 1e-13 to below 1, not '1'"},
      {{"S.DAT", "--fmin", "2", "--fmax", "1"}, 2, "--fmax must lie above --fmin"},
      {{"S.DAT", "--fmin", "100"}, 2, "--fmin lies at or above the highest frequency searched"},
      {{"S.DAT", "--oversample", "0.5"}, 2, "--oversample: needs a number of at least 1"},
      {{"S.DAT", "-o", "S.DAT"}, 2, "S.DAT would replace its own input S.DAT"},
      {{"NONE.DAT", "-o", "OUT.TXT"}, 1, "NONE.DAT"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& argument : c.arguments) joined += argument + ' ';
    const RunResult outcome = run(c.arguments);
    EXPECT_TRUE(exitedWith(outcome, c.status)) << joined << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << joined << "said: " << outcome.err;
    EXPECT_EQ(outcome.out, "") << joined;
  }
  EXPECT_FALSE(scratch_.exists("OUT.TXT"));
  EXPECT_EQ(scratch_.readFile("S.DAT"), sinusoidData(50, false));
}

}  // namespace
