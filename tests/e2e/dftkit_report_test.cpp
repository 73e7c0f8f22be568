// dftkit report run as a program: the page written whole from a data file,
// nothing on standard output, an old page kept when a run fails, its own
// input never replaced, and the text of --help.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::exitedWith;
using e2e::RunResult;

// 300 observations on uneven steps over 60 days of two sinusoids, with errors.
std::string twoSinusoids() {
  std::string text = "# time mag err\n";
  unsigned state = 4242;
  // Unsigned arithmetic wraps by definition, so the sequence from 4242 repeats in each run.
  // Sixteen middle bits divided by 65536 give a value from 0 up to, but not including, 1.
  const auto uniform = [&] {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xffff) / 65536.0;
  };
  for (int j = 0; j < 300; ++j) {
    // The steps are 0.2 days and the jitter stays below 0.1, so times always increase: the first
    // lies in [0, 0.1), the second in [0.2, 0.3).
    const double time = 60.0 * j / 300 + 0.1 * uniform();
    const double value = 12 + 0.3 * std::sin(2 * M_PI * 0.8131 * time) +
                         0.1 * std::sin(2 * M_PI * (1.4417 * time + 0.3)) + 0.02 * (uniform() - 0.5);
    char line[80];
    std::snprintf(line, sizeof line, "%.6f %.6f 0.01\n", time, value);
    text += line;
  }
  return text;
}

class DftkitReportTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> arguments) const {
    // Callers pass only what follows the subcommand; it has to come first on the command line.
    arguments.insert(arguments.begin(), "report");
    return e2e::runPiped(e2e::Command{DFTKIT_PROGRAM, std::move(arguments), scratch_.path(), {"LC_ALL=C"}});
  }

  // GoogleTest builds a new fixture for each test, so no files carry over from one test to the
  // next.
  e2e::ScratchDir scratch_;
};

TEST_F(DftkitReportTest, ThePageIsWrittenWholeAndNothingElse) {
  scratch_.writeFile("star.dat", twoSinusoids());
  const RunResult made = run({"star.dat", "--count", "2", "-o", "star.html"});
  ASSERT_TRUE(exitedWith(made, 0)) << made.err;
  EXPECT_EQ(made.out, "");
  EXPECT_EQ(made.err, "");
  const std::string page = scratch_.readFile("star.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 60);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_NE(page.find("<title>star.dat: prewhitening</title>"), std::string::npos);
  EXPECT_NE(page.find("2 frequencies found; stopped after 2 frequencies, as asked"), std::string::npos);
  // The listing is compared whole and in order, so a temporary file left behind would fail here
  // too.
  EXPECT_EQ(scratch_.fileNames(), (std::vector<std::string>{"star.dat", "star.html"}));
}

TEST_F(DftkitReportTest, AFailedRunKeepsTheOldPage) {
  scratch_.writeFile("star.dat", twoSinusoids());
  scratch_.writeFile("bad.dat", "# time mag\n1 2\n2 x\n");
  scratch_.writeFile("old.html", "an old page\n");
  struct Case {
    const char* corner;
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  // Status 1 goes with data that cannot be read, status 2 with a command line that cannot be
  // carried out. Messages are searched for within standard error, so a case may give just the
  // telling part.
  const Case cases[] = {
      {"an input that will not do", {"bad.dat", "-o", "old.html"}, 1, "bad.dat, line 3"},
      {"a search that cannot be",
       {"star.dat", "--fmin", "3", "--fmax", "2", "-o", "old.html"},
       2,
       "dftkit: --fmax must lie above --fmin\nTry 'dftkit report --help'.\n"},
      {"its own input", {"star.dat", "-o", "star.dat"}, 2, "star.dat would replace its own input star.dat"},
      {"no name for the page", {"star.dat"}, 2, "dftkit: the report needs a name: give -o REPORT.html\n"},
  };
  // The cases share one folder. Each must leave the old page and the list of files as they were,
  // so the next case starts from the same state.
  for (const Case& c : cases) {
    const RunResult failed = run(c.arguments);
    EXPECT_TRUE(exitedWith(failed, c.status)) << c.corner;
    EXPECT_NE(failed.err.find(c.message), std::string::npos) << c.corner << ": " << failed.err;
    EXPECT_EQ(scratch_.readFile("old.html"), "an old page\n") << c.corner;
    EXPECT_EQ(scratch_.fileNames(), (std::vector<std::string>{"bad.dat", "old.html", "star.dat"})) << c.corner;
  }
}

TEST_F(DftkitReportTest, HelpNamesThePageAndPrewhitensOptions) {
  const RunResult help = run({"--help"});
  ASSERT_TRUE(exitedWith(help, 0));
  EXPECT_TRUE(help.out.starts_with("Usage: dftkit report DATA... -o REPORT.html [OPTIONS]\n")) << help.out;
  // This pins the help's wording, line layout included: rewrapping that paragraph in the program
  // means changing this string.
  EXPECT_NE(help.out.find("--resolution, --mc, --seed) are prewhiten's"), std::string::npos) << help.out;
}

}  // namespace
