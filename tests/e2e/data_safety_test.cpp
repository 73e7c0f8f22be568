// The real program where data is at risk: closed standard descriptors, a reader
// that goes away, output the system takes only in part, and termination
// signals. Whatever happens, the data file stays as it was and every file
// written holds whole records only.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dialogue_script.h"

namespace {

using namespace dialogue;

constexpr std::size_t SPECTRUM_LENGTH = 64;
constexpr std::size_t PHASE_LENGTH = 32;

/// `count` observations of a period of 3.1 days, one CR LF record each.
std::string periodicSamples(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char record[64];
    const double time = i * 0.37;
    std::snprintf(record, sizeof record, "%9.4f %9.4f\r\n", time, 10 + std::sin(time * 2 * M_PI / 3.1));
    text += record;
  }
  return text;
}

const std::string DATA = periodicSamples(40);

/// The bytes of a file the run should have left, or "(missing)" so the check fails.
std::string fileAfter(const e2e::ScratchDir& dir, const std::string& name) {
  return dir.exists(name) ? dir.readFile(name) : "(missing)";
}
const std::string FOLDING_RUN = ask("D.DAT", "40", "S.DAT", "50") + "S\nP.DAT\nN\n";

// ---- Standard descriptors ----------------------------------------------------------

struct ClosedCase {
  const char* corner;
  e2e::Stream out, err;
  e2e::Stdin input;
  int status;
  std::string report;  // standard error, whole; checked when it is a pipe
};

// A closed descriptor reads and writes as /dev/null, so the data file opened
// next never becomes standard output (where the dialogue would overwrite it)
// or standard error (where a report would).
TEST(ClosedDescriptor, NoUnitLandsOnAStandardDescriptor) {
  const ClosedCase cases[] = {
      {"StandardOutputClosed", e2e::Stream::Closed, e2e::Stream::Pipe, FOLDING_RUN, 0, ""},
      {"StandardErrorClosedAtAFailure", e2e::Stream::Pipe, e2e::Stream::Closed, ask("D.DAT", "41", "S.DAT", "50"), 1,
       ""},
      {"StandardInputClosedIsAnEmptyInput", e2e::Stream::Pipe, e2e::Stream::Pipe, e2e::Stdin::closed(), 1,
       "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"},
  };
  for (const ClosedCase& c : cases) {
    SCOPED_TRACE(c.corner);
    e2e::ScratchDir dir;
    dir.writeFile("D.DAT", DATA);
    e2e::Command command = e2e::programIn(dir.path());
    command.stdoutStream = c.out;
    command.stderrStream = c.err;
    e2e::RunResult run = e2e::runPiped(command, c.input);
    EXPECT_TRUE(e2e::exitedWith(run, c.status));
    EXPECT_BYTES_EQ(c.report, run.err);
    EXPECT_BYTES_EQ(DATA, dir.readFile("D.DAT"));
    if (c.status == 0) {
      EXPECT_TRUE(hasRecords(fileAfter(dir, "S.DAT"), 50, SPECTRUM_LENGTH));
      EXPECT_TRUE(hasRecords(fileAfter(dir, "P.DAT"), 40, PHASE_LENGTH));
    }
  }
}

// ---- A reader that goes away -------------------------------------------------------

struct BrokenPipeCase {
  const char* corner;
  std::string answers;
  int status;
  std::string report;
};

// Every write to standard output meets EPIPE: it is not reported, and the run
// goes on to its own end.
TEST(BrokenPipe, TheRunGoesOnAndEndsWithItsOwnStatus) {
  const BrokenPipeCase cases[] = {
      {"TheStop", FOLDING_RUN, 0, ""},
      {"AFailure", ask("D.DAT", "40", "S.DAT", "0"), 131,
       "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by 0\r\n"},
  };
  for (const BrokenPipeCase& c : cases) {
    SCOPED_TRACE(c.corner);
    e2e::ScratchDir dir;
    dir.writeFile("D.DAT", DATA);
    e2e::Command command = e2e::programIn(dir.path());
    command.stdoutStream = e2e::Stream::ReaderGone;
    e2e::RunResult run = e2e::runPiped(command, c.answers);
    EXPECT_TRUE(e2e::exitedWith(run, c.status));
    EXPECT_BYTES_EQ(c.report, run.err);
    if (c.status == 0) {
      EXPECT_TRUE(hasRecords(fileAfter(dir, "S.DAT"), 50, SPECTRUM_LENGTH));
      EXPECT_TRUE(hasRecords(fileAfter(dir, "P.DAT"), 40, PHASE_LENGTH));
    }
  }
}

// ---- Output the system takes only in part ------------------------------------------

// A file size limit makes a write stop part-way with EFBIG: a full device. The
// spectrum's second block reaches the 2000-byte limit inside record 31, so the
// file is cut back to the 30 records before it.
TEST(FileSizeLimit, SpectrumIsCutBackToItsLastWholeRecord) {
  e2e::ScratchDir dir;
  dir.writeFile("D.DAT", DATA);
  dir.writeFile("S.DAT", std::string(5000, 'o'));  // an older, longer spectrum
  e2e::Command command = e2e::programIn(dir.path());
  command.fileSizeLimit = 2000;
  e2e::RunResult run = e2e::runPiped(command, ask("D.DAT", "40", "S.DAT", "500") + "N\nN\n");
  EXPECT_TRUE(e2e::exitedWith(run, 1));
  EXPECT_BYTES_EQ("\r\nrun-time error F6422: WRITE(S.DAT)\r\n- no space left on device\r\n", run.err);
  EXPECT_TRUE(hasRecords(fileAfter(dir, "S.DAT"), 30, SPECTRUM_LENGTH));
  EXPECT_BYTES_EQ(DATA, dir.readFile("D.DAT"));
}

TEST(FileSizeLimit, StandardOutputPastTheLimitIsAFullDevice) {
  e2e::ScratchDir dir;
  dir.writeFile("D.DAT", DATA);
  e2e::Command command = e2e::programIn(dir.path());
  command.fileSizeLimit = 100;
  e2e::RunResult run = e2e::runPiped(command, FOLDING_RUN, "OUT.TXT");
  EXPECT_TRUE(e2e::exitedWith(run, 1));
  EXPECT_BYTES_EQ("\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n", run.err);
  EXPECT_EQ(fileAfter(dir, "OUT.TXT").size(), 100u);
  EXPECT_BYTES_EQ(DATA, dir.readFile("D.DAT"));
}

// ---- Termination signals -----------------------------------------------------------

/// 20000 observations and 100000 trial frequencies: 2 x 10^9 pairs, written
/// in many runs of records (the run ends at the signal, so their number costs
/// nothing).
constexpr int LONG_SWEEP_FREQUENCIES = 100000;
const std::string LONG_SWEEP = ask("D.DAT", "20000", "S.DAT", std::to_string(LONG_SWEEP_FREQUENCIES));

// Signalled while the sweep writes the spectrum, the run writes out the records
// it holds, leaves the spectrum with whole records only, ends the open
// "TREBALLANT..." line and ends as killed by the signal. The spectrum is
// looked at with the program stopped, and the signal comes while it still is,
// once the file holds a whole record and less than half of them: the program
// looks at signals again long before it could write the other half, so the
// signal comes in the middle of the sweep however fast the machine is.
TEST(Signal, DuringTheSweepLeavesWholeRecords) {
  const std::string data = periodicSamples(20000);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signalNumber));
    e2e::ScratchDir dir;
    dir.writeFile("D.DAT", data);
    const std::string spectrumPath = dir.pathOf("S.DAT");
    off_t sizeSeen = 0;
    const auto partWritten = [&](std::string_view) {
      struct stat status {};
      if (::stat(spectrumPath.c_str(), &status) != 0) return false;
      sizeSeen = status.st_size;
      return sizeSeen >= static_cast<off_t>(SPECTRUM_LENGTH + 2) &&
             sizeSeen < static_cast<off_t>(LONG_SWEEP_FREQUENCIES / 2 * (SPECTRUM_LENGTH + 2));
    };
    e2e::RunResult run = e2e::runInPty(e2e::programIn(dir.path()),
                                       {e2e::sendNow(LONG_SWEEP), e2e::waitFor(WORKING, ""),
                                        e2e::waitUntil(partWritten, "").withSignal(signalNumber).whileStopped()},
                                       e2e::Terminal{false, false, false});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, signalNumber) << run.ending() << " " << run.stalled;
    EXPECT_BYTES_EQ(joined(TITLES + QUESTIONS) + CRLF, run.out);
    EXPECT_BYTES_EQ("", run.err);
    const std::string spectrum = fileAfter(dir, "S.DAT");
    const int records = static_cast<int>(spectrum.size() / (SPECTRUM_LENGTH + 2));
    EXPECT_TRUE(hasRecords(spectrum, records, SPECTRUM_LENGTH));
    EXPECT_GE(static_cast<off_t>(spectrum.size()), sizeSeen);
    EXPECT_GT(records, 0);
    EXPECT_LT(records, LONG_SWEEP_FREQUENCIES);
    EXPECT_BYTES_EQ(data, dir.readFile("D.DAT"));
  }
}

struct PromptSignalCase {
  const char* corner;
  std::vector<e2e::Step> steps;
  int signal;
  std::string shown;  // the terminal's bytes at the end
};

// A read blocked on the terminal wakes for the signal. The read had ended the
// prompt's line, which counts as open until the read ends, so the exit
// sequence ends it once more, as after any ending at a prompt.
TEST(Signal, AtAPromptWakesTheRead) {
  const PromptSignalCase cases[] = {
      {"SigintAtTheCount", {type(ASK_DATA, "D.DAT"), e2e::waitFor(ASK_COUNT + CRLF, "").withSignal(SIGINT)},
       SIGINT, joined(firstCycleThrough(ASK_COUNT)) + CRLF + CRLF},
      {"SighupAtTheBlankNamePrompt",
       {type(ASK_DATA, ""), type(ASK_COUNT, "40"), type(ASK_SPECTRUM, "S.DAT"), type(ASK_FREQUENCIES, "5"),
        e2e::waitFor("UNIT 1? ", "").withSignal(SIGHUP)},
       SIGHUP, joined(TITLES + QUESTIONS) + CRLF + blankNamePrompt(1) + CRLF},
  };
  for (const PromptSignalCase& c : cases) {
    SCOPED_TRACE(c.corner);
    e2e::ScratchDir dir;
    dir.writeFile("D.DAT", DATA);
    e2e::RunResult run = e2e::runInPty(e2e::programIn(dir.path()), c.steps);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, c.signal) << run.ending();
    EXPECT_BYTES_EQ(c.shown, run.out);
    EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"D.DAT"});
  }
}

// A unit opened by a path that leads to the terminal reads it like a file; a
// read blocked there wakes for the signal too, and the run ends killed by it.
TEST(Signal, AtAUnitReadFromTheTerminalWakesTheRead) {
  e2e::ScratchDir dir;
  e2e::Command command = e2e::programIn(dir.path());
  e2e::RunResult run = e2e::runInPty(command, {e2e::sendNow(ask("/dev/tty", "2", "S.DAT", "5")), e2e::waitFor(WORKING, ""),
                                               e2e::waitQuiet(e2e::milliseconds(300), "").withSignal(SIGTERM)},
                                     e2e::Terminal{false, false, false});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, SIGTERM) << run.ending();
  EXPECT_BYTES_EQ(joined(TITLES + QUESTIONS) + CRLF, run.out);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{});
}

// A data file whose few records are followed by a terabyte of hole (a sparse
// file, its NUL bytes never stored): the look-ahead for the text's end passes
// over the hole unread, so the observations missing are found at once, where
// reading the NUL bytes would hold the run for hours. A signal during a long
// look-ahead over stored padding ends the run as killed by it (the unit test
// TextUnitTest.ASignalEndsTheLookAheadOverPadding). The data file is left as it was.
TEST(SparseFile, ATerabyteOfHoleEndsAtOnceAtTheEndOfTheText) {
  constexpr off_t PADDED_SIZE = off_t{1} << 40;
  e2e::ScratchDir dir;
  dir.writeFile("D.DAT", "1 5\r\n2 6\r\n3 7\r\n");
  ASSERT_EQ(::truncate(dir.pathOf("D.DAT").c_str(), PADDED_SIZE), 0) << std::strerror(errno);
  {
    const int descriptor = ::open(dir.pathOf("D.DAT").c_str(), O_RDONLY);
    const bool told = ::lseek(descriptor, 1 << 20, SEEK_DATA) < 0 && errno == ENXIO;
    ::close(descriptor);
    if (!told) GTEST_SKIP() << "this file system does not tell its holes";
  }
  e2e::Command command = e2e::programIn(dir.path());
  e2e::RunResult run = e2e::runPiped(command, ask("D.DAT", "10", "S.DAT", "5") + "N\nN\n");
  EXPECT_FALSE(run.timedOut);
  EXPECT_TRUE(e2e::exitedWith(run, 1)) << run.ending();
  EXPECT_BYTES_EQ("\r\nrun-time error F6501: READ(D.DAT)\r\n- end of file encountered\r\n", run.err);
  struct stat status;
  ASSERT_EQ(::stat(dir.pathOf("D.DAT").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, PADDED_SIZE);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"D.DAT"});
}

// A spectrum written to the terminal by its path shares the screen with the
// progress line, which would then overwrite records; no progress is shown,
// though its clock is stepped so that it would show at once. After the sweep
// the peak search reads the spectrum back from the terminal: the end of input
// typed once every record is on the screen ends that read, and the run, so
// everything the sweep wrote after its records is on the screen too, however
// long the sweep takes.
TEST(SweepProgressOnTheTerminal, NotShownWhenTheSpectrumGoesThere) {
  e2e::ScratchDir dir;
  dir.writeFile("D.DAT", periodicSamples(2000));
  e2e::Command command = e2e::programIn(dir.path());
  command.env.push_back("DFTPERIOD_THREADS=2");
  command.env.push_back("DFTPERIOD_PROGRESS_CLOCK_STEP=0.5");
  const auto everyRecord = [](std::string_view out) {
    const std::size_t working = out.find(WORKING);
    return working != std::string_view::npos && std::count(out.begin() + working, out.end(), '\n') >= 60000;
  };
  e2e::RunResult run = e2e::runInPty(command, {e2e::sendNow(ask("D.DAT", "2000", "/dev/tty", "60000")), e2e::waitFor(WORKING, ""),
                                               e2e::waitUntil(everyRecord, "\x04")});
  EXPECT_FALSE(run.timedOut);
  EXPECT_TRUE(e2e::exitedWith(run, 1)) << run.ending();
  EXPECT_BYTES_EQ("\r\nrun-time error F6501: READ(/dev/tty)\r\n- end of file encountered\r\n", run.err);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out.substr(0, 2000);
  // The records, each on a line of its own, and the line end of the run's end.
  const std::size_t working = run.out.find(WORKING);
  ASSERT_NE(working, std::string::npos);
  EXPECT_EQ(std::count(run.out.begin() + static_cast<std::ptrdiff_t>(working), run.out.end(), '\n'), 60001);
  EXPECT_TRUE(run.out.ends_with("\r\n\r\n")) << e2e::visible(run.out.substr(run.out.size() - 200));
}

// A signal the program was started with ignored (nohup, a background job)
// stays ignored: the read goes on and the run ends its own way.
TEST(Signal, IgnoredAtStartStaysIgnored) {
  e2e::ScratchDir dir;
  e2e::Command command = e2e::programIn(dir.path());
  command.args = {"-c", "trap '' INT; exec \"$0\"", command.program};
  command.program = "/bin/sh";
  // An ignored signal is dropped as it is sent, so the end of input typed after
  // it is read, however soon it comes.
  e2e::RunResult run = e2e::runInPty(command, {e2e::waitFor(ASK_DATA + CRLF, "").withSignal(SIGINT), e2e::sendNow("\x04")});
  EXPECT_TRUE(e2e::exitedWith(run, 1));
  EXPECT_BYTES_EQ(joined(firstCycleThrough(ASK_DATA)) + CRLF + CRLF, run.out);
}

// ---- Usage -------------------------------------------------------------------------

TEST(Usage, HelpOrVersionAloneIsTheOnlyOption) {
  {
    e2e::ScratchDir dir;
    e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path(), {"--help"}), "");
    EXPECT_TRUE(e2e::exitedWith(run, 0));
    EXPECT_EQ(run.out.rfind("Usage: dftperiod [FILE...]\n", 0), 0u) << run.out;
    for (const char* told : {"spectrum file", "phase file", "Exit status: 0", "129, 131, 132", "dftkit", "./--help"}) {
      EXPECT_NE(run.out.find(told), std::string::npos) << told;
    }
    EXPECT_BYTES_EQ("", run.err);
    EXPECT_TRUE(dir.fileNames().empty());
  }
  {
    e2e::ScratchDir dir;
    e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path(), {"--version"}), "");
    EXPECT_TRUE(e2e::exitedWith(run, 0));
    EXPECT_BYTES_EQ("dftperiod " DFT_VERSION "\n", run.out);
    EXPECT_BYTES_EQ("", run.err);
    EXPECT_TRUE(dir.fileNames().empty());
  }
  // With another argument beside it, --help is a file name like any other.
  e2e::ScratchDir dir;
  e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path(), {"--help", "--version"}), ask("", "5", "S.DAT", "4"));
  EXPECT_TRUE(e2e::exitedWith(run, 1));
  EXPECT_BYTES_EQ("\r\nrun-time error F6501: READ(--help)\r\n- end of file encountered\r\n", run.err);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"--help"});
}

// A data file named --version is reached as ./--version, and the dialogue
// runs on it as on any other: its blank name takes one argument at each of
// the two openings of the data file, the scan's and the sweep's.
TEST(Usage, DataFileNamedLikeTheOptionIsGivenWithItsFolder) {
  e2e::ScratchDir dir;
  dir.writeFile("--version", "1 2\r\n2 3\r\n3 1\r\n4 2\r\n");
  e2e::RunResult run = e2e::runPiped(e2e::programIn(dir.path(), {"./--version", "./--version"}),
                                     ask("", "4", "S.DAT", "4") + "N\nN\n");
  EXPECT_TRUE(e2e::exitedWith(run, 0)) << run.err;
  EXPECT_NE(run.out.find("Stop - Program terminated."), std::string::npos) << run.out;
}

}  // namespace
