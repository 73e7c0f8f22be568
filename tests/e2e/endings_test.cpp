// How runs of the real program end, through pipes: the report on standard error
// in its exact bytes, the exit status, what standard output shows up to the
// end, and the files left behind; one case for each failure a run can meet
// (the terminal's line too long is in dialogue_test.cpp). And the file names
// that reach devices, arguments and prompts.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "dialogue_script.h"

namespace {

using namespace dialogue;

constexpr int AS_WRITTEN = -1;
constexpr int DIRECTORY = -2;

/// A file expected in the directory after the run.
struct FileAfter {
  std::string name;
  int records = AS_WRITTEN;  // AS_WRITTEN: the data file, unchanged; DIRECTORY; else CR LF records
  std::size_t length = 0;    // characters of each record
};

FileAfter dataFile(std::string name = "D.DAT") { return {std::move(name), AS_WRITTEN, 0}; }
FileAfter spectrumFile(int records, std::string name = "S.DAT") { return {std::move(name), records, 64}; }
FileAfter phaseFile(int records, std::string name = "P.DAT") { return {std::move(name), records, 32}; }
FileAfter emptyFile(std::string name) { return {std::move(name), 0, 0}; }
FileAfter directory(std::string name) { return {std::move(name), DIRECTORY, 0}; }

struct RunCase {
  const char* corner;
  std::string dataName = "D.DAT";
  std::optional<std::string> data = {};  // written as dataName before the run
  std::string oldSpectrum = {};          // written as S.DAT before the run when not empty
  std::vector<std::string> args = {};
  std::string answers = {};
  std::string out = {};                  // standard output, all of it
  std::string report = {};               // see reportIs; empty: nothing on standard error
  int status = 1;
  std::vector<FileAfter> files = {};     // every file in the directory afterwards
  long openFileLimit = -1;               // RLIMIT_NOFILE of the run
};

// The sanitizers' runtime opens descriptors of its own while it checks, so a
// run under a tight open-file limit cannot be judged in that build.
#ifdef __SANITIZE_ADDRESS__
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

void checkRun(const RunCase& c) {
  SCOPED_TRACE(c.corner);
  if (SANITIZED && c.openFileLimit >= 0) return;
  e2e::ScratchDir dir;
  if (c.data) dir.writeFile(c.dataName, *c.data);
  if (!c.oldSpectrum.empty()) dir.writeFile("S.DAT", c.oldSpectrum);
  for (const FileAfter& file : c.files) {
    if (file.records == DIRECTORY) ::mkdir(dir.pathOf(file.name).c_str(), 0755);
  }
  e2e::Command command = e2e::programIn(dir.path(), c.args);
  command.openFileLimit = c.openFileLimit;
  e2e::RunResult run = e2e::runPiped(command, c.answers);
  EXPECT_TRUE(e2e::exitedWith(run, c.status));
  EXPECT_BYTES_EQ(c.out, run.out);
  EXPECT_TRUE(reportIs(run.err, c.report));
  std::vector<std::string> names;
  for (const FileAfter& file : c.files) names.push_back(file.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, dir.fileNames());
  for (const FileAfter& file : c.files) {
    if (!dir.exists(file.name) || file.records == DIRECTORY) continue;
    const std::string bytes = dir.readFile(file.name);
    if (file.records == AS_WRITTEN) {
      EXPECT_BYTES_EQ(c.data.value_or(""), bytes) << file.name;
    } else {
      EXPECT_TRUE(hasRecords(bytes, file.records, file.length)) << file.name;
    }
  }
}

// ---- Data sets ---------------------------------------------------------------------

const std::string TWO_SAMPLES = "0 1\r\n1 2\r\n";
const std::string FALLING_TIMES = "2 1\r\n1 2\r\n0 3\r\n";

/// 300 observations over one day near Julian date 2450000: frequencies from 1 to
/// 150 cycles per day; with 20 trial frequencies in steps of 7.45 the 20th, 142.55,
/// is the first whose angle at 2450000 days reaches 2^31 radians.
std::string julianDates() {
  std::string text;
  for (int j = 0; j < 300; ++j) {
    char line[64];
    std::snprintf(line, sizeof line, "%.6f %.4f\r\n", 2450000.0 + j / 299.0, 10 + std::sin(0.7 * j));
    text += line;
  }
  return text;
}

/// 1000 observations over 100 days of one cosine of period 100 days: with 10
/// trial frequencies (step 0.499) the lowest, 0.01, is the strongest; its raw
/// error 4990 rounds the period to thousands of days, that is to 0.
std::string slowCosine() {
  std::string text;
  for (int j = 0; j < 1000; ++j) {
    const double time = j * 100.0 / 999.0;
    char line[64];
    std::snprintf(line, sizeof line, "%.6f %.6f\r\n", time, std::cos(2 * std::numbers::pi * time / 100.0));
    text += line;
  }
  return text;
}

const Lines THROUGH_WORKING = TITLES + QUESTIONS;
const Lines SAMPLE_UP_TO_FOLDING = THROUGH_WORKING + report("  11.210", "    .250") + FOLD_QUESTION;

// ---- Run endings -------------------------------------------------------------------

std::string readFailure(const std::string& number, const std::string& unit, const std::string& reason) {
  return "F" + number + ": READ(" + unit + ")\r\n- " + reason;
}

TEST(RunEnding, EachFaultHasItsReportAndStatus) {
  const std::string sample = sampleData();
  const std::string askSample = ask("D.DAT", "200", "S.DAT", "500");
  const std::string badRecord = "0 1\r\n1 2\r\n2 3\r\n";
  auto badData = [&](const char* value) { return "0 1\r\n" + std::string(value) + "\r\n2 3\r\n"; };
  const std::string askThree = ask("D.DAT", "3", "S.DAT", "5");
  const RunCase cases[] = {
      // The terminal's answers.
      {.corner = "CtrlZLineInTheInput", .data = sample, .answers = "D.DAT\n\x1A\nS.DAT\n",
       .out = pipedFailure(firstCycleThrough(ASK_COUNT)), .report = "F6501: READ(CON)" + END_OF_FILE,
       .files = {dataFile()}},
      {.corner = "RealAsCount", .data = sample, .answers = "D.DAT\n200.0\n",
       .out = pipedFailure(firstCycleThrough(ASK_COUNT)), .report = readFailure("6101", "CON", "invalid integer"),
       .files = {dataFile()}},
      {.corner = "CountTooLarge", .data = sample, .answers = "D.DAT\n2147483648\n",
       .out = pipedFailure(firstCycleThrough(ASK_COUNT)), .report = readFailure("6100", "CON", "integer overflow"),
       .files = {dataFile()}},
      {.corner = "CountWithTwoRadixMarks", .data = sample, .answers = "D.DAT\n16#1#2\n",
       .out = pipedFailure(firstCycleThrough(ASK_COUNT)),
       .report = readFailure("6302", "CON", "invalid integer: more than one radix mark"), .files = {dataFile()}},
      {.corner = "CountInRadix37", .data = sample, .answers = "D.DAT\n37#1\n",
       .out = pipedFailure(firstCycleThrough(ASK_COUNT)),
       .report = readFailure("6303", "CON", "invalid integer: radix not in 2 to 36"), .files = {dataFile()}},
      // The data file's values.
      {.corner = "FewerObservationsThanGiven", .dataName = "few.dat", .data = badRecord,
       .answers = ask("few.dat", "4", "S.DAT", "5"), .out = pipedFailure(THROUGH_WORKING),
       .report = "F6501: READ(few.dat)" + END_OF_FILE, .files = {dataFile("few.dat")}},
      {.corner = "InvalidRealInData", .data = badData("1 1.5x"), .answers = askThree,
       .out = pipedFailure(THROUGH_WORKING), .report = readFailure("6103", "D.DAT", "invalid real"),
       .files = {dataFile()}},
      {.corner = "RealOutOfRangeInData", .data = badData("1 1E39"), .answers = askThree,
       .out = pipedFailure(THROUGH_WORKING), .report = readFailure("6104", "D.DAT", "real value out of range"),
       .files = {dataFile()}},
      {.corner = "SecondPointBeforeADigit", .data = badData("..5 1"), .answers = askThree,
       .out = pipedFailure(THROUGH_WORKING),
       .report = readFailure("6102", "D.DAT", "invalid real: more than one decimal point"), .files = {dataFile()}},
      {.corner = "RepeatCountInsideARepeatedValue", .data = badData("2*3*4 5"), .answers = askThree,
       .out = pipedFailure(THROUGH_WORKING),
       .report = readFailure("6503", "D.DAT", "repeat count inside a repeated value"), .files = {dataFile()}},
      {.corner = "RepeatCountZero", .data = badData("0*5 1"), .answers = askThree,
       .out = pipedFailure(THROUGH_WORKING), .report = readFailure("6502", "D.DAT", "repeat count less than 1"),
       .files = {dataFile()}},
      {.corner = "QuotedValue", .data = badData("'a' 2"), .answers = askThree, .out = pipedFailure(THROUGH_WORKING),
       .report = readFailure("6504", "D.DAT", "text or complex value where a number is expected"),
       .files = {dataFile()}},
      // Opening and using the files.
      {.corner = "DataFileIsADirectory", .dataName = "X", .answers = ask("X", "3", "S.DAT", "5"),
       .out = pipedFailure(THROUGH_WORKING), .report = readFailure("6500", "X", "error while reading"),
       .files = {directory("X")}},
      {.corner = "DataFileInAMissingDirectory", .answers = ask("NO/D.DAT", "3", "S.DAT", "5"),
       .out = pipedFailure(THROUGH_WORKING), .report = "F6416: OPEN(NO/D.DAT)\r\n- file or path not found"},
      // One descriptor beyond the standard three: the data file takes it, the spectrum finds none.
      {.corner = "NoFreeSystemFile", .data = sample, .answers = askSample, .out = pipedFailure(THROUGH_WORKING),
       .report = "F6417: OPEN(S.DAT)\r\n- too many open files", .files = {dataFile()}, .openFileLimit = 4},
      {.corner = "DataFileIsAPipe", .answers = ask("/dev/stdin", "3", "S.DAT", "5"),
       .out = pipedFailure(THROUGH_WORKING), .report = "F6412: OPEN(/dev/stdin)\r\n- file request rejected by the system"},
      {.corner = "SpectrumNamedLikeData", .data = sample, .answers = ask("D.DAT", "200", "D.DAT", "500"),
       .out = pipedFailure(THROUGH_WORKING),
       .report = "F6413: OPEN(D.DAT)\r\n- file already connected to another unit", .files = {dataFile()}},
      {.corner = "SpectrumOnAFullDevice", .data = sample, .answers = ask("D.DAT", "200", "/dev/full", "500"),
       .out = pipedFailure(THROUGH_WORKING), .report = "F6422: WRITE(/dev/full)\r\n- no space left on device",
       .files = {dataFile()}},
      {.corner = "SpectrumIsTheCurrentDirectory", .data = sample, .answers = ask("D.DAT", "200", ".", "500"),
       .out = pipedFailure(THROUGH_WORKING), .report = "F6421: WRITE(.)\r\n- write access refused",
       .files = {dataFile()}},
      // The arithmetic.
      {.corner = "NoObservations", .data = sample, .answers = ask("D.DAT", "0", "S.DAT", "500"),
       .out = pipedFailure(THROUGH_WORKING), .report = "M6101: MATH\r\n- floating-point error: invalid",
       .status = 129, .files = {dataFile()}},
      {.corner = "SlashAsFirstCountKeepsZero", .data = sample, .answers = ask("D.DAT", "/", "S.DAT", "500"),
       .out = pipedFailure(THROUGH_WORKING), .report = "M6101: MATH\r\n- floating-point error: invalid",
       .status = 129, .files = {dataFile()}},
      {.corner = "OneObservation", .data = sample, .answers = ask("D.DAT", "1", "S.DAT", "500"),
       .out = pipedFailure(THROUGH_WORKING), .report = "M6103: MATH\r\n- floating-point error: divide by 0",
       .status = 131, .files = {dataFile()}},
      {.corner = "NoTrialFrequencies", .data = sample, .answers = ask("D.DAT", "200", "S.DAT", "0"),
       .out = pipedFailure(THROUGH_WORKING), .report = "M6103: MATH\r\n- floating-point error: divide by 0",
       .status = 131, .files = {dataFile(), emptyFile("S.DAT")}},
      {.corner = "NoTrialFrequenciesTwoObservations", .data = TWO_SAMPLES,
       .answers = ask("D.DAT", "2", "S.DAT", "0"), .out = pipedFailure(THROUGH_WORKING),
       .report = "M6101: MATH\r\n- floating-point error: invalid", .status = 129,
       .files = {dataFile(), emptyFile("S.DAT")}},
      {.corner = "TwoObservationsGiveStepZero", .data = TWO_SAMPLES, .answers = ask("D.DAT", "2", "S.DAT", "3"),
       .out = pipedFailure(THROUGH_WORKING), .report = "M6202: MATH\r\n- log10: SING error",
       .files = {dataFile(), spectrumFile(3)}},
      {.corner = "FallingTimesGiveNegativeStep", .data = FALLING_TIMES, .answers = ask("D.DAT", "3", "S.DAT", "2"),
       .out = pipedFailure(THROUGH_WORKING), .report = "M6201: MATH\r\n- log10: DOMAIN error",
       .files = {dataFile(), spectrumFile(2)}},
      {.corner = "RunningSumOverflows", .data = "0 3e38\r\n1 3e38\r\n2 3e38\r\n",
       .answers = ask("D.DAT", "3", "S.DAT", "2"), .out = pipedFailure(THROUGH_WORKING),
       .report = "M6104: MATH\r\n- floating-point error: overflow", .status = 132, .files = {dataFile()}},
      // The records of the 19 frequencies before the fault stay, complete.
      {.corner = "AngleReachesTwoToThe31", .data = julianDates(),
       .answers = ask("D.DAT", "300", "S.DAT", "20"),
       .out = pipedFailure(THROUGH_WORKING), .report = "M6205: MATH\r\n- cos: TLOSS error",
       .files = {dataFile(), spectrumFile(19)}},
      {.corner = "FoldingByAPeriodRoundedToZero", .data = slowCosine(),
       .answers = ask("D.DAT", "1000", "S.DAT", "10") + "S\nP.DAT\n",
       .out = pipedFailure(THROUGH_WORKING + report("    .000", "5000.000") + FOLD_QUESTION + Lines{ASK_PHASE}),
       .report = "M6101: MATH\r\n- floating-point error: invalid", .status = 129,
       .files = {dataFile(), spectrumFile(10), emptyFile("P.DAT")}},
      {.corner = "PhaseNamedLikeSpectrumReplacesIt", .data = sample, .answers = askSample + "S\nS.DAT\nN\n",
       .out = pipedStop(SAMPLE_UP_TO_FOLDING + folded("S.DAT") + CLOSING), .status = 0,
       .files = {dataFile(), phaseFile(200, "S.DAT")}},
  };
  for (const RunCase& c : cases) checkRun(c);
}

// ---- File names: arguments, prompts, devices ---------------------------------------

TEST(FileName, BlankNamesArgumentsAndDevices) {
  const std::string flatRun = ask("D.DAT", "5", "S.DAT", "4");
  const Lines afterWorking = FLAT_REPORT + FOLD_QUESTION + CLOSING;
  const RunCase cases[] = {
      // The scan takes the argument; the sweep's open finds none left and asks,
      // once the open line is ended; a blank answer asks again.
      {.corner = "BlankDataNameTakesArgumentThenAsks", .dataName = "A.DAT", .data = FLAT_DATA, .args = {"A.DAT"},
       .answers = ask("", "5", "S.DAT", "4") + "   \nA.DAT\nN\nN\n",
       .out = joined(THROUGH_WORKING) + CRLF + blankNamePrompt(1) + blankNamePrompt(1) + CRLF +
              pipedStop(afterWorking),
       .status = 0, .files = {dataFile("A.DAT"), spectrumFile(4)}},
      // A blank data file name takes an argument at each opening: the scan's
      // and the sweep's, so a long name is given twice and nothing is asked.
      {.corner = "BlankDataNameTakesAnArgumentAtEachOpening", .dataName = "A.DAT", .data = FLAT_DATA,
       .args = {"A.DAT", "A.DAT"}, .answers = ask("", "5", "S.DAT", "4") + "N\nN\n",
       .out = pipedStop(THROUGH_WORKING + afterWorking), .status = 0,
       .files = {dataFile("A.DAT"), spectrumFile(4)}},
      {.corner = "InputEndsAtTheBlankNamePrompt", .dataName = "A.DAT", .data = FLAT_DATA, .args = {"A.DAT"},
       .answers = ask("", "5", "S.DAT", "4"),
       .out = joined(THROUGH_WORKING) + CRLF + blankNamePrompt(1) + CRLF, .report = "F6501: READ(CON)" + END_OF_FILE,
       .files = {dataFile("A.DAT")}},
      {.corner = "BlankSpectrumNameAskedAtBothOpens", .data = FLAT_DATA,
       .answers = ask("D.DAT", "5", "", "4") + "S.DAT\n S.DAT \nN\nN\n",
       .out = joined(THROUGH_WORKING) + CRLF + blankNamePrompt(2) + CRLF + blankNamePrompt(2) + CRLF +
              pipedStop(afterWorking),
       .status = 0, .files = {dataFile(), spectrumFile(4)}},
      {.corner = "MissingDataFileIsLeftEmpty", .dataName = "MISSING.DAT",
       .answers = ask("MISSING.DAT", "5", "S.DAT", "4"), .out = pipedFailure(THROUGH_WORKING),
       .report = "F6501: READ(MISSING.DAT)" + END_OF_FILE, .files = {emptyFile("MISSING.DAT")}},
      // The scan's first record comes from the terminal, here the piped input.
      {.corner = "ConsoleAsDataFileCannotBeRewound", .dataName = "CON",
       .answers = ask("CON", "5", "S.DAT", "4") + "1 2\n", .out = pipedFailure(THROUGH_WORKING),
       .report = "F6403: REWIND(CON)\r\n- a device cannot be rewound", .files = {}},
      {.corner = "NullDeviceAsDataFileHasNothingToRead", .dataName = "NUL",
       .answers = ask("NUL", "5", "S.DAT", "4"), .out = pipedFailure(THROUGH_WORKING),
       .report = "F6501: READ(NUL)" + END_OF_FILE, .files = {}},
      {.corner = "NullDeviceAsPhaseFile", .data = FLAT_DATA, .answers = flatRun + "S\nNUL.DAT\nN\n",
       .out = pipedStop(THROUGH_WORKING + FLAT_REPORT + FOLD_QUESTION + folded("NUL.DAT") + CLOSING),
       .status = 0, .files = {dataFile(), spectrumFile(4)}},
      {.corner = "LongerSpectrumFileIsCut", .data = FLAT_DATA, .oldSpectrum = std::string(5000, 'x') + "\r\n",
       .answers = flatRun + "N\nN\n", .out = pipedStop(THROUGH_WORKING + afterWorking), .status = 0,
       .files = {dataFile(), spectrumFile(4)}},
  };
  for (const RunCase& c : cases) checkRun(c);
}

}  // namespace
