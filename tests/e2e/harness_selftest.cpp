// Tests of the end-to-end harness itself, against the shell and against stand-in
// programs played by this very binary.
#include "harness.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using e2e::milliseconds;

// ---- Stand-ins ---------------------------------------------------------------------
// Started with STAND_IN_VARIABLE set, this binary plays a tiny program instead of
// running the tests; the choice is made before main, so gtest never starts.

constexpr const char* STAND_IN_VARIABLE = "DFT_E2E_STAND_IN";
constexpr int ECHO_EXIT_STATUS = 7;

// Loops because write may accept only part of the text, above all on a pipe or terminal; each pass
// resumes at the first unsent byte. There is no buffer of its own, so output order is call order.
void put(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put <= 0) ::_exit(3);
    done += static_cast<std::size_t>(put);
  }
}

// isatty gives 1 for a terminal and 0 otherwise, so a run with only standard error captured apart
// reports "TTY 1 1 0".
std::string ttyReport() {
  return "TTY " + std::to_string(::isatty(0)) + " " + std::to_string(::isatty(1)) + " " +
         std::to_string(::isatty(2)) + "\n";
}

// "report": tells which standard streams are terminals, says "E" on stderr, exits 0.
// "echo": the same report, then "PROMPT", one read, "GOT <n>:<bytes>", until a read
// gets no bytes; then "EOF" and exit status ECHO_EXIT_STATUS.
[[noreturn]] void playStandIn(const std::string& role) {
  put(1, ttyReport());
  put(2, "E\n");
  if (role == "echo") {
    while (true) {
      put(1, "PROMPT");
      char line[8192];
      // In canonical mode one read returns at most one line, and 8192 bytes exceeds the longest
      // line the terminal holds, so a line is not split over two GOT reports.
      ssize_t got = ::read(0, line, sizeof line);
      if (got < 0) ::_exit(2);
      if (got == 0) break;
      // The count includes the line end, and that line end is also what finishes the report:
      // reading "one\n" prints "GOT 4:one\n" with no newline added here.
      put(1, "GOT " + std::to_string(got) + ":" + std::string(line, static_cast<std::size_t>(got)));
    }
    put(1, "EOF\n");
    ::_exit(ECHO_EXIT_STATUS);
  }
  ::_exit(0);
}

// The initializer runs during static initialization, which is what puts the choice ahead of main.
// It may read STAND_IN_VARIABLE because that is a constant expression, set before any dynamic
// initialization. Without the variable in the environment it just yields true and the tests run.
const bool STAND_IN_CHECKED = [] {
  if (const char* role = std::getenv(STAND_IN_VARIABLE)) playStandIn(role);
  return true;
}();

e2e::Command standIn(const std::string& role) {
  e2e::Command command;
  // The link is resolved here, in the test process, to the absolute path of this binary, so the
  // command does not depend on a working directory or on PATH.
  command.program = std::filesystem::read_symlink("/proc/self/exe").string();
  command.env = {std::string(STAND_IN_VARIABLE) + "=" + role};
  return command;
}

// Arguments appended after the script become $0, $1 and so on inside it, as sh -c defines.
e2e::Command shell(const std::string& script) {
  e2e::Command command;
  command.program = "/bin/sh";
  command.args = {"-c", script};
  return command;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- Bytes and scratch directory ---------------------------------------------------

TEST(HarnessBytes, HeaderExamples) {
  EXPECT_EQ(e2e::bytes("a\0b").size(), 3u);
  EXPECT_EQ(e2e::visible("A\r\n\x80"), "A\\r\\n\\x80");
  // Space and tilde are the two ends of the printable range and stay as they are, while 0x7F just
  // above the tilde is escaped. The NUL needs bytes(), since a plain literal would end there.
  EXPECT_EQ(e2e::visible(e2e::bytes("\t\\\0\x1A\x7F ~")), "\\t\\\\\\x00\\x1A\\x7F ~");
}

TEST(HarnessBytes, MismatchShowsFirstDifferingOffset) {
  EXPECT_TRUE(e2e::sameBytes("e", "a", e2e::bytes("x\0y"), e2e::bytes("x\0y")));
  auto differ = e2e::sameBytes("e", "a", "NUMERO\r\nDADES", "NUMERO\nDADES");
  ASSERT_FALSE(differ);
  std::string message = differ.message();
  // "NUMERO" fills offsets 0 to 5 in both strings; at offset 6 one has CR and the other LF.
  EXPECT_TRUE(contains(message, "first difference at offset 6")) << message;
  EXPECT_TRUE(contains(message, "NUMERO\\r\\nDADES")) << message;
  auto shorter = e2e::sameBytes("e", "a", "AB", "A");
  EXPECT_TRUE(contains(shorter.message(), "offset 1")) << shorter.message();
  // The strings agree at offset 0 and the actual one stops before offset 1, so the message marks
  // its end instead of showing a byte.
  EXPECT_TRUE(contains(shorter.message(), "A<end>")) << shorter.message();
}

TEST(HarnessScratch, FilesAndRemoval) {
  // Declared outside the block so the path outlives the directory object and its removal can be
  // checked afterwards. If an expectation in the block fails, the directory is kept and the last
  // check fails too.
  std::string kept;
  {
    e2e::ScratchDir dir;
    kept = dir.path();
    const std::string data = e2e::bytes("1 2\r\n\0\x1A\xFF");
    dir.writeFile("DATA.DAT", data);
    dir.makeSymlink("NOWHERE", "LINK");
    EXPECT_BYTES_EQ(data, dir.readFile("DATA.DAT"));
    EXPECT_TRUE(dir.exists("LINK"));  // dangling, yet an entry
    EXPECT_FALSE(dir.exists("OTHER"));
    EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"DATA.DAT", "LINK"}));
    EXPECT_THROW(dir.readFile("OTHER"), std::runtime_error);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// ---- Piped runs --------------------------------------------------------------------

struct PipedCase {
  const char* name;
  const char* script;
  e2e::Stdin input;
  std::string out, err;
  int status;
};

TEST(HarnessPiped, StreamsAndStatus) {
  e2e::ScratchDir dir;
  dir.writeFile("in.txt", "from a file\n");
  // The readlink scripts use $$, the shell's own process id, so they inspect the descriptor the
  // shell was started with. With descriptor 0 closed there is no such link, readlink fails and the
  // fallback prints "closed".
  const PipedCase cases[] = {
      {"binary bytes through cat", "cat; printf 'E\\n' >&2; exit 3",
       e2e::bytes("a\0b\r\n\xFF"), e2e::bytes("a\0b\r\n\xFF"), "E\n", 3},
      {"stdin from a file under workDir", "cat", e2e::Stdin::fromFile("in.txt"), "from a file\n", "", 0},
      {"stdin /dev/null", "readlink /proc/$$/fd/0 || echo closed", e2e::Stdin::devNull(), "/dev/null\n", "", 0},
      {"stdin closed", "readlink /proc/$$/fd/0 || echo closed", e2e::Stdin::closed(), "closed\n", "", 0},
  };
  for (const PipedCase& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Command command = shell(c.script);
    command.workDir = dir.path();
    e2e::RunResult run = e2e::runPiped(command, c.input);
    EXPECT_TRUE(e2e::exitedWith(run, c.status));
    EXPECT_BYTES_EQ(c.out, run.out);
    EXPECT_BYTES_EQ(c.err, run.err);
  }
}

TEST(HarnessPiped, ArgumentsEnvironmentWorkDirAndStdoutFile) {
  e2e::ScratchDir dir;
  e2e::Command command = shell(R"(printf '%s|%s|%s|' "$0" "$1" "$LC_ALL"; pwd; cat)");
  // "zero" lands in $0 and "one two" in $1; the space surviving inside $1 shows that arguments are
  // passed on without being split again.
  command.args.insert(command.args.end(), {"zero", "one two"});
  command.workDir = dir.path();
  command.env = {"LC_ALL=C"};
  e2e::RunResult run = e2e::runPiped(command, "typed", "captured.txt");
  EXPECT_TRUE(e2e::exitedWith(run, 0));
  EXPECT_EQ(run.out, "");
  EXPECT_BYTES_EQ("zero|one two|C|" + dir.path() + "\ntyped", dir.readFile("captured.txt"));
}

TEST(HarnessPiped, LargeInputAndOutputsDoNotDeadlock) {
  std::string input(5'000'000, '\0');
  // The pattern repeats every 251 bytes, a prime, so a block of a power-of-two size that was lost,
  // doubled or swapped would not line up again. It starts 0, 131, 11 (262 % 251).
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 131 % 251);
  // The shell writes 3,000,000 bytes to standard error before cat reads any input. Both amounts
  // far exceed a pipe's capacity, so a harness that sent all input first, or drained one output
  // before the other, would block for good.
  e2e::RunResult run = e2e::runPiped(shell("head -c 3000000 /dev/zero >&2; cat"), input);
  EXPECT_TRUE(e2e::exitedWith(run, 0));
  // A plain comparison keeps a failure message down to a size; EXPECT_EQ would print megabytes.
  EXPECT_TRUE(run.out == input) << run.out.size() << " bytes came back";
  EXPECT_EQ(run.err.size(), 3'000'000u);
}

TEST(HarnessPiped, TimeoutKillsTheProcessGroup) {
  // Because echo follows, sleep runs as a child of the shell. Killing the shell alone would leave
  // sleep holding the output pipes open for 30 seconds, so the whole group has to go.
  e2e::Command command = shell("sleep 30; echo late");
  command.timeout = milliseconds(300);
  e2e::RunResult run = e2e::runPiped(command);
  EXPECT_TRUE(run.timedOut);
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(run.exitStatus, -1);
  EXPECT_EQ(run.out, "");
}

TEST(HarnessPiped, DeathBySignalIsToldApart) {
  // The shell signals itself after printing, so the test also shows that output written before a
  // death by signal is still collected.
  e2e::RunResult run = e2e::runPiped(shell("printf partial; kill -TERM $$"));
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, SIGTERM);
  EXPECT_EQ(run.exitStatus, -1);
  EXPECT_EQ(run.out, "partial");
  auto verdict = e2e::exitedWith(run, 0);
  EXPECT_FALSE(verdict);
  EXPECT_TRUE(contains(verdict.message(), "killed by signal 15")) << verdict.message();
}

// The child's streams and limits as a Command asks: closed descriptors, a
// pipe whose reader is gone, a file size limit, and only 0..2 inherited.
TEST(HarnessPiped, StreamSetupsAndLimits) {
  // The verdict travels over standard error in each case, since standard output may be the stream
  // that is unusable; `shown` is what must arrive there.
  struct Case { const char* script; e2e::Stream out, err; long fileSizeLimit; const char* shown; };
  // Ignoring PIPE and XFSZ turns a fatal signal into a failed write, so the shell survives to run
  // the part after ||. With a limit of 4, the 8 bytes for F do not fit; the limit covers regular
  // files only, so "limited" still passes through the pipe.
  const Case cases[] = {
      {"printf y 2>/dev/null || echo closed >&2", e2e::Stream::Closed, e2e::Stream::Pipe, -1, "closed\n"},
      {"trap '' PIPE; printf y 2>/dev/null || echo gone >&2", e2e::Stream::ReaderGone, e2e::Stream::Pipe, -1, "gone\n"},
      {"trap '' XFSZ; printf 12345678 2>/dev/null >F || echo limited >&2", e2e::Stream::Pipe, e2e::Stream::Pipe, 4,
       "limited\n"},
      // ls lists its own descriptors: the standard three and the one it reads the list with.
      {"exec ls /proc/self/fd >&2", e2e::Stream::Pipe, e2e::Stream::Pipe, -1, "0\n1\n2\n3\n"},
  };
  for (const Case& c : cases) {
    e2e::ScratchDir dir;
    e2e::Command command = shell(c.script);
    command.workDir = dir.path();
    command.stdoutStream = c.out;
    command.stderrStream = c.err;
    command.fileSizeLimit = c.fileSizeLimit;
    e2e::RunResult run = e2e::runPiped(command);
    EXPECT_EQ(run.err, c.shown) << c.script;
  }
}

// The signal reaches the program itself (exec: the shell would wait for a child
// before it died of it), at once, long before the sleep would end.
TEST(HarnessPty, SignalAfterAWait) {
  e2e::RunResult run = e2e::runInPty(shell("printf ready; exec sleep 30"), {e2e::waitFor("ready", "").withSignal(SIGINT)});
  // Had the signal been lost, sleep would end normally after 30 seconds, well inside the default
  // run limit, and the signal check below would see 0.
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, SIGINT) << run.ending();
}

// A condition wait holds the signal back until the output shows three line
// ends, which no one text marks.
TEST(HarnessPty, SignalOnceAConditionHolds) {
  const auto threeLines = [](std::string_view out) { return std::count(out.begin(), out.end(), '\n') >= 3; };
  e2e::RunResult run = e2e::runInPty(shell("printf 'a\\n'; printf 'b\\n'; printf 'c\\n'; exec sleep 30"),
                                     {e2e::waitUntil(threeLines, "").withSignal(SIGTERM)});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, SIGTERM) << run.ending();
  EXPECT_EQ(run.out, "a\nb\nc\n");
}

// A condition looked at with the program stopped: the program appends a line
// to a file as fast as it can, the condition holds once the file has three,
// and the signal comes before the program runs again: the file is left as
// the condition saw it, not a line longer.
TEST(HarnessPty, SignalWhileStoppedComesBeforeTheProgramRunsAgain) {
  e2e::ScratchDir dir;
  e2e::Command command = shell("i=0; while :; do i=$((i+1)); echo $i >>F; done");
  command.workDir = dir.path();
  std::string seen;
  const auto threeLines = [&](std::string_view) {
    if (!dir.exists("F")) return false;
    seen = dir.readFile("F");
    return std::count(seen.begin(), seen.end(), '\n') >= 3;
  };
  e2e::RunResult run = e2e::runInPty(command, {e2e::waitUntil(threeLines, "").withSignal(SIGTERM).whileStopped()});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, SIGTERM) << run.ending();
  EXPECT_GE(std::count(seen.begin(), seen.end(), '\n'), 3);
  EXPECT_EQ(dir.readFile("F"), seen);
}

TEST(HarnessPiped, ProgramThatCannotStartThrows) {
  e2e::Command missing;
  missing.program = "/nonexistent/dftperiod";
  EXPECT_THROW(e2e::runPiped(missing), std::runtime_error);
  // /bin/sh itself can be started, so here the working directory is the only possible cause of the
  // exception.
  e2e::Command badDir = shell("true");
  badDir.workDir = "/nonexistent";
  EXPECT_THROW(e2e::runPiped(badDir), std::runtime_error);
}

// ---- Pseudo-terminal runs ----------------------------------------------------------

TEST(HarnessPty, ConversationSeesExactBytes) {
  const std::string longLine(200, 'x');
  // The text wait for "PROMPT" searches only past the previous match. The quiet wait counts
  // everything so far as matched, so the final step meets the prompt printed after the long line
  // and not an earlier one.
  e2e::RunResult run = e2e::runInPty(standIn("echo"), {
      e2e::sendNow("one\ntwo\n"),                            // typed ahead: one line per read
      e2e::waitFor("GOT 4:two\n", e2e::bytes("ab\x1A\0c\r")),  // Ctrl-Z, NUL are bytes; CR reads as LF
      e2e::waitQuiet(milliseconds(50), longLine + "\n"),
      e2e::waitFor("PROMPT", "\x04"),                        // Ctrl-D at a line start: end of input
  });
  EXPECT_TRUE(e2e::exitedWith(run, ECHO_EXIT_STATUS));
  // None of the typed input appears outside the GOT reports, which shows echo is off. "ab", 0x1A,
  // NUL, "c" and the line end make 6 bytes; 200 x's and the line end make 201.
  EXPECT_BYTES_EQ("TTY 1 1 0\nPROMPT"
                  "GOT 4:one\nPROMPT"
                  "GOT 4:two\nPROMPT" +
                      e2e::bytes("GOT 6:ab\x1A\0c\nPROMPT") +
                      "GOT 201:" + longLine + "\nPROMPT"
                      "EOF\n",
                  run.out);
  EXPECT_EQ(run.err, "E\n");
}

struct ArrangementCase {
  const char* name;
  e2e::Terminal terminal;
  const char* out;
  const char* err;
};

TEST(HarnessPty, StreamArrangements) {
  // The three flags stand in the same order as the three digits of the report. With standard error
  // on the terminal too, its "E" follows the report in `out`, in the order written, and `err`
  // stays empty.
  const ArrangementCase cases[] = {
      {"stdin and stdout", {true, true, false}, "TTY 1 1 0\n", "E\n"},
      {"stdin only", {true, false, false}, "TTY 1 0 0\n", "E\n"},
      {"stdout only", {false, true, false}, "TTY 0 1 0\n", "E\n"},
      {"all three", {true, true, true}, "TTY 1 1 1\nE\n", ""},
  };
  for (const ArrangementCase& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::RunResult run = e2e::runInPty(standIn("report"), {}, c.terminal);
    EXPECT_TRUE(e2e::exitedWith(run, 0));
    EXPECT_BYTES_EQ(c.out, run.out);
    EXPECT_BYTES_EQ(c.err, run.err);
  }
}

TEST(HarnessPty, WaitThatCannotBeMetIsReported) {
  e2e::RunResult hung = e2e::runInPty(standIn("echo"), {
      e2e::waitFor("PROMPT", ""),
      e2e::waitFor("NEVER", "x\n").within(milliseconds(200)),
  });
  EXPECT_TRUE(hung.timedOut);
  EXPECT_EQ(hung.signal, SIGKILL);
  EXPECT_TRUE(contains(hung.stalled, "step 2 of 2 (waitFor \"NEVER\")")) << hung.stalled;
  EXPECT_EQ(hung.out, "TTY 1 1 0\nPROMPT");

  // Here the program ends by itself before the text appears: the wait is reported as stalled, yet
  // nothing is killed and the normal exit status is kept.
  e2e::RunResult ended = e2e::runInPty(standIn("report"), {e2e::waitFor("NEVER", "x\n")});
  EXPECT_FALSE(ended.timedOut);
  EXPECT_TRUE(e2e::exitedWith(ended, 0));
  EXPECT_TRUE(contains(ended.stalled, "ended first")) << ended.stalled;
}

}  // namespace
