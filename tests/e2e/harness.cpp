/*
 * Runs a program as a child process, on pipes or on a pseudo-terminal, and returns what it wrote
 * and how it ended. Both runners gather the launch data and descriptors before forking; the child
 * places its streams, sets limits and execs, and a close-on-exec pipe tells the parent whether
 * that worked. After that one poll loop feeds input, collects output and reaps the child, and the
 * scripted steps of a pty run are conditions which that loop tests against the output so far.
 * Failures of the setup throw, while the program's own ending, a timeout or an unmet step is
 * recorded in the result. The scratch directories and byte comparisons serve the tests built
 * around such runs.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string programPath() { return DFTPERIOD_PROGRAM; }
std::string examplesDir() { return DFTPERIOD_EXAMPLES; }

// ---- Bytes -------------------------------------------------------------------------

std::string visible(std::string_view data) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string text;
  // Reading the bytes as unsigned keeps the HEX indices in range: 0xE9 gives E and 9, where a
  // negative char would shift to a negative index.
  for (unsigned char c : data) {
    switch (c) {
      case '\r': text += "\\r"; break;
      case '\n': text += "\\n"; break;
      case '\t': text += "\\t"; break;
      // Doubled, so that a literal backslash followed by n cannot be mistaken for an escaped
      // newline.
      case '\\': text += "\\\\"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          text += static_cast<char>(c);
        } else {
          text += "\\x";
          text += HEX[c >> 4];
          text += HEX[c & 0xF];
        }
    }
  }
  return text;
}

namespace {

constexpr std::size_t CONTEXT_BYTES = 32;       // shown either side of the first difference
constexpr std::size_t WHOLE_SHOWN_LIMIT = 2000; // strings up to this size are shown whole

// The bytes around `offset`, visible, with "..." where the context is cut; `caret` gets
// the column of `offset` within the returned text.
std::string contextAround(std::string_view data, std::size_t offset, std::size_t& caret) {
  // Guards the unsigned subtraction: offset 40 starts the context at 8, offset 10 starts it at 0
  // instead of wrapping round.
  std::size_t from = offset > CONTEXT_BYTES ? offset - CONTEXT_BYTES : 0;
  std::size_t to = std::min(data.size(), offset + CONTEXT_BYTES);
  std::string text = from > 0 ? "..." : "";
  text += visible(data.substr(from, offset - from));
  // Measured on the escaped text, since one byte can take several columns: a newline before the
  // offset counts two, an unprintable byte four.
  caret = text.size();
  // The offset equals the size when this string is a prefix of the other one, so there is no byte
  // to show.
  if (offset < data.size()) text += visible(data.substr(offset, to - offset));
  else text += "<end>";
  if (to < data.size()) text += "...";
  return text;
}

}  // namespace

::testing::AssertionResult sameBytes(const char* expectedExpr, const char* actualExpr,
                                     std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t offset = 0;
  // Stops at the end of the shorter string: "ab" against "abc" gives offset 2, and the first is
  // then shown as ab<end>.
  while (offset < expected.size() && offset < actual.size() && expected[offset] == actual[offset]) {
    ++offset;
  }
  std::size_t caret = 0;
  std::string expectedText = contextAround(expected, offset, caret);
  // Overwrites the caret of the call above with the same value: the bytes before the offset are
  // equal in both strings, and the start of the context depends on the offset alone.
  std::string actualText = contextAround(actual, offset, caret);
  auto failure = ::testing::AssertionFailure();
  // The caret line begins with the same two spaces as the two text lines; the 10 added to its
  // indent is the width of "expected: " and of the padded "actual:   ".
  failure << "bytes differ: " << expectedExpr << " has " << expected.size() << " bytes, "
          << actualExpr << " has " << actual.size() << "; first difference at offset " << offset
          << "\n  expected: " << expectedText << "\n  actual:   " << actualText << "\n  "
          << std::string(caret + 10, ' ') << "^";
  // The limit applies to both sizes together, so 1200 and 900 bytes are already too many.
  if (expected.size() + actual.size() <= WHOLE_SHOWN_LIMIT) {
    failure << "\n  whole expected: \"" << visible(expected) << "\"\n  whole actual:   \""
            << visible(actual) << "\"";
  }
  return failure;
}

// ---- Scratch directory -------------------------------------------------------------

namespace {

// Gives a name usable as a single path component. Parameterized tests have slashes in their names,
// so Suite/Case.Name/0 becomes Suite_Case.Name_0. Outside a running test there is no test info and
// the name is "none".
std::string currentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  for (char& c : name) {
    bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return name;
}

// The default argument reads errno at the call, so it reports the latest failure only if nothing
// has changed errno since. Callers that make another system call first save the value and pass it.
[[noreturn]] void failSetup(const std::string& what, int error = errno) {
  throw std::runtime_error("e2e harness: " + what + ": " + std::strerror(error));
}

}  // namespace

// An empty TMPDIR counts as unset. mkdtemp replaces the X characters in place, which is why it
// gets the string's own writable buffer and the pattern holds the real name afterwards.
ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dftperiod-e2e-" +
                        currentTestName() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) failSetup("cannot create " + pattern);
  // Resolves symbolic links, so the path agrees with what a program started there gets when it
  // asks for its working directory.
  path_ = fs::canonical(pattern).string();
}

// A test that has failed by now keeps its files for inspection; otherwise the tree is removed. The
// error_code overload keeps a failed removal from throwing out of the destructor.
ScratchDir::~ScratchDir() {
  if (::testing::Test::HasFailure()) {
    std::cerr << "scratch directory kept: " << path_ << "\n";
    return;
  }
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::pathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDir::writeFile(std::string_view name, std::string_view data) const {
  std::ofstream file(pathOf(name), std::ios::binary | std::ios::trunc);
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
  // One check covers open, write and flush: a stream that failed earlier ignores the write and is
  // still in the failed state here.
  if (!file.flush()) failSetup("cannot write " + pathOf(name));
}

std::string ScratchDir::readFile(std::string_view name) const {
  std::ifstream file(pathOf(name), std::ios::binary);
  if (!file) failSetup("cannot read " + pathOf(name));
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Looks at the entry itself without following it, so a symbolic link whose target is missing still
// exists.
bool ScratchDir::exists(std::string_view name) const {
  std::error_code error;
  return fs::symlink_status(pathOf(name), error).type() != fs::file_type::not_found;
}

// The target is stored as given and need not exist; a relative one is resolved from the directory
// that holds the link.
void ScratchDir::makeSymlink(std::string_view target, std::string_view name) const {
  if (::symlink(std::string(target).c_str(), pathOf(name).c_str()) != 0) {
    failSetup("cannot make symlink " + pathOf(name));
  }
}

// Lists the top level only, subdirectories included by name. Directory iteration has no defined
// order, hence the sort.
std::vector<std::string> ScratchDir::fileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Results -----------------------------------------------------------------------

std::string RunResult::ending() const {
  // The signal is looked at first; with no signal and a negative exit status no ending was
  // recorded. A run killed at its deadline reads "timed out (killed by signal 9 (Killed))".
  std::string text;
  if (signal != 0) {
    text = "killed by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
  } else if (exitStatus >= 0) {
    text = "exit status " + std::to_string(exitStatus);
  } else {
    text = "not ended";
  }
  return timedOut ? "timed out (" + text + ")" : text;
}

::testing::AssertionResult exitedWith(const RunResult& run, int status) {
  // A timed-out run fails even if its exit status matches, because the program may still have
  // exited by itself just as the harness gave up on it.
  if (!run.timedOut && run.signal == 0 && run.exitStatus == status) {
    return ::testing::AssertionSuccess();
  }
  constexpr std::size_t TAIL_BYTES = 400;
  std::string_view out = run.out;
  // Keeps the end of the output, where the last messages are: of 1000 bytes the final 400 remain,
  // and the size comparison below then adds "(tail)".
  if (out.size() > TAIL_BYTES) out = out.substr(out.size() - TAIL_BYTES);
  auto failure = ::testing::AssertionFailure();
  failure << "expected exit status " << status << ", got " << run.ending();
  if (!run.stalled.empty()) failure << "\n  stalled: " << run.stalled;
  failure << "\n  stderr: \"" << visible(run.err) << "\"\n  output"
          << (out.size() < run.out.size() ? " (tail)" : "") << ": \"" << visible(out) << "\"";
  return failure;
}

// The modifiers work on a copy, so they can be chained and a step kept in a variable can be reused
// unchanged. The limit can only shorten the wait within the run's own deadline.
Step Step::within(milliseconds limit) const {
  Step copy = *this;
  copy.timeout = limit;
  return copy;
}

// For a condition wait, the child is stopped before each test of the condition and stays stopped
// until the reply is queued and the signal sent. Other waits do not stop it; there the flag only
// directs the signal to the main thread and adds a SIGCONT.
Step Step::whileStopped() const {
  Step copy = *this;
  copy.stopped = true;
  return copy;
}

// The signal goes out once the wait is met and the reply is queued; 0 stands for no signal.
Step Step::withSignal(int signalNumber) const {
  Step copy = *this;
  copy.signal = signalNumber;
  return copy;
}

// The text must appear after the point where the previous wait left off; playSteps keeps that
// position.
Step waitFor(std::string text, std::string reply) {
  Step step;
  step.wait = Step::Wait::Text;
  step.text = std::move(text);
  step.send = std::move(reply);
  return step;
}

Step waitQuiet(milliseconds quiet, std::string reply) {
  Step step;
  step.wait = Step::Wait::Quiet;
  step.quiet = quiet;
  step.send = std::move(reply);
  return step;
}

// The predicate receives the whole output of the run so far, not just what is new since the last
// step, and may be called many times before it holds.
Step waitUntil(std::function<bool(std::string_view)> holds, std::string reply) {
  Step step;
  step.wait = Step::Wait::Condition;
  step.holds = std::move(holds);
  step.send = std::move(reply);
  return step;
}

Step sendNow(std::string input) {
  Step step;
  step.send = std::move(input);
  return step;
}

Command programIn(const std::string& workDir, std::vector<std::string> args) {
  Command command;
  command.program = programPath();
  command.args = std::move(args);
  command.workDir = workDir;
  // LC_ALL overrides the other locale variables, so the locale of whoever runs the tests does not
  // affect the program.
  command.env = {"LC_ALL=C"};
  return command;
}

// ---- Process plumbing --------------------------------------------------------------

namespace {

constexpr milliseconds POLL_SLICE{10};     // longest single poll, so child exits are seen
constexpr milliseconds KILL_GRACE{2000};   // output drained after a kill, at most this long
constexpr std::size_t READ_CHUNK = 65536;

// A descriptor owned by the parent side of a run.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // The source is left at -1, so just one object closes the descriptor. Declaring the moves also
  // removes the copy operations.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Moves a close-on-exec descriptor above 2, so that placing the child's standard
// streams can never overwrite it even when the test process runs with 0..2 closed.
Fd above2(int fd) {
  // Takes the result of the creating call unchecked, so errno still holds that call's error here.
  if (fd < 0) failSetup("cannot create a descriptor");
  if (fd > 2) return Fd(fd);
  // Picks the lowest free number from 3 up. With stdin closed, a new pipe end may be 0, and
  // placing the child's stdin would then destroy it.
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // Saved before close, which may change errno.
  int error = errno;
  ::close(fd);
  if (moved < 0) failSetup("cannot move a descriptor", error);
  return Fd(moved);
}

struct Pipe {
  Fd read, write;
};

// Both ends disappear at exec, while the dup2 copies on 0..2 do not carry the flag and survive.
// For the report pipe, that disappearance is itself the sign of success.
Pipe makePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) failSetup("cannot create a pipe");
  return Pipe{above2(ends[0]), above2(ends[1])};
}

// Opening in the parent turns a bad path into a setup error before any child exists. The mode
// matters only with O_CREAT and is narrowed by the umask.
Fd openForChild(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) failSetup("cannot open " + path);
  return above2(fd);
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The parent never enters the child's working directory, so relative names are joined to it here:
// out.txt in /tmp/x becomes /tmp/x/out.txt.
std::string underDir(const std::string& dir, const std::string& path) {
  if (path.empty() || path[0] == '/' || dir.empty()) return path;
  return dir + "/" + path;
}

// execve does no PATH search, and the child changes directory before it, so the path is found and
// made absolute against the parent's directory beforehand.
std::string resolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return fs::absolute(program).string();
  const char* searchPath = std::getenv("PATH");
  std::istringstream dirs(searchPath ? searchPath : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry means the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return fs::absolute(candidate).string();
  }
  throw std::runtime_error("e2e harness: " + program + " not found on PATH");
}

// Everything the child needs, built before fork so the child only makes system calls.
struct Launch {
  std::string program;
  std::vector<std::string> argStrings, envStrings;
  // These point into the strings above, so the strings must not be moved or changed once the
  // pointers are taken. That is also why copying is deleted.
  std::vector<char*> argv, envp;
  std::string workDir;
  // A negative limit means the inherited one is kept.
  long fileSizeLimit;
  long openFileLimit;
  long memoryLimit;

  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;
  explicit Launch(const Command& command)
      : program(resolveProgram(command.program)), workDir(command.workDir), fileSizeLimit(command.fileSizeLimit),
        openFileLimit(command.openFileLimit), memoryLimit(command.memoryLimit) {
    // argv[0] is the name as the command gave it, not the resolved path.
    argStrings.push_back(command.program);
    argStrings.insert(argStrings.end(), command.args.begin(), command.args.end());
    for (char** entry = environ; *entry != nullptr; ++entry) envStrings.emplace_back(*entry);
    for (const std::string& added : command.env) {
      // Entries have the form NAME=value. The prefix includes the equals sign, so LC_ALL=C
      // replaces an inherited LC_ALL but not a longer name that merely starts the same way. If a
      // name is added twice, the later entry wins.
      std::string prefix = added.substr(0, added.find('=') + 1);
      auto same = [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; };
      envStrings.erase(std::remove_if(envStrings.begin(), envStrings.end(), same), envStrings.end());
      envStrings.push_back(added);
    }
    // Done only after both lists are complete: growing a vector moves its strings, and the text of
    // short ones moves with them.
    for (std::string& s : argStrings) argv.push_back(s.data());
    for (std::string& s : envStrings) envp.push_back(s.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }
};

// How each standard stream of the child is set up: left as it is (the pty), closed,
// or taken from a parent descriptor.
constexpr int LEAVE_STREAM = -1;
// Both markers are negative, so they cannot collide with a real descriptor.
constexpr int CLOSE_STREAM = -2;

struct ChildStreams {
  int in = LEAVE_STREAM, out = LEAVE_STREAM, err = LEAVE_STREAM;
};

// What the child reports through the exec-error pipe when it cannot start the program.
struct ChildError {
  int stage;  // 0 = placing the streams, 1 = chdir, 2 = exec
  int error;
};

// Must be called straight after the failing call, as it reads errno first. _exit skips the exit
// handlers and stdio buffers copied from the test process, which would otherwise run or be written
// twice.
[[noreturn]] void childFails(int reportFd, int stage) {
  ChildError report{stage, errno};
  ssize_t ignored = ::write(reportFd, &report, sizeof report);
  (void)ignored;
  ::_exit(127);
}

// Runs in the child after fork: only async-signal-safe calls.
[[noreturn]] void startChild(const Launch& launch, ChildStreams streams, int reportFd) {
  // The sources all lie above 2 thanks to above2, so filling one target cannot overwrite the
  // source of a later one.
  const int sources[3] = {streams.in, streams.out, streams.err};
  for (int target = 0; target < 3; ++target) {
    if (sources[target] == CLOSE_STREAM) ::close(target);
    else if (sources[target] != LEAVE_STREAM && ::dup2(sources[target], target) < 0) {
      childFails(reportFd, 0);
    }
  }
  // Must come before exec, so the program starts in its directory; launch.program is absolute and
  // still resolves afterwards.
  if (!launch.workDir.empty() && ::chdir(launch.workDir.c_str()) != 0) childFails(reportFd, 1);
  // Descriptors the test process inherited stay out of the program, so it
  // starts with the standard three alone (the open-file limit counts on it).
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (launch.fileSizeLimit >= 0) {
    // Soft and hard limit are equal, so an unprivileged program cannot raise its limit again.
    const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit), static_cast<rlim_t>(launch.fileSizeLimit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (launch.openFileLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(launch.openFileLimit), static_cast<rlim_t>(launch.openFileLimit)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (launch.memoryLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(launch.memoryLimit), static_cast<rlim_t>(launch.memoryLimit)};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  // The program starts with the default actions, also when the tests run as
  // a background job, which starts with SIGINT and SIGQUIT ignored.
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
  // The blocked-signal mask survives exec as well; a signal blocked in the test process would
  // otherwise never reach the program.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(launch.program.c_str(), launch.argv.data(), launch.envp.data());
  // Reached only when execve fails, since on success it does not return.
  childFails(reportFd, 2);
}

// In the parent: waits until the child has exec'd (the report pipe closes) or reports
// why it could not; then throws.
void awaitExec(pid_t pid, Fd report, const Launch& launch) {
  ChildError failure{};
  ssize_t got;
  do {
    // The caller must have closed its own write end first, or this read would never see end of
    // file and would block for good.
    got = ::read(report.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  // Zero bytes mean the write end closed at exec, so the program is running. A report means the
  // child is exiting, and it is reaped below before the throw.
  if (got <= 0) return;
  ::waitpid(pid, nullptr, 0);
  std::string what = failure.stage == 0   ? "set up the standard streams of " + launch.program
                     : failure.stage == 1 ? "enter " + launch.workDir + " to run " + launch.program
                                          : "start " + launch.program;
  failSetup("cannot " + what, failure.error);
}

// Runs its body once per process. An ignored signal stays ignored across exec, which is why
// startChild sets SIGPIPE back to its default.
void ignoreBrokenPipes() {
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading gives EPIPE, not a kill
    return true;
  }();
  (void)done;
}

// The parent side of a running child: feeds its input, gathers its output and error
// streams and reaps it, all through one poll loop.
class Session {
 public:
  struct Ends {
    Fd input, output, errors, master;
    // On a pty, input and output can share the master, so both directions then use one descriptor.
    bool inputOnMaster = false, outputOnMaster = false;
  };

  // The result is held by reference and filled while the run goes on, so it must outlive the
  // session; both runners declare it first.
  Session(pid_t pid, Ends ends, RunResult& result) : pid_(pid), ends_(std::move(ends)), result_(result) {
    inFd_ = ends_.inputOnMaster ? ends_.master.get() : ends_.input.get();
    outFd_ = ends_.outputOnMaster ? ends_.master.get() : ends_.output.get();
    errFd_ = ends_.errors.get();
    for (int fd : {inFd_, outFd_, errFd_}) {
      if (fd >= 0) setNonBlocking(fd);
    }
    lastOutput_ = Clock::now();
  }

  // Covers leaving early, for instance when a step's predicate throws: the child is killed and
  // reaped, so neither a process nor a zombie remains.
  ~Session() {
    if (!reaped_) {
      killGroup();
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }

  /// Queues bytes for the child's input and writes as much as it takes at once.
  void queueInput(std::string_view data) {
    pending_ += data;
    flushInput();
  }

  /// The input pipe is closed once everything queued has been written.
  void closeInputWhenFlushed() {
    closeInput_ = true;
    flushInput();
  }

  // Reaping alone is not enough: unread output may remain in the pipes, and a descendant that
  // still holds a stream keeps the run going until it closes it.
  bool ended() const { return reaped_ && outFd_ < 0 && errFd_ < 0; }
  Clock::time_point lastOutput() const { return lastOutput_; }

  /// Serves the streams until `done()` holds (true), `deadline` passes or nothing more
  /// can happen (false).
  bool serveUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    while (true) {
      // Tested before the deadline, so a condition that holds at the last moment still counts. The
      // predicate may change state, and it is not called again after it first returns true.
      if (done()) return true;
      if (ended() || Clock::now() >= deadline) return false;
      serveOnce(deadline);
    }
  }

  /// Sends `signalNumber` to the child itself.
  void signal(int signalNumber) {
    // Once reaped, the pid may belong to another process, so nothing is sent to it any more.
    if (!reaped_) ::kill(pid_, signalNumber);
  }

  /// Sends `signalNumber` to the child's main thread alone (its id is the child's).
  void signalMainThread(int signalNumber) {
    // A signal sent with kill may be handled by whichever thread has it unblocked; tgkill names
    // the thread.
    if (!reaped_) ::tgkill(pid_, pid_, signalNumber);
  }

  /// Stops the child and waits until every thread of it has; false when it
  /// ended instead (then it is reaped).
  bool stop() {
    if (reaped_ || ::kill(pid_, SIGSTOP) != 0) return false;
    int status;
    while (true) {
      // WUNTRACED makes waitpid report a stop as well as an ending, and the call blocks until one
      // of them happens.
      const pid_t got = ::waitpid(pid_, &status, WUNTRACED);
      if (got == pid_ && WIFSTOPPED(status)) return true;
      if (got == pid_) {
        noteEnding(status);
        return false;
      }
      if (errno != EINTR) return false;
    }
  }

  /// Lets a stopped child go on.
  void resume() {
    if (!reaped_) ::kill(pid_, SIGCONT);
  }

  /// Kills the child's whole process group and collects what is left to read.
  void kill() {
    killGroup();
    // Set even if the child exits by itself just before the signal arrives. The loop after it
    // still collects output and the ending for up to KILL_GRACE.
    result_.timedOut = true;
    serveUntil(Clock::now() + KILL_GRACE, [this] { return ended(); });
  }

 private:
  // The group is signalled even after the child was reaped, since descendants may still hold its
  // streams open. The direct kill covers a child that has left its group.
  void killGroup() {
    ::kill(-pid_, SIGKILL);
    if (!reaped_) ::kill(pid_, SIGKILL);
  }

  void serveOnce(Clock::time_point deadline) {
    std::vector<pollfd> polled;
    // Skips finished streams and merges events for the same descriptor, so a master used both ways
    // gets one entry.
    auto watch = [&](int fd, short events) {
      if (fd < 0) return;
      for (pollfd& p : polled) {
        if (p.fd == fd) {
          p.events |= events;
          return;
        }
      }
      polled.push_back(pollfd{fd, events, 0});
    };
    watch(outFd_, POLLIN);
    watch(errFd_, POLLIN);
    // Watched only while input is waiting: a writable descriptor would otherwise end every poll at
    // once and turn the loop into a busy one.
    if (!pending_.empty()) watch(inFd_, POLLOUT);
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // With 5000 ms left it waits 10 ms, with 3 ms left 3, and past the deadline 0; a negative
    // value would make poll wait without limit.
    int waitMs = static_cast<int>(std::clamp(left, milliseconds(0), POLL_SLICE).count());
    if (::poll(polled.data(), polled.size(), waitMs) > 0) {
      for (const pollfd& p : polled) {
        if (p.revents == 0) continue;
        // Hang-up and error events count too, because the read is what discovers the end of the
        // stream. POLLOUT alone says nothing about data to read.
        if (p.fd == outFd_ && (p.revents & ~POLLOUT)) drain(outFd_, result_.out);
        if (p.fd == errFd_ && (p.revents & ~POLLOUT)) drain(errFd_, result_.err);
        if (p.fd == inFd_) flushInput();
      }
    }
    // poll does not report the child's exit, so it is checked on every round; the short slice
    // bounds the delay.
    reap();
  }

  // One read from a readable stream; end of file (or EIO from a pty whose other side
  // is closed) retires the stream.
  void drain(int& fd, std::string& into) {
    char chunk[READ_CHUNK];
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      into.append(chunk, static_cast<std::size_t>(got));
      // Output on the error stream counts too, so it also restarts the quiet period of waitQuiet.
      lastOutput_ = Clock::now();
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      // Only marks the stream as finished, through the reference to the member; ends_ keeps the
      // descriptor and closes it later.
      fd = -1;
    }
  }

  void flushInput() {
    // Writes until all is taken or the reader's buffer is full. If a pipe takes 65536 of 100000
    // bytes, the other 34464 stay queued and serveOnce continues when poll reports room.
    while (inFd_ >= 0 && !pending_.empty()) {
      ssize_t put = ::write(inFd_, pending_.data(), pending_.size());
      if (put > 0) {
        pending_.erase(0, static_cast<std::size_t>(put));
      } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
      } else {
        pending_.clear();  // the reader is gone: what it did not take is dropped
        retireInput();
      }
    }
    if (closeInput_ && pending_.empty()) retireInput();
  }

  void retireInput() {
    inFd_ = -1;
    // The master stays open because the program's output may still come through it; closing the
    // pipe is what gives the program its end of input.
    if (!ends_.inputOnMaster) ends_.input.reset();
  }

  void reap() {
    if (reaped_) return;
    int status;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
    noteEnding(status);
  }

  void noteEnding(int status) {
    // From here on waitpid must not be called for this pid again, and the reaped_ checks elsewhere
    // see to that.
    reaped_ = true;
    if (WIFEXITED(status)) result_.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  }

  pid_t pid_;
  Ends ends_;
  RunResult& result_;
  // Borrowed from ends_, which owns them; -1 means the stream is finished or was never there.
  // inFd_ and outFd_ may be equal on a pty.
  int inFd_ = -1, outFd_ = -1, errFd_ = -1;
  std::string pending_;
  bool closeInput_ = false;
  bool reaped_ = false;
  Clock::time_point lastOutput_;
};

// The terminal settings of a pty run: the program's bytes pass untouched, lines are
// delivered one per read.
termios conversationTermios() {
  termios t{};
  t.c_iflag = ICRNL;                  // Enter typed as CR is read as LF
  t.c_oflag = 0;                      // no output processing: LF is not turned into CR LF
  t.c_cflag = CS8 | CREAD | CLOCAL;
  t.c_lflag = ICANON;                 // no ECHO, no ISIG, no IEXTEN
  // Without ISIG this and the next character are ordinary input: sending 003 does not interrupt
  // the program, so a step has to use withSignal.
  t.c_cc[VINTR] = 003;
  t.c_cc[VQUIT] = 034;
  // Erase and kill do act in canonical mode: 0177 in a reply removes the character before it, 025
  // the whole line typed so far.
  t.c_cc[VERASE] = 0177;
  t.c_cc[VKILL] = 025;
  // Also active: sent at the start of a line, this byte makes the program's read return 0, so a
  // step can signal end of input while the terminal stays open.
  t.c_cc[VEOF] = 004;
  t.c_cc[VSTART] = 021;
  t.c_cc[VSTOP] = 023;
  t.c_cc[VSUSP] = 032;
  // These two take effect only if the program itself leaves canonical mode.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B38400);
  ::cfsetospeed(&t, B38400);
  return t;
}

std::string stepName(const Step& step, std::size_t index, std::size_t count) {
  std::string name = "step " + std::to_string(index + 1) + " of " + std::to_string(count) + " (";
  if (step.wait == Step::Wait::Text) name += "waitFor \"" + visible(step.text) + "\")";
  else if (step.wait == Step::Wait::Condition) name += "waitUntil)";
  else name += "waitQuiet " + std::to_string(step.quiet.count()) + " ms)";
  return name;
}

// Plays the steps; returns false when a wait could not be met, after telling why.
bool playSteps(Session& session, const std::vector<Step>& steps, Clock::time_point runDeadline,
               RunResult& result) {
  // End of the output already used up by earlier waits. A text found at 10 with length 2 moves it
  // to 12, so waiting for the same prompt again needs a new occurrence.
  std::size_t searchFrom = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const auto stepStart = Clock::now();
    const auto deadline = std::min(runDeadline, stepStart + step.timeout);
    // Kept for a step whose wait is none of the kinds below: it is met at once.
    std::function<bool()> met = [] { return true; };
    if (step.wait == Step::Wait::Text) {
      met = [&] {
        std::size_t at = result.out.find(step.text, searchFrom);
        if (at == std::string::npos) return false;
        searchFrom = at + step.text.size();
        return true;
      };
    } else if (step.wait == Step::Wait::Quiet) {
      met = [&] {
        // Silence counts from the later of the step's start and the last output. With 50 ms asked,
        // a start at 100 and output at 80, it is met at 150; output at 130 moves that to 180. An
        // ended program counts as quiet.
        if (!session.ended() && Clock::now() - std::max(stepStart, session.lastOutput()) < step.quiet) {
          return false;
        }
        searchFrom = result.out.size();
        return true;
      };
    } else if (step.wait == Step::Wait::Condition) {
      met = [&] {
        // When the condition holds, the child is left stopped on purpose, so it cannot run on
        // before the reply and signal below are in place.
        if (step.stopped && !session.stop()) return false;
        if (!step.holds(result.out)) {
          if (step.stopped) session.resume();
          return false;
        }
        searchFrom = result.out.size();
        return true;
      };
    }
    if (!session.serveUntil(deadline, met)) {
      // The time that was allowed, not the time spent; it is shorter than the step's timeout when
      // the run's deadline comes first.
      auto waited = std::chrono::duration_cast<milliseconds>(deadline - stepStart);
      result.stalled = stepName(step, i, steps.size()) +
                       (session.ended() ? ": the program ended first"
                                        : ": not met within " + std::to_string(waited.count()) + " ms");
      return false;
    }
    // The order matters for a stopped child: the input is offered and the signal is pending before
    // it resumes, so it wakes up to both.
    session.queueInput(step.send);
    if (step.signal != 0 && step.stopped) session.signalMainThread(step.signal);
    if (step.signal != 0 && !step.stopped) session.signal(step.signal);
    if (step.stopped) session.resume();
  }
  return true;
}

}  // namespace

// ---- Runs --------------------------------------------------------------------------

RunResult runPiped(const Command& command, const Stdin& input, const std::string& stdoutFile) {
  ignoreBrokenPipes();
  Launch launch(command);
  Session::Ends ends;
  ChildStreams streams;
  Fd childIn, childOut;  // the child's ends, closed in the parent after fork

  if (input.kind == Stdin::Kind::Bytes) {
    Pipe in = makePipe();
    childIn = std::move(in.read);
    ends.input = std::move(in.write);
  } else if (input.kind == Stdin::Kind::Closed) {
    streams.in = CLOSE_STREAM;
  } else {
    // A file name is taken relative to the child's working directory, like the stdout file below.
    std::string path = input.kind == Stdin::Kind::DevNull ? "/dev/null" : underDir(command.workDir, input.text);
    childIn = openForChild(path, O_RDONLY);
  }
  if (childIn.get() >= 0) streams.in = childIn.get();

  Pipe err;
  if (command.stdoutStream == Stream::Closed) {
    streams.out = CLOSE_STREAM;
  } else if (command.stdoutStream == Stream::ReaderGone) {
    // The read end stays in this local pipe and closes with the block, before the fork, so the
    // program's first write already finds no reader.
    Pipe out = makePipe();
    childOut = std::move(out.write);
  } else if (stdoutFile.empty()) {
    Pipe out = makePipe();
    childOut = std::move(out.write);
    ends.output = std::move(out.read);
  } else {
    childOut = openForChild(underDir(command.workDir, stdoutFile), O_WRONLY | O_CREAT | O_TRUNC);
  }
  if (childOut.get() >= 0) streams.out = childOut.get();
  if (command.stderrStream == Stream::Closed) {
    streams.err = CLOSE_STREAM;
  } else {
    err = makePipe();
    streams.err = err.write.get();
    if (command.stderrStream == Stream::Pipe) ends.errors = std::move(err.read);
    // Does nothing if the end was moved away just above; otherwise it leaves the program an error
    // stream without a reader.
    err.read.reset();
  }
  Pipe report = makePipe();

  pid_t pid = ::fork();
  if (pid < 0) failSetup("cannot fork");
  if (pid == 0) {
    ::setpgid(0, 0);
    startChild(launch, streams, report.write.get());
  }
  ::setpgid(pid, pid);  // also here, so a kill of the group cannot come too early
  // The parent must drop its copies of the child's ends: while it held a write end, the output,
  // error and report pipes would never reach end of file.
  childIn.reset();
  childOut.reset();
  err.write.reset();
  report.write.reset();

  awaitExec(pid, std::move(report.read), launch);
  RunResult result;
  Session session(pid, std::move(ends), result);
  // With any other kind of stdin there is no input pipe, and closing it below has no effect.
  if (input.kind == Stdin::Kind::Bytes) session.queueInput(input.text);
  session.closeInputWhenFlushed();
  // The timeout starts here, after the exec, whereas a pty run counts it from its very beginning.
  if (!session.serveUntil(Clock::now() + command.timeout, [&] { return session.ended(); })) {
    // What was read before the timeout stays in the result, and kill adds what still arrives.
    session.kill();
  }
  return result;
}

RunResult runInPty(const Command& command, const std::vector<Step>& steps, Terminal terminal) {
  ignoreBrokenPipes();
  const auto runDeadline = Clock::now() + command.timeout;
  Launch launch(command);
  Session::Ends ends;
  ends.inputOnMaster = terminal.stdinOnPty;
  ends.outputOnMaster = terminal.stdoutOnPty;
  ChildStreams streams;
  Pipe in, out, err;
  if (!terminal.stdinOnPty) {
    in = makePipe();
    streams.in = in.read.get();
  }
  if (!terminal.stdoutOnPty) {
    out = makePipe();
    streams.out = out.write.get();
  }
  // If stderr stays on the terminal together with stdout, both arrive through the master and are
  // gathered in result.out.
  if (!terminal.stderrOnPty) {
    err = makePipe();
    streams.err = err.write.get();
  }
  Pipe report = makePipe();

  termios settings = conversationTermios();
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  int master = -1;
  // The child becomes leader of a new session and process group with the terminal on 0..2, so
  // killing the group works without setpgid, and LEAVE_STREAM keeps those descriptors as they are.
  pid_t pid = ::forkpty(&master, nullptr, &settings, &size);
  if (pid < 0) failSetup("cannot open a pseudo-terminal");
  if (pid == 0) startChild(launch, streams, report.write.get());
  // forkpty does not mark the master close-on-exec, so the flag is set next; otherwise programs
  // started later could inherit it and hold the terminal open.
  ends.master = above2(master);
  ::fcntl(ends.master.get(), F_SETFD, FD_CLOEXEC);
  // Empty pipes move over as -1, which the session takes as a stream that is not there.
  ends.input = std::move(in.write);
  ends.output = std::move(out.read);
  ends.errors = std::move(err.read);
  in.read.reset();
  out.write.reset();
  err.write.reset();
  report.write.reset();

  awaitExec(pid, std::move(report.read), launch);
  RunResult result;
  Session session(pid, std::move(ends), result);
  bool played = playSteps(session, steps, runDeadline, result);
  // A program reading from a pipe gets end of file after the last reply. On the terminal no end of
  // input is sent unless a step does so.
  if (!terminal.stdinOnPty) session.closeInputWhenFlushed();
  // An unmet step ends the run at once instead of using up the remaining time. If the program had
  // already ended, the wait below returns immediately and the stalled text remains as the
  // explanation.
  if (!played && !session.ended()) {
    session.kill();
  } else if (!session.serveUntil(runDeadline, [&] { return session.ended(); })) {
    session.kill();
  }
  return result;
}

}  // namespace e2e
