// dftkit run as a program: each subcommand on real files, the format of the
// pictures it writes, and its refusals on standard error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dftkit_run.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::exitedWith;
using e2e::RunResult;

using e2e::dftkit;

// A spectrum of 400 frequencies from 0.01 to 0.808 cycles per day with a peak
// at 0.1 (period 10 days) and a weaker one at 0.4, in the dialogue's layout.
std::string constructedSpectrum() {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    // Both peaks fall on grid points: i = 45 gives 0.1 and i = 195 gives 0.4, so the table of
    // peaks can show these frequencies exactly.
    const double frequency = 0.01 + 0.002 * i;
    // The width 0.004 is two grid steps. One step from the first peak the power has dropped from
    // 0.051 to about 0.040, so each bump has a single highest record; the constant 0.001 keeps
    // every power above zero.
    const double power = 0.001 + 0.05 * std::exp(-std::pow((frequency - 0.1) / 0.004, 2)) +
                         0.02 * std::exp(-std::pow((frequency - 0.4) / 0.004, 2));
    const double window = 0.01 + 0.04 * std::exp(-frequency * 40);
    char record[80];
    // Four fields of 16 characters and a CR LF make a record of 66 bytes, which fits the buffer.
    // The second field is the period, 1 / frequency: 100 for the first record.
    std::snprintf(record, sizeof record, "%16.6E%16.6f%16.6E%16.6E\r\n", frequency, 1 / frequency, power, window);
    text += record;
  }
  return text;
}

// 120 observations of a sine over phases -0.9 to 0.9.
std::string constructedPhases() {
  std::string text;
  for (int i = 0; i < 120; ++i) {
    // Dividing by 119, not 120, puts the last point at 0.9 itself.
    const double phase = -0.9 + 1.8 * i / 119.0;
    char record[48];
    std::snprintf(record, sizeof record, "%16.6E%16.6f\r\n", phase, 12.3 + 0.4 * std::sin(2 * M_PI * phase));
    text += record;
  }
  return text;
}

// 200 observations of one sinusoid of period 7.3 days, amplitude 0.5, over
// about 100 days with uneven steps and a little noise, in the dialogue's layout.
std::string oneSinusoidData() {
  std::string text;
  // A fixed start value and unsigned arithmetic, which wraps without error, give the same series
  // on every run, so the tests can hold fixed limits against it.
  unsigned state = 12345;
  const auto uniform = [&] {
    state = state * 1103515245u + 12345u;
    // The lowest 8 bits of such a generator repeat after few steps, so they are dropped. The 16
    // bits above them give a value from 0 up to, but not including, 1.
    return ((state >> 8) & 0xffff) / 65536.0;
  };
  double time = 0;
  for (int j = 0; j < 200; ++j) {
    // Steps run from 0.2 to 0.8 day, 0.5 on average, so 200 of them span about 100 days. No step
    // is short enough for two times to become equal when written with 4 decimals.
    time += 0.2 + 0.6 * uniform();
    // The sum of two uniform values less 1 lies between -1 and 1, so the noise stays within 0.05,
    // a tenth of the amplitude. The order of the two calls does not matter to their sum.
    const double value = 12 + 0.5 * std::sin(2 * M_PI * time / 7.3) + 0.05 * (uniform() + uniform() - 1);
    char record[48];
    std::snprintf(record, sizeof record, "%12.4f%13.4f\r\n", time, value);
    text += record;
  }
  return text;
}

// The period the dialogue reports for a data file of 200 observations.
double dialoguePeriod(const e2e::ScratchDir& scratch, const std::string& data) {
  // The answers in order: the data file, 200 observations, the spectrum file, 500 frequencies, and
  // N to decline a phase file, before the closing N. The dialogue reads them by position, so a
  // missing line would shift all that follow.
  const RunResult dialogue =
      e2e::runPiped(e2e::programIn(scratch.path()), data + "\n200\nSPECTRUM.DAT\n500\nN\nN\n");
  // The label has 21 characters, so found + 22 skips it and the one after it. The 12 characters
  // taken from there hold the number, whose leading blanks std::stod passes over.
  const std::size_t found = dialogue.out.find("EL PERIODE TROBAT ES:");
  EXPECT_NE(found, std::string::npos) << dialogue.out;
  // Without the label, npos + 22 would wrap round to 21 and unrelated text would be parsed. The 0
  // returned instead is no period, and the failure recorded above already fails the test, whatever
  // the caller compares it with.
  return found == std::string::npos ? 0 : std::stod(dialogue.out.substr(found + 22, 12));
}

// The whitespace-separated fields of a line.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> fields;
  // Extraction skips all white space, the CR of a CR LF ending included, so the last field carries
  // no stray '\r'. A blank line gives an empty vector.
  for (std::string field; stream >> field;) fields.push_back(field);
  return fields;
}

// GoogleTest builds a new fixture for each TEST_F, so every test starts in its own scratch
// directory holding just E.DAT and F.DAT. Tests that list the directory count on those two names.
class DftkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.writeFile("E.DAT", constructedSpectrum());
    scratch_.writeFile("F.DAT", constructedPhases());
  }

  // Runs dftkit on the fixture's scratch directory, so the tests can name files relative to it.
  RunResult run(std::vector<std::string> arguments) const { return dftkit(scratch_, std::move(arguments)); }

  e2e::ScratchDir scratch_;
};

// What a picture of one format must look like: the bytes it starts with and the limits of its
// size, both inclusive. The extension also goes into the name after -o, which is how the tests ask
// for the format.
struct PictureFormat {
  const char* extension;
  std::string signature;
  std::uintmax_t smallest, largest;
};

// Tests refer to entries by index, 0 for PNG and 1 for SVG, so the order must stay. The lower size
// limits catch a file that starts correctly but holds almost nothing.
const PictureFormat FORMATS[] = {
    {".png", std::string("\x89PNG\r\n\x1a\n", 8), 8'000, 400'000},
    {".svg", "<?xml", 5'000, 1'000'000},
    {".pdf", "%PDF-", 3'000, 1'000'000},
};

// The ASSERT returns from this helper only: a missing picture fails the test, but the caller
// carries on with its next check.
void expectPicture(const e2e::ScratchDir& scratch, const std::string& name, const PictureFormat& format) {
  ASSERT_TRUE(scratch.exists(name)) << name;
  const std::string bytes = scratch.readFile(name);
  const std::string path = name;
  // A file shorter than the signature gives a shorter substring, which compares unequal instead of
  // throwing.
  EXPECT_EQ(bytes.substr(0, format.signature.size()), format.signature) << path;
  // Any XML document may start with these bytes, so an SVG must also contain its root element.
  if (format.signature == "<?xml") {
    EXPECT_NE(bytes.find("<svg"), std::string::npos) << path;
  }
  EXPECT_GE(bytes.size(), format.smallest) << path;
  EXPECT_LE(bytes.size(), format.largest) << path;
}

TEST_F(DftkitTest, SpectrumPictureInEveryFormat) {
  for (const PictureFormat& format : FORMATS) {
    // Only the extension differs between the runs; no option names the format.
    const std::string name = std::string("spectrum") + format.extension;
    const RunResult outcome = run({"spectrum", "E.DAT", "-o", name});
    EXPECT_TRUE(exitedWith(outcome, 0));
    EXPECT_EQ(outcome.err, "");
    expectPicture(scratch_, name, format);
  }
}

TEST_F(DftkitTest, PhasePictureInEveryFormat) {
  for (const PictureFormat& format : FORMATS) {
    const std::string name = std::string("phase") + format.extension;
    // The period and the inverted axis are given here so that both options are exercised in every
    // format.
    const RunResult outcome = run({"phase", "F.DAT", "--period", "11.21", "--invert-y", "-o", name});
    EXPECT_TRUE(exitedWith(outcome, 0));
    EXPECT_EQ(outcome.err, "");
    expectPicture(scratch_, name, format);
  }
}

// Without -o the input's extension is replaced by .png and its directory kept: run/E.DAT gives
// run/E.png, not E.png in the working directory.
TEST_F(DftkitTest, DefaultPictureNameIsBesideTheInput) {
  fs::create_directory(scratch_.pathOf("run"));
  scratch_.writeFile("run/E.DAT", constructedSpectrum());
  EXPECT_TRUE(exitedWith(run({"spectrum", "run/E.DAT"}), 0));
  expectPicture(scratch_, "run/E.png", FORMATS[0]);
}

TEST_F(DftkitTest, PeakTableListsTheStrongestFirst) {
  const RunResult outcome = run({"peaks", "E.DAT", "--top", "2"});
  EXPECT_TRUE(exitedWith(outcome, 0));
  EXPECT_EQ(outcome.err, "");
  std::istringstream lines(outcome.out);
  std::string heading, titles, first, second, rest;
  std::getline(lines, heading);
  std::getline(lines, titles);
  std::getline(lines, first);
  std::getline(lines, second);
  // The flat background between and beyond the peaks must not count as maxima, hence 2 of 2. In
  // the first row below, the power is 0.001 + 0.05 = 0.051, the window 0.01 + 0.04 * exp(-4) =
  // 0.01073263, and the raw error 10 * 10 * 0.002 = 0.2.
  EXPECT_EQ(heading, "E.DAT: 400 records, frequency step 0.002 c/d; the 2 strongest of 2 local maxima");
  EXPECT_NE(titles.find("frequency (c/d)"), std::string::npos);
  // Period 10 with step 0.002: raw error 0.2, so 10.0 and 0.2 as the dialogue rounds them.
  EXPECT_EQ(first, "   1    1.000000E-01       10.000000    5.100000E-02    1.073263E-02       10.000     .200");
  // The first 20 characters are the rank, 4 wide, and the frequency, 16 wide; the rest of the
  // layout is already checked on the first row.
  EXPECT_EQ(second.substr(0, 20), "   2    4.000000E-01");
  // With --top 2 the table must end here, without a trailing line.
  EXPECT_FALSE(std::getline(lines, rest)) << rest;
}

TEST_F(DftkitTest, Refusals) {
  // Every write to /dev/full fails with "No space left on device". The links give it names with an
  // extension, which a picture needs for its format.
  scratch_.makeSymlink("/dev/full", "full.svg");
  scratch_.makeSymlink("/dev/full", "full.png");
  // The first records of both files are good, so the messages must name the record that is at
  // fault, not just the file.
  scratch_.writeFile("NEG.DAT", "0.01 100 0.1 0.01\r\n0.02 50 -0.2 0.01\r\n");
  scratch_.writeFile("BAD.DAT", "0.01 100 0.1 0.01\r\n0.02 50 0.2 0.01\r\n0.03 33.3 0..2 0.01\r\n");
  // Status 2 stands for a command line that is refused, 1 for a file that cannot be read or
  // written. The message is looked for anywhere in standard error, so it may be a fragment, as
  // where the system's reason is left out.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{}, 2, "dftkit: a subcommand is needed: spectrum, phase, peaks, prewhiten, amplitude, report, sweep or batch\nTry 'dftkit --help'.\n"},
      {{"draw", "E.DAT"}, 2, "dftkit: unknown subcommand 'draw'"},
      {{"spectrum", "E.DAT", "-o", "e.gif"}, 2, "Try 'dftkit spectrum --help'.\n"},
      {{"phase", "F.DAT", "--period"}, 2, "dftkit: --period needs a value\n"},
      {{"peaks", "--top", "many", "E.DAT"}, 2, "dftkit: --top: needs a whole number of at least 1, not 'many'\nTry 'dftkit peaks --help'.\n"},
      {{"spectrum", "NONE.DAT"}, 1, "dftkit: cannot open NONE.DAT: No such file or directory\n"},
      {{"peaks", "BAD.DAT"}, 1, "dftkit: BAD.DAT, record 3: invalid real in \"0.03 33.3 0..2 0.01\"\n"},
      {{"spectrum", "NEG.DAT"}, 1, "dftkit: NEG.DAT, record 2: a negative power (-2.000000E-01) no spectrum holds\n"},
      {{"phase", "F.DAT", "-o", "no/such/dir/p.svg"}, 1, "dftkit: cannot write no/such/dir/p.svg: "},
      {{"spectrum", "E.DAT", "-o", "full.svg"}, 1, "dftkit: cannot write full.svg: No space left on device\n"},
      {{"phase", "F.DAT", "-o", "full.png"}, 1, "dftkit: cannot write full.png: No space left on device\n"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& argument : c.arguments) joined += argument + ' ';
    const RunResult outcome = run(c.arguments);
    EXPECT_TRUE(exitedWith(outcome, c.status)) << joined;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << joined << "said: " << outcome.err;
    // A refused run must leave standard output empty, so that a script reading it never takes part
    // of a table for a result.
    EXPECT_EQ(outcome.out, "") << joined;
  }
}

// A table that cannot reach standard output is a failure, not a success.
TEST_F(DftkitTest, TableThatCannotBeWrittenFails) {
  // A short table can wait in a stream's buffer until it is flushed, so a full device may show
  // itself only at the end of the run. The status must still reflect it.
  const RunResult full = e2e::runPiped(
      e2e::Command{DFTKIT_PROGRAM, {"peaks", "E.DAT"}, scratch_.path(), {"LC_ALL=C"}}, e2e::Stdin::devNull(),
      "/dev/full");
  EXPECT_TRUE(exitedWith(full, 1));
  EXPECT_EQ(full.err, "dftkit: cannot write the table to standard output: No space left on device\n");

  // The shell closes descriptor 1 before exec. The first argument after the -c text becomes $0,
  // here the program's path, and exec makes the status seen that of dftkit, not of the shell.
  const RunResult closed = e2e::runPiped(e2e::Command{
      "/bin/sh", {"-c", "exec \"$0\" peaks E.DAT >&-", DFTKIT_PROGRAM}, scratch_.path(), {"LC_ALL=C"}});
  EXPECT_TRUE(exitedWith(closed, 1));
  EXPECT_EQ(closed.err, "dftkit: standard output is closed: the table has nowhere to go\n");
}

// Past a file size limit every write of a picture or of the residuals fails:
// the run says so with status 1, and the older file of that name is left as it
// was, with nothing else beside it (no half picture, no temporary file).
TEST_F(DftkitTest, OutputPastAFileSizeLimitFailsAndLeavesTheOldFile) {
  scratch_.writeFile("D.DAT", oneSinusoidData());
  // The output file must come last in each case: the loop takes its name from arguments.back().
  const std::vector<std::string> cases[] = {
      {"spectrum", "E.DAT", "-o", "old.png"},
      {"spectrum", "E.DAT", "-o", "old.svg"},
      {"spectrum", "E.DAT", "-o", "old.pdf"},
      {"phase", "F.DAT", "-o", "old.pdf"},
      {"prewhiten", "D.DAT", "--count", "1", "--plot", "old.pdf"},
      {"prewhiten", "D.DAT", "--count", "1", "--residuals", "old.dat"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    const std::string& output = arguments.back();
    scratch_.writeFile(output, "older file");
    e2e::Command command{DFTKIT_PROGRAM, arguments, scratch_.path(), {"LC_ALL=C"}};
    // 2000 bytes lies below the smallest size FORMATS accepts, 3000 for a PDF, so a complete
    // picture cannot fit.
    command.fileSizeLimit = 2000;
    const RunResult outcome = e2e::runPiped(command);
    EXPECT_TRUE(exitedWith(outcome, 1)) << arguments[0] << " " << output << ": " << outcome.err;
    // rfind with position 0 tries a match only at the start, so this tests that the message begins
    // with the text. Other tests use the same form.
    EXPECT_EQ(outcome.err.rfind("dftkit: cannot write " + output + ": ", 0), 0u) << outcome.err;
    EXPECT_EQ(scratch_.readFile(output), "older file") << output;
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch_.path()))
      left.push_back(entry.path().filename().string());
    // Directory entries come in no fixed order. Sorted by byte value, the capital names precede
    // the old.* name, as in the expected list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"D.DAT", "E.DAT", "F.DAT", output})) << output;
    // Otherwise this case's output would appear in the next case's listing.
    fs::remove(scratch_.pathOf(output));
  }
}

// A picture named like its input, by default, by -o or through a link, would
// destroy the file it shows.
TEST_F(DftkitTest, PictureNeverReplacesItsInput) {
  const std::string spectrum = constructedSpectrum();
  // The input already ends in .png, so the default picture name, the input's with .png, is the
  // input itself.
  scratch_.writeFile("shown.png", spectrum);
  scratch_.makeSymlink("shown.png", "link.png");
  // A hard link is a second name with no path leading back to the first, so comparing resolved
  // paths would not reveal it; the files' identity has to be compared.
  ASSERT_EQ(::link(scratch_.pathOf("shown.png").c_str(), scratch_.pathOf("hard.png").c_str()), 0);
  // The same file is reached by default name, same name, "./", symbolic link and hard link, and
  // once with the link as the input. Both outputs of prewhiten are held to the same rule.
  const std::vector<std::string> cases[] = {
      {"spectrum", "shown.png"},
      {"spectrum", "shown.png", "-o", "shown.png"},
      {"spectrum", "shown.png", "-o", "./shown.png"},
      {"spectrum", "shown.png", "-o", "link.png"},
      {"spectrum", "shown.png", "-o", "hard.png"},
      {"phase", "link.png", "-o", "shown.png"},
      {"prewhiten", "shown.png", "--plot", "hard.png"},
      {"prewhiten", "shown.png", "--residuals", "link.png"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    const RunResult outcome = run(arguments);
    EXPECT_TRUE(exitedWith(outcome, 2)) << arguments[1] << ' ' << arguments.back();
    EXPECT_NE(outcome.err.find("own input"), std::string::npos) << outcome.err;
  }
  EXPECT_EQ(scratch_.readFile("shown.png"), spectrum);
  // E.DAT was written from the same constructed text, so it can be compared with it; a refused run
  // must not touch it either.
  EXPECT_EQ(scratch_.readFile("E.DAT"), spectrum);
}

TEST_F(DftkitTest, UnendedLastRecordIsWarnedOf) {
  std::string spectrum = constructedSpectrum();
  // This removes just the final CR LF. The 64 characters of record 400 stay whole, so the record
  // can still be read, and the run warns but succeeds.
  spectrum.resize(spectrum.size() - 2);
  scratch_.writeFile("CUT.DAT", spectrum);
  const RunResult outcome = run({"peaks", "CUT.DAT", "--top", "1"});
  EXPECT_TRUE(exitedWith(outcome, 0));
  EXPECT_EQ(outcome.err, "dftkit: warning: CUT.DAT, record 400 has no line end; read as if it had one\n");
}

TEST_F(DftkitTest, HelpOnEverySubcommand) {
  for (const char* subcommand : {"spectrum", "phase", "peaks", "prewhiten", "amplitude"}) {
    const RunResult outcome = run({subcommand, "--help"});
    EXPECT_TRUE(exitedWith(outcome, 0));
    // Help that was asked for goes to standard output with status 0, unlike the hints on standard
    // error after a refusal.
    EXPECT_EQ(outcome.out.rfind(std::string("Usage: dftkit ") + subcommand, 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
  }
  EXPECT_TRUE(exitedWith(run({"--help"}), 0));
}

TEST_F(DftkitTest, VersionIsOneLine) {
  const RunResult outcome = run({"--version"});
  EXPECT_TRUE(exitedWith(outcome, 0));
  // DFT_VERSION must be a string literal, since it is joined to its neighbours at compile time.
  EXPECT_EQ(outcome.out, "dftkit " DFT_VERSION "\n");
  EXPECT_EQ(outcome.err, "");
}

// The residuals of a one-sinusoid series, read back by the dialogue, hold no
// period near the one removed.
TEST_F(DftkitTest, PrewhitenedResidualsThroughTheDialogue) {
  scratch_.writeFile("D.DAT", oneSinusoidData());
  // Shows first that the dialogue finds the period in the untouched series. Without this, the
  // check on the residuals could pass on data in which it never finds 7.3.
  EXPECT_NEAR(dialoguePeriod(scratch_, "D.DAT"), 7.3, 0.1);
  const RunResult outcome = run({"prewhiten", "D.DAT", "--count", "1", "--residuals", "R.DAT"});
  ASSERT_TRUE(exitedWith(outcome, 0));
  const std::string residuals = scratch_.readFile("R.DAT");
  // One CR and one LF per observation: the residuals keep the line ending the dialogue's data
  // files use.
  EXPECT_EQ(std::count(residuals.begin(), residuals.end(), '\n'), 200);
  EXPECT_EQ(std::count(residuals.begin(), residuals.end(), '\r'), 200);
  const double after = dialoguePeriod(scratch_, "R.DAT");
  EXPECT_GT(std::abs(after - 7.3), 1.0) << after;
}

TEST_F(DftkitTest, PrewhitenExampleDataSet) {
  fs::copy_file(e2e::examplesDir() + "/ESTEL.DAT", scratch_.pathOf("ESTEL.DAT"));
  const RunResult table = run({"prewhiten", "ESTEL.DAT", "--plot", "P.png", "--residuals", "R.DAT", "--columns", "all"});
  ASSERT_TRUE(exitedWith(table, 0));
  EXPECT_EQ(table.err, "");
  std::istringstream lines(table.out);
  std::string heading, search, titles, first;
  std::getline(lines, heading);
  std::getline(lines, search);
  // The lines on the weights and the errors, then the column titles.
  while (std::getline(lines, titles) && titles.rfind("  #", 0) != 0) {
  }
  std::getline(lines, first);
  // The heading gives the number of observations and their span, which the search for frequencies
  // depends on.
  EXPECT_EQ(heading, "ESTEL.DAT: 200 observations over 100 d; phases from t0 = 50.000000");
  EXPECT_NE(table.out.find("\nunweighted (no errors); residual correlation factor D = "), std::string::npos) << table.out;
  const std::vector<std::string> names = fieldsOf(titles), f1 = fieldsOf(first);
  // Looks a value up by its column's title, so a new or moved column does not break the checks.
  // For an unknown title the index equals names.size(), one or more past the end of f1, and at()
  // throws instead of reading beyond it.
  const auto column = [&](const char* name) {
    const auto at = std::find(names.begin(), names.end(), name);
    EXPECT_NE(at, names.end()) << name << " in " << titles;
    return f1.at(static_cast<std::size_t>(at - names.begin()));
  };
  // The mark has a title but is blank in this row, hence one field fewer than titles. A value that
  // was not computed is printed as "-", not left blank, so splitting at white space keeps fields
  // and titles in step.
  ASSERT_EQ(f1.size() + 1, names.size()) << first;  // every column, and no mark
  EXPECT_EQ(f1[0], "f1");
  EXPECT_NEAR(std::stod(column("period")), 11.21, 0.02) << first;
  EXPECT_LT(std::stod(column("sigma_P")), 0.05);  // its analytic error, days
  // Allowing for correlated residuals may widen the least-squares error but must not narrow it.
  EXPECT_GE(std::stod(column("sigma_P_corr")), std::stod(column("sigma_P_ls")));
  EXPECT_EQ(column("sigma_P_mc"), "-");           // no --mc
  EXPECT_GT(std::stod(column("snr")), 10);
  EXPECT_LT(std::stod(column("fap")), 1e-10);
  expectPicture(scratch_, "P.png", FORMATS[0]);
  // One record per observation, its time as the data file writes it and the
  // residual in full precision.
  std::istringstream data(scratch_.readFile("ESTEL.DAT")), residuals(scratch_.readFile("R.DAT"));
  std::size_t records = 0;
  // Stops at the shorter file. The data line is read first, so when the data runs out no residual
  // line is consumed, and any extra one is still there for the peek after the loop.
  for (std::string observation, residual; std::getline(data, observation) && std::getline(residuals, residual);
       ++records) {
    ASSERT_EQ(fieldsOf(residual).size(), 2u) << residual;
    // The comparison is exact: the time must survive being read and written again without any
    // rounding.
    EXPECT_EQ(std::stod(fieldsOf(residual)[0]), std::stod(fieldsOf(observation)[0])) << residual;
    // getline removes the '\n' only, so the '\r' of a CR LF ending is still the last character.
    EXPECT_EQ(residual.back(), '\r');
  }
  EXPECT_EQ(records, 200u);
  EXPECT_EQ(residuals.peek(), EOF);

  const RunResult csv = run({"prewhiten", "ESTEL.DAT", "--format", "csv", "--count", "1"});
  ASSERT_TRUE(exitedWith(csv, 0));
  EXPECT_EQ(csv.out.rfind("row,frequency,sigma_f,sigma_f_ls,sigma_f_corr,sigma_f_mc,period,", 0), 0u) << csv.out;
  // The line of column names and the one row that --count 1 allows; the CSV carries no heading or
  // notes.
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 2);
  EXPECT_EQ(csv.out.substr(csv.out.find('\n') + 1, 3), "f1,");
}

// Bad input: a clear message, status 1 for a file, 2 for the command line,
// and no file written.
TEST_F(DftkitTest, PrewhitenRefusesBadInput) {
  scratch_.writeFile("D.DAT", oneSinusoidData());
  // One fault per file: an unreadable number in record 2, one observation too few for a fit, and
  // four equal times, which span 0 days.
  scratch_.writeFile("BAD.DAT", "1 2\r\n2 x\r\n3 4\r\n4 5\r\n");
  scratch_.writeFile("FEW.DAT", "1 2\r\n2 3\r\n3 4\r\n");
  scratch_.writeFile("FLAT.DAT", "5 2\r\n5 3\r\n5 4\r\n5 1\r\n");
  // Taken after all inputs are in place, so any difference later is a file that a refused run left
  // behind.
  const std::vector<std::string> before = scratch_.fileNames();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  // The limit of 4 applies to the observations used, so --observations 3 fails on a file of 200.
  // For --fmax 1e6, about 100 days of data resolve steps of roughly 0.01 c/d, which makes some
  // 10^8 frequencies, beyond the 10000000 allowed.
  const Case cases[] = {
      {{"BAD.DAT"}, 1, "dftkit: BAD.DAT, record 2: invalid real in \"2 x\"\n"},
      {{"FEW.DAT"}, 1, "dftkit: FEW.DAT holds 3 observations; a fit needs at least 4\n"},
      {{"D.DAT", "--observations", "3"}, 1, "dftkit: D.DAT holds 3 observations; a fit needs at least 4\n"},
      {{"D.DAT", "--observations", "300"}, 1, "D.DAT holds 200 observations, fewer than the 300 asked for"},
      {{"FLAT.DAT"}, 1, "dftkit: FLAT.DAT: the times span 0 days; a frequency needs a span\n"},
      {{"NONE.DAT"}, 1, "dftkit: cannot open NONE.DAT: No such file or directory\n"},
      {{"D.DAT", "--fmin", "2", "--fmax", "1"}, 2, "dftkit: --fmax must lie above --fmin\nTry 'dftkit prewhiten --help'.\n"},
      {{"D.DAT", "--fmin", "50"}, 2, "dftkit: --fmin lies at or above the highest frequency searched"},
      {{"D.DAT", "--fmax", "1e6"}, 2, "frequencies, more than 10000000; lower --fmax or --oversample\n"},
      {{"D.DAT", "--oversample", "0.5"}, 2, "dftkit: --oversample: needs a number of at least 1, not '0.5'\n"},
      {{"D.DAT", "--box", "0.001"}, 2, "is narrower than two grid steps"},
      {{"D.DAT", "--mc", "1"}, 2, "--mc"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"prewhiten"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // Every case asks for both outputs, so one opened before the input and options were checked
    // would show up in the listing below.
    arguments.insert(arguments.end(), {"--residuals", "R.DAT", "--plot", "P.png"});
    const RunResult outcome = run(arguments);
    EXPECT_TRUE(exitedWith(outcome, c.status)) << c.arguments[0] << ' ' << c.arguments.size();
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(scratch_.fileNames(), before);
  }
}

// The example data set through the dialogue, then every subcommand on the
// files it wrote.
TEST_F(DftkitTest, ExampleDataSetThroughTheDialogue) {
  fs::copy_file(e2e::examplesDir() + "/ESTEL.DAT", scratch_.pathOf("ESTEL.DAT"));
  // S accepts a phase file and FASE.DAT names it, so this run leaves both kinds of file that the
  // subcommands read.
  const RunResult dialogue = e2e::runPiped(e2e::programIn(scratch_.path()),
                                           "ESTEL.DAT\n200\nESPECTRE.DAT\n500\nS\nFASE.DAT\nN\n");
  // The rest of the test reads the files of this run, so it stops here if the run failed.
  ASSERT_TRUE(exitedWith(dialogue, 0));

  const RunResult peaks = run({"peaks", "ESPECTRE.DAT"});
  EXPECT_TRUE(exitedWith(peaks, 0));
  std::istringstream lines(peaks.out);
  std::string heading, titles, first;
  std::getline(lines, heading);
  std::getline(lines, titles);
  std::getline(lines, first);
  EXPECT_EQ(heading.rfind("ESPECTRE.DAT: 500 records", 0), 0u) << heading;
  // Period and error are matched together with their column widths, so they must stand side by
  // side in the strongest peak's row.
  EXPECT_NE(first.find("      11.210     .250"), std::string::npos) << peaks.out;
  // The dialogue reports the same period and error.
  EXPECT_NE(dialogue.out.find("11.210"), std::string::npos) << dialogue.out;
  EXPECT_NE(dialogue.out.find(".250"), std::string::npos) << dialogue.out;

  EXPECT_TRUE(exitedWith(run({"spectrum", "ESPECTRE.DAT", "-o", "s.png"}), 0));
  expectPicture(scratch_, "s.png", FORMATS[0]);
  EXPECT_TRUE(exitedWith(run({"phase", "FASE.DAT", "--period", "11.21", "--invert-y", "-o", "p.svg"}), 0));
  expectPicture(scratch_, "p.svg", FORMATS[1]);
}

}  // namespace
