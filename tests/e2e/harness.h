#pragma once
// End-to-end harness: runs a real program through pipes or on a pseudo-terminal and
// hands back its exact output bytes, its standard error and how it ended.
//
//   e2e::ScratchDir dir;
//   dir.writeFile("ESTEL.DAT", "1 2\r\n3 4\r\n");
//   auto run = e2e::runInPty(e2e::programIn(dir.path()), {
//       e2e::waitFor("(amb extensio)?", "ESTEL.DAT\n"),
//       e2e::waitFor("NUMERO DE DADES?", "2\n"),
//   });
//   EXPECT_TRUE(e2e::exitedWith(run, 0));
//   EXPECT_BYTES_EQ(e2e::bytes("...\r\n"), run.out);
//
// Byte strings are std::string; nothing is translated on the way in or out.
// Setup faults of the harness itself (no fork, no pty, the program cannot be started,
// a file that cannot be read) throw std::runtime_error, which fails the test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

using std::chrono::milliseconds;

/// Absolute path of the built program under test, e.g. ".../build/dftperiod".
std::string programPath();
/// Absolute path of the sample data directory (examples/ of the source tree).
std::string examplesDir();

// ---- Bytes -------------------------------------------------------------------------

/// The bytes of a literal, embedded NULs included: bytes("a\0b").size() == 3.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

/// Printable form for messages: CR as \r, LF as \n, TAB as \t, backslash as \\, every
/// other byte below 0x20 or from 0x7F up as \xNN: visible("A\r\n\x80") == "A\\r\\n\\x80".
std::string visible(std::string_view data);

/// Predicate formatter comparing two byte strings exactly; on a mismatch it shows both
/// lengths, the first differing offset with context in visible form, and (when short
/// enough) both strings whole. Use through EXPECT_BYTES_EQ / ASSERT_BYTES_EQ.
::testing::AssertionResult sameBytes(const char* expectedExpr, const char* actualExpr,
                                     std::string_view expected, std::string_view actual);

#define EXPECT_BYTES_EQ(expected, actual) EXPECT_PRED_FORMAT2(::e2e::sameBytes, expected, actual)
#define ASSERT_BYTES_EQ(expected, actual) ASSERT_PRED_FORMAT2(::e2e::sameBytes, expected, actual)

// ---- Scratch directory -------------------------------------------------------------

/// A fresh directory under $TMPDIR (else /tmp), named after the running test. Removed
/// with everything in it when destroyed, unless the current test has failed: then it is
/// kept and its path printed to standard error. Names below are relative to it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  /// Absolute path of the directory.
  const std::string& path() const { return path_; }
  /// pathOf("FASE.DAT") == path() + "/FASE.DAT".
  std::string pathOf(std::string_view name) const;
  /// Creates or replaces the file with exactly these bytes.
  void writeFile(std::string_view name, std::string_view data) const;
  /// All bytes of the file; throws when it cannot be read (check exists() first where
  /// absence is what the test is about).
  std::string readFile(std::string_view name) const;
  /// Whether a directory entry of that name exists (a dangling symlink counts).
  bool exists(std::string_view name) const;
  /// Creates the symlink `name` pointing at `target` (taken as given, not resolved).
  void makeSymlink(std::string_view target, std::string_view name) const;
  /// Names of the entries of the directory, sorted: the files a run left behind.
  std::vector<std::string> fileNames() const;

 private:
  std::string path_;
};

// ---- Running a program -------------------------------------------------------------

/// What to run and where. The environment is the test process's own, with `env`
/// entries ("NAME=value") added or replacing the inherited ones.
/// How runPiped sets up standard output or standard error of the child.
enum class Stream {
  Pipe,        ///< a pipe the harness reads (or the stdoutFile)
  Closed,      ///< the descriptor is not open at all: "2>&-"
  ReaderGone,  ///< a pipe whose reading end is already closed: every write meets EPIPE
};

struct Command {
  std::string program{};           ///< a path (relative: from the test's cwd) or a name on PATH
  std::vector<std::string> args{}; ///< argv[1] onwards; argv[0] is `program`
  std::string workDir{};           ///< the child's working directory; empty = the test's own
  std::vector<std::string> env{};  ///< e.g. {"LC_ALL=C"}
  /// Whole-run limit; then the process group is killed. A guard against a hang, far
  /// beyond any run on a loaded machine of two cores: a run that works never nears it.
  milliseconds timeout{120000};
  Stream stdoutStream = Stream::Pipe;  ///< runPiped only
  Stream stderrStream = Stream::Pipe;  ///< runPiped only
  long fileSizeLimit = -1;         ///< RLIMIT_FSIZE of the child in bytes; -1 leaves it as it is
  long openFileLimit = -1;         ///< RLIMIT_NOFILE of the child; -1 leaves it as it is
  long memoryLimit = -1;           ///< RLIMIT_AS of the child in bytes; -1 leaves it as it is
};

/// The built program, run in `workDir` with LC_ALL=C and the given arguments.
Command programIn(const std::string& workDir, std::vector<std::string> args = {});

/// Standard input of a piped run. A text or literal converts implicitly to pipe bytes:
/// runPiped(cmd, "ESTEL.DAT\n200\n"). The pipe is closed after the last byte.
struct Stdin {
  enum class Kind { Bytes, DevNull, Closed, File };
  Stdin(std::string data) : kind(Kind::Bytes), text(std::move(data)) {}
  Stdin(const char* data) : kind(Kind::Bytes), text(data) {}
  /// /dev/null: end of input at once, but a seekable, openable descriptor.
  static Stdin devNull() { return Stdin(Kind::DevNull, {}); }
  /// Descriptor 0 not open at all.
  static Stdin closed() { return Stdin(Kind::Closed, {}); }
  /// The named file, opened for reading; a relative path is taken from the workDir.
  static Stdin fromFile(std::string path) { return Stdin(Kind::File, std::move(path)); }

  Kind kind;
  std::string text;  ///< the bytes (Bytes) or the path (File)

 private:
  Stdin(Kind k, std::string t) : kind(k), text(std::move(t)) {}
};

/// How a run ended and what it wrote.
struct RunResult {
  std::string out;       ///< standard output; on a pty, every byte the terminal received
  std::string err;       ///< standard error, when captured apart
  int exitStatus = -1;   ///< the status of a normal exit, else -1
  int signal = 0;        ///< the signal that ended the process, else 0
  bool timedOut = false; ///< the run or a wait exceeded its limit and the process was killed
  std::string stalled;   ///< runInPty: the step that could not complete, and why; else empty

  /// "exit status 1", "killed by signal 15 (Terminated)", "timed out (killed by signal 9 ...)".
  std::string ending() const;
};

/// Succeeds when the run exited normally with `status`; otherwise the message gives the
/// ending, the stalled step, standard error and the tail of the output, all visible.
/// EXPECT_TRUE(exitedWith(run, 0));
::testing::AssertionResult exitedWith(const RunResult& run, int status);

/// Runs `command` with standard input as given and standard output and standard error
/// on pipes (or standard output into `stdoutFile`, relative to the workDir, e.g.
/// "/dev/full"; `out` is then empty). All streams are served at once through poll, so
/// any amount of input and output passes without deadlock.
RunResult runPiped(const Command& command, const Stdin& input = Stdin::devNull(),
                   const std::string& stdoutFile = {});

// ---- Conversation on a pseudo-terminal ---------------------------------------------

/// One step of a scripted conversation: wait for a condition on the output, then send
/// `send`. A text wait looks only at output after the previous wait's match (a quiet
/// or condition wait matches all output so far), so a prompt that comes again is
/// waited for again.
/// Every wait ends at `timeout` at the latest (by default a guard against a hang, as
/// the run's limit is).
struct Step {
  enum class Wait { None, Text, Quiet, Condition };
  Wait wait = Wait::None;
  std::string text;       ///< Text: the output must contain this
  milliseconds quiet{0};  ///< Quiet: no output for this long (counted from the step's start)
  std::function<bool(std::string_view)> holds{};  ///< Condition: true of all output so far
  std::string send;
  milliseconds timeout{60000};
  int signal = 0;         ///< sent to the program once the wait is met, after `send`; 0: none
  bool stopped = false;   ///< Condition: looked at with the program stopped (see whileStopped)

  /// A copy with another wait limit: waitFor("PROMPT", "x\n").within(milliseconds(200)).
  Step within(milliseconds limit) const;
  /// A copy that also signals the program: waitFor("DADES?", "").withSignal(SIGINT).
  Step withSignal(int signalNumber) const;
  /// A copy of a condition wait whose condition is looked at with the program
  /// stopped (SIGSTOP, the program itself), and which, once it holds, sends
  /// and signals while it still is, the signal to the program's main thread:
  /// that thread takes it before it runs again, so the program does nothing
  /// between the look and the signal. The program then continues (SIGCONT).
  /// waitUntil(halfWritten, "").withSignal(SIGTERM).whileStopped().
  Step whileStopped() const;
};

/// Wait until the output contains `text`, then send `reply`: waitFor("DADES?", "200\n").
Step waitFor(std::string text, std::string reply);
/// Wait until the output has been quiet for `quiet`, then send `reply`.
Step waitQuiet(milliseconds quiet, std::string reply);
/// Wait until `holds` is true of all output so far, then send `reply`: a readiness the
/// output shows but no one text marks, e.g. the 100th line end:
/// waitUntil([](std::string_view out) { return std::count(out.begin(), out.end(), '\n') >= 100; }, "").
Step waitUntil(std::function<bool(std::string_view)> holds, std::string reply);
/// Send `input` at once, without waiting.
Step sendNow(std::string input);

/// Which standard streams of a pty run are on the terminal. The ones that are not are
/// pipes: standard input then gets the steps' bytes and is closed after the last step;
/// standard output is then what the waits look at. Standard error, when not on the
/// terminal, is captured apart in `err`.
struct Terminal {
  bool stdinOnPty = true;
  bool stdoutOnPty = true;
  bool stderrOnPty = false;
};

/// Runs `command` as the leader of a new session whose controlling terminal is a fresh
/// pseudo-terminal (80x24), set so the test sees the program's own bytes: no echo, no
/// output processing (LF stays LF), no signal characters (Ctrl-C, Ctrl-Z are bytes),
/// no flow control, no extended editing; canonical mode, so each read gets one line; CR
/// typed is read as LF (so "\r\n" gives two line ends); NUL is a plain byte. Erase (DEL),
/// kill (Ctrl-U) and end of file (Ctrl-D) keep their usual meaning; a line holds at most
/// 4095 bytes. After the last step the output is
/// collected until the program ends. A wait that cannot be met (its limit passes, or the
/// program ends first) stops the script and is told in `stalled`; a passed limit kills
/// the program and sets `timedOut`.
RunResult runInPty(const Command& command, const std::vector<Step>& steps,
                   Terminal terminal = {});

}  // namespace e2e
