// The real program on bad input: every run ends with the analysis or with a
// failure report and its status, in bounded time; no run changes the data
// file, and records written before a failure stay in their file, complete.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::milliseconds;

// Drives the built program end to end through scripted answers and checks what it leaves behind. A
// test first fills a scratch directory, then hands runPiped the answers in the order the program
// asks for them, and last compares the output, the report, the status and the files on disk. Small
// builders at the top make the data text and the answer lists, so that a case differs from a good
// run in one respect. All tests but the one on prompts judge the ending through expectEnding.
// Output files are checked by cutting them into fixed-length records.
constexpr int SAMPLES = 40;
// The + 2 is the CR LF. Byte offsets and file sizes use the full 66, while records() takes the
// length without the line end, hence the "- 2" at its calls.
constexpr std::size_t SPECTRUM_RECORD = 64 + 2;
constexpr std::size_t PHASE_RECORD = 32 + 2;
// Sixty seconds, set as the command's timeout for the runs on 50 MB files only; the other tests
// keep the harness's own limit.
constexpr milliseconds BIG_FILE_LIMIT{60000};

/// SAMPLES observations of a period of 3.1 days, one CR LF record each: "   0.3700  10.6395".
std::string goodSamples() {
  std::string text;
  for (int i = 0; i < SAMPLES; ++i) {
    char record[64];
    double time = i * 0.37;
    // The fixed widths make every record 9 + 1 + 9 + 2 = 21 bytes, so the 40 records take 840.
    // Cases that insert bytes at a fixed offset depend on this layout.
    std::snprintf(record, sizeof record, "%9.4f %9.4f\r\n", time, 10 + std::sin(time * 2 * M_PI / 3.1));
    text += record;
  }
  return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not found
  // again: "\n" to "\r\n" ends instead of growing forever. `from` must not be empty, as an empty
  // string is found at every position.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

/// `unit` repeated to at least `bytes` bytes.
std::string repeated(const std::string& unit, std::size_t bytes) {
  std::string text;
  // Room for one more unit, since the last append may pass `bytes` by up to a unit less one byte;
  // the 50 MB texts are then built without reallocation. An empty unit would never reach the size.
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  return text;
}

/// ASCII text as UTF-16 little-endian with its byte order mark.
std::string utf16(const std::string& text) {
  std::string wide = "\xFF\xFE";
  // The braces build a string of two characters, the byte and a NUL: 'T' becomes 54 00. The zero
  // high byte is right for ASCII only. The 840 bytes of goodSamples() become 2 + 1680.
  for (char c : text) wide += std::string{c, '\0'};
  return wide;
}

/// The answers of a whole dialogue that declines the folding and another file.
std::string dialogue(const std::string& data, const std::string& spectrum = "S.DAT", int count = SAMPLES,
                     int frequencies = 50) {
  // The defaults give "D.DAT\n40\nS.DAT\n50\nN\nN\n". The order is that of the prompts, so an
  // answer left out would shift all later ones to the wrong question.
  return data + "\n" + std::to_string(count) + "\n" + spectrum + "\n" + std::to_string(frequencies) + "\nN\nN\n";
}

/// The same, folding into `phase`.
std::string foldingDialogue(const std::string& phase) {
  // "S" accepts the folding, which brings one more question, the phase file's name, before the
  // closing one. The data file is D.DAT here, so a test using this must have written it.
  return "D.DAT\n" + std::to_string(SAMPLES) + "\nS.DAT\n50\nS\n" + phase + "\nN\n";
}

/// Checks the ending: the stop line and status 0 when `reportLine` is empty,
/// otherwise that report line (and nothing else before it) with `status`.
void expectEnding(const e2e::RunResult& run, const std::string& reportLine, int status) {
  EXPECT_TRUE(e2e::exitedWith(run, status));
  if (reportLine.empty()) {
    // The stop line is looked for anywhere in the output, because the dialogue comes before it;
    // standard error must be empty as well, so a run that both reports and stops fails here.
    EXPECT_NE(run.out.find("\r\nStop - Program terminated.\r\n"), std::string::npos) << e2e::visible(run.out);
    EXPECT_BYTES_EQ("", run.err);
  } else {
    // rfind from position 0 can match only at the start, so this is a prefix test. It ends at "-
    // ": the explanation after it is left to the tests that care about it.
    EXPECT_EQ(run.err.rfind("\r\n" + reportLine + "\r\n- ", 0), 0u) << e2e::visible(run.err);
  }
}

/// The records of a file that must consist of CR LF records of `length` characters.
std::vector<std::string> records(const std::string& file, std::size_t length) {
  std::vector<std::string> list;
  // A remainder means a torn last record or leftovers of an older file. This check goes on after a
  // failure, so the loop below must cope with such a file too.
  EXPECT_EQ(file.size() % (length + 2), 0u) << "a partial record at the end";
  // The bound stops before an incomplete tail, which keeps substr within the file; an empty file
  // gives an empty list. With length 64, a file of 132 bytes gives two records, at 0 and 66.
  for (std::size_t at = 0; at + length + 2 <= file.size(); at += length + 2) {
    EXPECT_EQ(file.substr(at + length, 2), "\r\n") << "record " << list.size() + 1;
    // A line end inside the text shows records that are shorter than expected or out of step, even
    // where the total size happens to fit.
    EXPECT_EQ(file.substr(at, length).find_first_of("\r\n"), std::string::npos) << "record " << list.size() + 1;
    list.push_back(file.substr(at, length));
  }
  return list;
}

// ---- The data file is never changed --------------------------------------------------

struct SpellingCase {
  const char* name;
  // The whole dialogue up to the end of the run. Where a report is expected, the answers after the
  // refused name are still supplied but not needed.
  std::string answers;
  const char* report;  ///< first report line; empty: the stop
};

// The same file is reached by name, letter case, path, symbolic link and hard link, so comparing
// name strings would not be enough to pass. The report repeats the name as typed, except that a
// leading blank is dropped. The first case shows that an ordinary full run leaves the data alone
// too.
TEST(BadInputLostData, DataFileIsNeverChangedWhateverNameTheOutputsGive) {
  const SpellingCase cases[] = {
      {"a full analysis with folding", foldingDialogue("F.DAT"), ""},
      {"spectrum under the data file's name", dialogue("D.DAT", "D.DAT"), "run-time error F6413: OPEN(D.DAT)"},
      {"spectrum in other letter case", dialogue("D.DAT", "d.dat"), "run-time error F6413: OPEN(d.dat)"},
      {"spectrum with a leading blank", dialogue("D.DAT", " D.DAT"), "run-time error F6413: OPEN(D.DAT)"},
      {"spectrum through ./", dialogue("D.DAT", "./D.DAT"), "run-time error F6413: OPEN(./D.DAT)"},
      {"spectrum through a symlink", dialogue("D.DAT", "LINK.DAT"), "run-time error F6413: OPEN(LINK.DAT)"},
      {"spectrum through a hard link", dialogue("D.DAT", "HARD.DAT"), "run-time error F6413: OPEN(HARD.DAT)"},
      {"data through a symlink, spectrum by its name", dialogue("LINK.DAT", "D.DAT"), "run-time error F6413: OPEN(D.DAT)"},
      {"phase file under the data file's name", foldingDialogue("D.DAT"), "run-time error F6413: OPEN(D.DAT)"},
      {"phase file in other letter case", foldingDialogue("d.Dat"), "run-time error F6413: OPEN(d.Dat)"},
      {"phase file through ./", foldingDialogue("./D.DAT"), "run-time error F6413: OPEN(./D.DAT)"},
      {"phase file through a symlink", foldingDialogue("LINK.DAT"), "run-time error F6413: OPEN(LINK.DAT)"},
      {"phase file through a hard link", foldingDialogue("HARD.DAT"), "run-time error F6413: OPEN(HARD.DAT)"},
  };
  const std::string data = goodSamples();
  for (const SpellingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each spelling, so that no case finds the outputs or damaged data of the
    // one before.
    e2e::ScratchDir dir;
    dir.writeFile("D.DAT", data);
    dir.makeSymlink("D.DAT", "LINK.DAT");
    // Fatal, because without the second link HARD.DAT would be just a new file and its cases would
    // prove nothing.
    ASSERT_EQ(::link(dir.pathOf("D.DAT").c_str(), dir.pathOf("HARD.DAT").c_str()), 0);
    e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path()), c.answers);
    // The status follows from the report: a refused OPEN ends with 1, the stop with 0.
    expectEnding(run, c.report, c.report[0] ? 1 : 0);
    // Checked apart from the report, as a run could refuse the name correctly and yet have emptied
    // the file while opening it.
    EXPECT_BYTES_EQ(data, dir.readFile("D.DAT"));
  }
}

// ---- Records written before a failure stay ------------------------------------------

TEST(BadInputLostData, SweepFailureKeepsTheSpectrumRecordsWrittenBeforeIt) {
  // One observation far out in time: from some trial frequency on, its angle
  // reaches 2^31 radians and the cosine fails part-way through the sweep.
  e2e::ScratchDir dir;
  std::string data;
  // Record 51 gets the time 1e9 while the others run from 0 to 99; the values cycle through 0 to
  // 6.
  for (int i = 0; i < 100; ++i) data += (i == 50 ? std::string("1e9") : std::to_string(i)) + " " + std::to_string(i % 7) + "\r\n";
  dir.writeFile("D.DAT", data);
  // The 20000 bytes exceed even a complete spectrum of 100 x 66 = 6600. If the failing run did not
  // cut the file, its size would leave a remainder of 2 when divided by 66, and records() would
  // fail.
  dir.writeFile("S.DAT", std::string(20000, 'o'));  // an older, longer spectrum
  const int frequencies = 100;
  e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path()), dialogue("D.DAT", "S.DAT", 100, frequencies));
  expectEnding(run, "run-time error M6205: MATH", 1);
  // expectEnding looks only at the start of the report; this fixes the explanation line and shows
  // that nothing follows it.
  EXPECT_EQ(run.err, "\r\nrun-time error M6205: MATH\r\n- cos: TLOSS error\r\n");
  std::vector<std::string> written = records(dir.readFile("S.DAT"), SPECTRUM_RECORD - 2);
  // The 69th trial frequency is the first whose angle at 1e9 days reaches 2^31.
  EXPECT_EQ(written.size(), 68u);
  EXPECT_BYTES_EQ(data, dir.readFile("D.DAT"));
}

TEST(BadInputLostData, FoldingFailureKeepsThePhaseRecordsWrittenBeforeIt) {
  // A blank data file name is asked for at every open of the data unit: the
  // folding gets a file whose tenth record is bad, after nine good records.
  e2e::ScratchDir dir;
  const std::string data = goodSamples();
  dir.writeFile("D.DAT", data);
  std::string bad = data;
  // Nine steps past a LF lead to the start of the tenth record, byte 9 x 21 = 189.
  const std::size_t tenth = [&] {
    std::size_t at = 0;
    for (int i = 0; i < 9; ++i) at = bad.find('\n', at) + 1;
    return at;
  }();
  // Only the text before the CR is replaced, so the line end stays. The time is still 9 x 0.37 =
  // 3.33; the value "1.5x" is what cannot be read.
  bad.replace(tenth, bad.find('\r', tenth) - tenth, "   3.3300 1.5x");
  dir.writeFile("BAD.DAT", bad);

  // The empty first line is the blank data file name. The two D.DAT lines answer the opens for the
  // scan and the sweep; the open for the folding comes after "F.DAT", and each run below appends
  // its own name for it.
  const std::string answers = "\n" + std::to_string(SAMPLES) + "\nS.DAT\n50\nD.DAT\nD.DAT\nS\nF.DAT\n";
  e2e::RunResult good = e2e::runPiped(e2e::programIn(dir.path()), answers + "D.DAT\nN\n");
  expectEnding(good, "", 0);
  const std::string complete = dir.readFile("F.DAT");
  // Fatal, since this file is the yardstick for the partial one: 40 x 34 = 1360 bytes.
  ASSERT_EQ(complete.size(), SAMPLES * PHASE_RECORD);

  // Replaces the complete file of the first run. Without this, a failing run that wrote nothing
  // would leave nine correct records in place and could not be told apart by its first bytes.
  dir.writeFile("F.DAT", std::string(5000, 'o'));  // an older, longer phase file
  e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path()), answers + "BAD.DAT\nN\n");
  expectEnding(run, "run-time error F6103: READ(BAD.DAT)", 1);
  const std::string partial = dir.readFile("F.DAT");
  EXPECT_EQ(records(partial, PHASE_RECORD - 2).size(), 9u);
  // Equality with the first 9 x 34 = 306 bytes shows that the kept records are the right ones, not
  // just of the right shape.
  EXPECT_BYTES_EQ(complete.substr(0, 9 * PHASE_RECORD), partial);
  EXPECT_BYTES_EQ(data, dir.readFile("D.DAT"));
  EXPECT_BYTES_EQ(bad, dir.readFile("BAD.DAT"));
}

TEST(BadInputLostData, LongerOutputFilesAreCutToTheNewRecords) {
  e2e::ScratchDir dir;
  dir.writeFile("D.DAT", goodSamples());
  // 1500 times "x" and LF, 3000 bytes: longer than the new spectrum (10 x 66 = 660) and the new
  // phase file (40 x 34 = 1360). The LFs make any leftover stand out, as records() accepts no line
  // end inside a record.
  const std::string older = replaceAll(std::string(3000, 'x'), "xx", "x\n");
  dir.writeFile("S.DAT", older);
  dir.writeFile("F.DAT", older);
  e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path()),
                                     "D.DAT\n" + std::to_string(SAMPLES) + "\nS.DAT\n10\nS\nF.DAT\nN\n");
  expectEnding(run, "", 0);
  EXPECT_EQ(records(dir.readFile("S.DAT"), SPECTRUM_RECORD - 2).size(), 10u);
  EXPECT_EQ(records(dir.readFile("F.DAT"), PHASE_RECORD - 2).size(), static_cast<std::size_t>(SAMPLES));
}

// One output at a time is sent to /dev/full, the Linux device that refuses every write with
// ENOSPC, which writeFailure turns into DiskFull.
struct FullDiskCase {
  const char* name;
  std::string answers;
  // Handed to runPiped as its third argument; only the standard output case names a file here.
  const char* stdoutFile;
  const char* report;
};

// The operation in the report tells when the bytes went out. Ten spectrum records, 660 bytes, are
// held until the CLOSE, while the 1360 bytes of 40 phase records meet the refusal during a WRITE.
// A change to the number of frequencies or to the buffering can move a case from one to the other.
TEST(BadInputLostData, FullDiskEndsWithTheWriteFailure) {
  const FullDiskCase cases[] = {
      {"spectrum, the only block is written at the close", dialogue("D.DAT", "/dev/full", SAMPLES, 10), "",
       "run-time error F6422: CLOSE(/dev/full)"},
      {"phase file", foldingDialogue("/dev/full"), "", "run-time error F6422: WRITE(/dev/full)"},
      {"standard output", dialogue("D.DAT"), "/dev/full", "run-time error F6422: WRITE(CON)"},
  };
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::ScratchDir dir;
    dir.writeFile("D.DAT", goodSamples());
    e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path()), c.answers, c.stdoutFile);
    expectEnding(run, c.report, 1);
    // The explanation line, which expectEnding leaves unchecked.
    EXPECT_NE(run.err.find("- no space left on device\r\n"), std::string::npos) << e2e::visible(run.err);
  }
}

// ---- No input makes the program hang ------------------------------------------------

struct BigFileCase {
  const char* name;
  // Lambdas without captures convert to this plain function pointer, so the table itself holds no
  // big text and one case's data is freed before the next is made.
  std::string (*data)();  ///< made when the case runs: each is 50 MB
  int count;
  const char* report;     ///< empty: the stop
  // Given outright, as it does not follow from the report being empty or not: the math failure
  // ends with 131, the read failures with 1.
  int status;
};

// 52,428,800 bytes.
constexpr std::size_t BIG = 50u << 20;

// One observation takes the first two values of a record and skips the rest, so a single endless
// line of numbers serves the first observation and the second meets the end of file: F6501. NULs
// that run to the end of the file count as its end, but NULs with records after them are text and
// cannot be read as a number: F6103. NULs in the skipped part of a record do no harm.
TEST(BadInputNoHang, HugeAndDegenerateDataFilesEndWithAReport) {
  const BigFileCase cases[] = {
      {"one 50 MB line of digits without LF", [] { return std::string(BIG, '7'); }, 2,
       "run-time error F6103: READ(D.DAT)", 1},
      {"one 50 MB line of numbers without LF", [] { return repeated("12.5 3.75 ", BIG); }, 2,
       "run-time error F6501: READ(D.DAT)", 1},
      {"50 MB of blanks", [] { return std::string(BIG, ' '); }, 2, "run-time error F6501: READ(D.DAT)", 1},
      {"50 MB of commas", [] { return std::string(BIG, ','); }, 2, "run-time error F6501: READ(D.DAT)", 1},
      {"50 MB of CR LF", [] { return repeated("\r\n", BIG); }, 2, "run-time error F6501: READ(D.DAT)", 1},
      {"only separators: every value is null, every time 0", [] { return repeated(", \t,\r\n /\r\n", BIG); }, SAMPLES,
       "run-time error M6103: MATH", 131},
      {"50 MB of NUL", [] { return std::string(BIG, '\0'); }, 2, "run-time error F6501: READ(D.DAT)", 1},
      {"50 MB of Ctrl-Z", [] { return std::string(BIG, '\x1A'); }, 2, "run-time error F6501: READ(D.DAT)", 1},
      {"50 MB of NUL before the records", [] { return std::string(BIG, '\0') + goodSamples(); }, SAMPLES,
       "run-time error F6103: READ(D.DAT)", 1},
      {"50 MB of NUL inside a skipped record", [] { return "0 1 " + std::string(BIG, '\0') + "\r\n1 2\r\n2 3\r\n"; }, 3,
       "", 0},
      {"an unclosed apostrophe over 50 MB", [] { return "'" + std::string(BIG, 'x'); }, 2,
       "run-time error F6504: READ(D.DAT)", 1},
      {"an unclosed parenthesis over 50 MB of blanks", [] { return "(" + std::string(BIG, ' '); }, 2,
       "run-time error F6501: READ(D.DAT)", 1},
  };
  for (const BigFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::ScratchDir dir;
    dir.writeFile("D.DAT", c.data());
    e2e::Command command = e2e::programIn(dir.path());
    command.timeout = BIG_FILE_LIMIT;
    // Only 5 trial frequencies, so that the time goes into reading the file and not into the
    // sweep.
    e2e::RunResult run = e2e::runPiped(command, dialogue("D.DAT", "S.DAT", c.count, 5));
    // Tells a hang apart from a wrong ending, which the next check reports.
    EXPECT_FALSE(run.timedOut);
    expectEnding(run, c.report, c.status);
  }
}

// The answers stop just short of the prompt under test, so the read at that prompt is the one that
// meets the end of the input.
struct PromptCase {
  const char* prompt;
  std::string answers;  ///< the answers before the prompt
  std::string shown;    ///< how the output ends: the prompt, then the line end at exit
};

TEST(BadInputNoHang, InputEndingAtEveryPromptIsTheEndOfFile) {
  const std::string n = std::to_string(SAMPLES);
  // The blank-name cases give an empty data file name, which is asked for only when the file is
  // opened, after the frequencies; further blank answers repeat just the "UNIT 1? " part. The
  // literal is split after \x9A because the E that follows is a hexadecimal digit and would be
  // taken into the escape.
  const PromptCase cases[] = {
      {"data file name", "", "NOM DEL FITXER DE DADES (amb extensio)?\r\n"},
      {"number of observations", "D.DAT\n", "NUMERO DE DADES?\r\n"},
      {"spectrum file name", "D.DAT\n" + n + "\n", "NOM DEL FITXER DE SORTIDA (amb extensio)?\r\n"},
      {"number of frequencies", "D.DAT\n" + n + "\nS.DAT\n", "INDICAR EL N\xA7 DE FREQ\x9A" "ENCIES A ESTUDIAR:\r\n"},
      {"folding question", "D.DAT\n" + n + "\nS.DAT\n50\n", "FASE (S/N)?\r\n"},
      {"phase file name", "D.DAT\n" + n + "\nS.DAT\n50\nS\n", "NOM DE L'ARXIU DE SORTIDA (amb extensio)?\r\n"},
      {"closing question", "D.DAT\n" + n + "\nS.DAT\n50\nN\n", "VOL TRACTAR UN ALTRE ARXIU (S/N)?\r\n"},
      {"closing question after folding", "D.DAT\n" + n + "\nS.DAT\n50\nS\nF.DAT\n", "VOL TRACTAR UN ALTRE ARXIU (S/N)?\r\n"},
      {"blank-name prompt", "\n" + n + "\nS.DAT\n50\n", "File name missing or blank - please enter file name\r\nUNIT 1? \r\n"},
      {"blank-name prompt after blank answers", "\n" + n + "\nS.DAT\n50\n  \n\n", "UNIT 1? \r\n"},
  };
  const char* endings[] = {"", "\x1A\r\n"};  // the end of the pipe; a line of Ctrl-Z
  for (const PromptCase& c : cases) {
    for (const char* ending : endings) {
      SCOPED_TRACE(std::string(c.prompt) + (*ending ? ", Ctrl-Z line" : ", end of the pipe"));
      e2e::ScratchDir dir;
      dir.writeFile("D.DAT", goodSamples());
      // Both endings must look the same from outside: a line of Ctrl-Z counts as the end of file
      // just as the closed pipe does.
      e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path()), c.answers + ending);
      EXPECT_TRUE(e2e::exitedWith(run, 1));
      EXPECT_BYTES_EQ("\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n", run.err);
      // Fatal, because the subtraction below is unsigned: output shorter than the expected tail
      // would wrap round to a huge position and make substr throw.
      ASSERT_GE(run.out.size(), c.shown.size());
      EXPECT_BYTES_EQ(c.shown, run.out.substr(run.out.size() - c.shown.size()));
    }
  }
}

// ---- The bad-input campaign ---------------------------------------------------------

/// One more directory entry a case needs, named X.
enum class Extra { None, Directory, Fifo };

// The last two members have defaults, so most rows leave them out; a row that needs another data
// file name must spell out Extra::None first.
struct CampaignCase {
  const char* name;
  std::string data;     ///< the bytes of the data file
  e2e::Stdin input;
  const char* report;   ///< first report line; empty: the stop
  int status;
  Extra extra = Extra::None;
  // The name the data is stored under, which may differ from the one typed: the answer
  // "D.DAT0123456789ABCDEF" reaches the file "D.DAT0123456", its first 12 characters.
  const char* dataName = "D.DAT";
};

TEST(BadInputCampaign, EveryBadInputEndsWithTheStopOrItsReport) {
  const std::string good = goodSamples();
  // Used whole, where the missing CR LF is accepted, and cut again at its last blank, where the
  // fortieth observation has a time but no value and the read meets the end of file.
  const std::string withoutLastLineEnd = good.substr(0, good.size() - 2);
  const std::size_t timeEnd = good.find(' ', good.find_first_not_of(' ', 3 * good.find('\n')));  // in record 4
  // The CR of record 4, at byte 63 + 19 = 82. Bytes inserted before it come after both values, in
  // the part of the record that is skipped.
  const std::size_t valueEnd = good.find('\r', timeEnd);
  // With decimal commas "0.3700" reads as the two values 0 and 3700, which already make up the
  // observation; the times are then whole days and the run still succeeds. Offset 100 is 4 x 21 +
  // 16, inside the value of the fifth record. Every time ends in 0, so replacing "0 " puts one
  // semicolon after each time. A few rows write the count 40 out and must change along with
  // SAMPLES.
  const CampaignCase cases[] = {
      // Line ends and separators.
      {"TAB between values", replaceAll(good, " ", "\t"), dialogue("D.DAT"), "", 0},
      {"LF-only records", replaceAll(good, "\r\n", "\n"), dialogue("D.DAT"), "", 0},
      {"CR-only records: the first CR ends the text of the whole file", replaceAll(good, "\r\n", "\r"), dialogue("D.DAT"),
       "run-time error F6501: READ(D.DAT)", 1},
      {"last record without CR LF", withoutLastLineEnd, dialogue("D.DAT"), "", 0},
      {"last record cut after its time", withoutLastLineEnd.substr(0, withoutLastLineEnd.rfind(' ')), dialogue("D.DAT"),
       "run-time error F6501: READ(D.DAT)", 1},
      {"Ctrl-Z and NULs after the last record", good + e2e::bytes("\x1A\0\0\x1A"), dialogue("D.DAT"), "", 0},
      {"decimal commas split every value in two", replaceAll(good, ".", ","), dialogue("D.DAT"), "", 0},
      {"semicolons between values", replaceAll(good, "0 ", "0;"), dialogue("D.DAT"), "run-time error F6103: READ(D.DAT)", 1},
      // Stray bytes and encodings.
      {"a stray control byte in a value", good.substr(0, 100) + "\x01" + good.substr(100), dialogue("D.DAT"),
       "run-time error F6103: READ(D.DAT)", 1},
      {"a stray 0xFF between time and value", good.substr(0, timeEnd) + " \xFF" + good.substr(timeEnd), dialogue("D.DAT"),
       "run-time error F6103: READ(D.DAT)", 1},
      {"a stray 0xFF after the value is skipped with its record", good.substr(0, valueEnd) + " \xFF" + good.substr(valueEnd),
       dialogue("D.DAT"), "", 0},
      {"Ctrl-Z inside the text", good.substr(0, 100) + "\x1A" + good.substr(100), dialogue("D.DAT"),
       "run-time error F6103: READ(D.DAT)", 1},
      {"NUL inside the text", good.substr(0, 100) + std::string(1, '\0') + good.substr(100), dialogue("D.DAT"),
       "run-time error F6103: READ(D.DAT)", 1},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF" + good, dialogue("D.DAT"), "run-time error F6103: READ(D.DAT)", 1},
      {"UTF-16 text", utf16(good), dialogue("D.DAT"), "run-time error F6103: READ(D.DAT)", 1},
      {"a header line", "TIME VALUE\r\n" + good, dialogue("D.DAT"), "run-time error F6103: READ(D.DAT)", 1},
      {"an empty data file", "", dialogue("D.DAT"), "run-time error F6501: READ(D.DAT)", 1},
      // What the names reach.
      {"a data file that is a FIFO", good, dialogue("X"), "run-time error F6412: OPEN(X)", 1, Extra::Fifo},
      {"/dev/zero as the data file", good, dialogue("/dev/zero"), "run-time error F6103: READ(/dev/zero)", 1},
      {"a spectrum file that is a directory", good, dialogue("D.DAT", "X"), "run-time error F6421: WRITE(X)", 1, Extra::Directory},
      {"a spectrum file that is a FIFO", good, dialogue("D.DAT", "X"), "run-time error F6412: OPEN(X)", 1, Extra::Fifo},
      {"a phase file that is a directory", good, foldingDialogue("X"), "run-time error F6421: WRITE(X)", 1, Extra::Directory},
      {"the null device as the spectrum file: nothing to read back", good, dialogue("D.DAT", "NUL"),
       "run-time error F6501: READ(NUL)", 1},
      {"blanks inside the names", good, "MY DATA.DAT\n40\nMY OUT.DAT\n50\nS\nMY FASE.DAT\nN\n", "", 0, Extra::None,
       "MY DATA.DAT"},
      {"a name longer than 12 characters is cut", good, dialogue("D.DAT0123456789ABCDEF"), "", 0, Extra::None,
       "D.DAT0123456"},
      {"a name line of 10000 characters", good, dialogue(std::string(10000, 'N')), "run-time error F6501: READ(NNNNNNNNNNNN)", 1},
      {"a tab and 0xFF in the spectrum name", good, dialogue("D.DAT", "S\t\xFF.DAT"), "", 0},
      // Standard input.
      {"answers with CR LF", good, replaceAll(dialogue("D.DAT"), "\n", "\r\n"), "", 0},
      {"200000 blanks for a count, then the end", good, "D.DAT\n" + std::string(200000, ' ') + "\n",
       "run-time error F6501: READ(CON)", 1},
      {"a byte order mark before a count", good, "D.DAT\n\xEF\xBB\xBF" "40\n", "run-time error F6101: READ(CON)", 1},
  };
  for (const CampaignCase& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::ScratchDir dir;
    // Written even where the answers name another file, so the final comparison also covers a
    // D.DAT the run should not have touched.
    dir.writeFile(c.dataName, c.data);
    if (c.extra == Extra::Directory) std::filesystem::create_directory(dir.pathOf("X"));
    if (c.extra == Extra::Fifo) {
      // No process holds the other end, so an ordinary one-way open of the FIFO would wait without
      // end; the expected F6412 shows that it is refused instead. Fatal, since a missing X would
      // be treated as a new file.
      ASSERT_EQ(::mkfifo(dir.pathOf("X").c_str(), 0666), 0);
    }
    e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path()), c.input);
    expectEnding(run, c.report, c.status);
    EXPECT_BYTES_EQ(c.data, dir.readFile(c.dataName));
  }
}

// The modes are set after the files are made and before the run. A data mode of 0000 is a real
// mode, unlike the 0 of the spectrum.
struct PermissionCase {
  const char* name;
  mode_t dataMode, spectrumMode, directoryMode;  ///< 0 for the spectrum: no such file
  const char* report;
};

TEST(BadInputCampaign, RefusedAccessEndsWithItsReport) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  // A spectrum that exists but is read-only passes the OPEN and fails at the first WRITE; a
  // write-only one is written in full and fails when it is read back. A directory without write
  // permission matters only if S.DAT has to be created, hence the OPEN failure there.
  const PermissionCase cases[] = {
      {"unreadable data file", 0000, 0, 0755, "run-time error F6414: OPEN(D.DAT)"},
      {"read-only spectrum file", 0644, 0444, 0755, "run-time error F6421: WRITE(S.DAT)"},
      {"write-only spectrum file, read back for the peak", 0644, 0222, 0755, "run-time error F6500: READ(S.DAT)"},
      {"no spectrum file and a read-only directory", 0644, 0, 0555, "run-time error F6414: OPEN(S.DAT)"},
  };
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::ScratchDir dir;
    const std::string data = goodSamples();
    dir.writeFile("D.DAT", data);
    // Created empty while the directory is still writable; the modes follow, the directory's last.
    if (c.spectrumMode != 0) dir.writeFile("S.DAT", "");
    ::chmod(dir.pathOf("D.DAT").c_str(), c.dataMode);
    if (c.spectrumMode != 0) ::chmod(dir.pathOf("S.DAT").c_str(), c.spectrumMode);
    ::chmod(dir.path().c_str(), c.directoryMode);
    e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path()), dialogue("D.DAT"));
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(dir.pathOf("D.DAT").c_str(), 0644);
    // Checked only after the directory and D.DAT have their usual modes back: with mode 0000 the
    // comparison below could not read the file, and a read-only directory could not be emptied.
    expectEnding(run, c.report, 1);
    EXPECT_BYTES_EQ(data, dir.readFile("D.DAT"));
  }
}

}  // namespace
