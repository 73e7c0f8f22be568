/*
 * Builds the failure reports, writes them to standard error and brings the run down along one
 * path. The fail functions report first and then call exitRun, which joins the registered workers,
 * runs the installed exit sequence and hands the status to endProcess. The variables at the top
 * hold what is installed, whether an ending is under way, and the status exitRun was first given.
 * Inside catchRunEnd that path is the same, but reports gather in caughtReport and endProcess
 * throws. exitRunBySignal shares the middle steps and finishes by raising the signal.
 */
#include "runtime/run_failure.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/terminal.h"

namespace dft {
namespace {

ExitSequence exitSequence = nullptr;
// Not owned; set and cleared by JoinedAtRunEnd, and cleared early by joinRunningWorkers.
RunningWorkers* runningWorkers = nullptr;
bool exitRunning = false;
int firstStatus = 0;

// Marks the exit sequence as running for as long as it lasts, also when a
// test's catchRunEnd takes the ending back as a value.
class ExitUnderWay {
 public:
  ExitUnderWay() { exitRunning = true; }
  // Reached only when an exception unwinds the ending, since _exit runs no destructors.
  ~ExitUnderWay() { exitRunning = false; }
  ExitUnderWay(const ExitUnderWay&) = delete;
  ExitUnderWay& operator=(const ExitUnderWay&) = delete;
};

// While catchRunEnd runs its action, reports are kept here instead of being
// written, and the end of the process is thrown back to it.
int catchDepth = 0;
// May gather several reports: the failure that ended the action, then those of closes that fail in
// the exit sequence.
std::string caughtReport;
std::optional<FailureNumber> caughtFailure;
// Has no base class, so a handler for std::exception between the failure and catchRunEnd does not
// stop it; a catch-all handler would.
struct RunEndThrown {
  int status;
};

constexpr std::string_view CRLF = "\r\n";

// Reports go straight to standard error; a failed write is ignored.
void writeReport(const std::string& report) {
  if (catchDepth > 0) {
    caughtReport += report;
  } else {
    writeIgnoringFailure(STDERR_FILENO, report);
  }
}

// Each text leaves its parenthesis open; reportStatement adds the unit's name and closes it.
std::string_view statementText(StatementKind kind) {
  switch (kind) {
    case StatementKind::Close: return ": CLOSE(";
    case StatementKind::Write: return ": WRITE(";
    case StatementKind::Open: return ": OPEN(";
    case StatementKind::Read: return ": READ(";
    case StatementKind::Rewind: return ": REWIND(";
  }
  return ": (";
}

std::string fourDigits(int number) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", number);
  return text;
}

}  // namespace

std::string_view failureReason(FailureNumber number) {
  switch (number) {
    case FailureNumber::EndOfFile: return "end of file encountered";
    case FailureNumber::ReadError: return "error while reading";
    case FailureNumber::LineTooLong: return "terminal line too long";
    case FailureNumber::RepeatInRepeat: return "repeat count inside a repeated value";
    case FailureNumber::RepeatBelowOne: return "repeat count less than 1";
    case FailureNumber::TextForNumber: return "text or complex value where a number is expected";
    case FailureNumber::IntegerOverflow: return "integer overflow";
    case FailureNumber::InvalidInteger: return "invalid integer";
    case FailureNumber::SecondRadixMark: return "invalid integer: more than one radix mark";
    case FailureNumber::RadixOutOfRange: return "invalid integer: radix not in 2 to 36";
    case FailureNumber::SecondPoint: return "invalid real: more than one decimal point";
    case FailureNumber::InvalidReal: return "invalid real";
    case FailureNumber::RealOutOfRange: return "real value out of range";
    case FailureNumber::AccessRefused: return "file access refused";
    case FailureNumber::FileNotFound: return "file or path not found";
    case FailureNumber::NoFreeFile: return "too many open files";
    case FailureNumber::InvalidRequest: return "file request rejected by the system";
    case FailureNumber::NameConnected: return "file already connected to another unit";
    case FailureNumber::TooManyUnits: return "too many units connected";
    case FailureNumber::DiskFull: return "no space left on device";
    case FailureNumber::WriteRefused: return "write access refused";
    case FailureNumber::RewindDevice: return "a device cannot be rewound";
  }
  return "record operation failed";
}

void reportStatement(StatementKind kind, FailureNumber number, std::string_view unitName) {
  std::string report;
  report += CRLF;
  report += "run-time error F";
  report += fourDigits(static_cast<int>(number));
  report += statementText(kind);
  report += unitName;
  report += ")\r\n- ";
  report += failureReason(number);
  report += CRLF;
  // The first number wins: a close that fails later in the exit sequence adds its text to the
  // report but does not replace the cause.
  if (catchDepth > 0 && !caughtFailure) caughtFailure = number;
  writeReport(report);
}

void failStatement(StatementKind kind, FailureNumber number, std::string_view unitName) {
  // Reported before the exit sequence runs, so the cause stands ahead of any report from the
  // closes.
  reportStatement(kind, number, unitName);
  exitRun(EXIT_STATEMENT_FAILURE);
}

std::string arithmeticReport(ArithmeticFault fault) {
  // The two digits complete "M61", and Invalid is the starting case: Overflow changes "01" to "04"
  // and so gives M6104.
  std::string_view digits = "01", reason = "invalid";
  if (fault == ArithmeticFault::DivideByZero) {
    digits = "03", reason = "divide by 0";
  } else if (fault == ArithmeticFault::Overflow) {
    digits = "04", reason = "overflow";
  }
  std::string report;
  report += CRLF;
  report += "run-time error M61";
  report += digits;
  report += ": MATH\r\n- floating-point error: ";
  report += reason;
  report += CRLF;
  return report;
}

int arithmeticStatus(ArithmeticFault fault) {
  if (fault == ArithmeticFault::DivideByZero) return EXIT_FP_DIVIDE_BY_ZERO;
  if (fault == ArithmeticFault::Overflow) return EXIT_FP_OVERFLOW;
  return EXIT_FP_INVALID;
}

void failArithmetic(ArithmeticFault fault) {
  writeReport(arithmeticReport(fault));
  exitRun(arithmeticStatus(fault));
}

void failMemory() {
  // A fixed text: building one could need the memory that ran out.
  constexpr std::string_view REPORT = "\r\nrun-time error F6700: MEMORY\r\n- not enough memory\r\n";
  // writeReport takes a std::string, and making one of this length would allocate, so the fixed
  // text is written from here as a view.
  if (catchDepth > 0) {
    caughtReport += REPORT;
  } else {
    writeIgnoringFailure(STDERR_FILENO, REPORT);
  }
  exitRun(EXIT_STATEMENT_FAILURE);
}

std::string functionReport(std::string_view functionName, FunctionErrorKind kind) {
  std::string_view kindText = ": TLOSS error";
  if (kind == FunctionErrorKind::Domain) kindText = ": DOMAIN error";
  if (kind == FunctionErrorKind::Sing) kindText = ": SING error";
  std::string report;
  report += CRLF;
  report += "run-time error M620";
  // The kind's value is itself the last digit of the code: Sing is 2, '0' + 2 is '2', giving
  // M6202. This holds only while the values stay within 0 to 9.
  report += static_cast<char>('0' + static_cast<int>(kind));
  report += ": MATH\r\n- ";
  report += functionName;
  report += kindText;
  report += CRLF;
  return report;
}

void failFunction(std::string_view functionName, FunctionErrorKind kind) {
  writeReport(functionReport(functionName, kind));
  exitRun(EXIT_FUNCTION_ERROR);
}

namespace {

// The last step of every ending, after the exit sequence.
[[noreturn]] void endProcess(int status) {
  // Outside catchRunEnd the process ends by _exit, which flushes no stdio buffers and runs no
  // static destructors, so pending output has to be written before this step.
  if (catchDepth > 0) throw RunEndThrown{status};
  ::_exit(status);
}

}  // namespace

void setExitSequence(ExitSequence sequence) { exitSequence = sequence; }

// Replaces the pointer without keeping an earlier one, and the destructor sets it to null, so
// nested scopes would lose the outer registration.
JoinedAtRunEnd::JoinedAtRunEnd(RunningWorkers& workers) { runningWorkers = &workers; }
JoinedAtRunEnd::~JoinedAtRunEnd() { runningWorkers = nullptr; }

namespace {

// The first step of every ending: the workers stop and are joined, so the
// closes and the end of the process meet no thread that still computes.
void joinRunningWorkers() {
  RunningWorkers* workers = runningWorkers;
  // Cleared before the call, so a later ending cannot stop and join the same workers a second
  // time.
  runningWorkers = nullptr;
  if (workers != nullptr) workers->stopAndJoin();
}

}  // namespace

bool exitInProgress() { return exitRunning; }

void exitRun(int status) {
  // An ending met inside the exit sequence must not start the sequence again. If a run ending with
  // 131 meets exitRun(1) during its closes, it still ends with 131.
  if (exitRunning) endProcess(firstStatus);
  firstStatus = status;
  // Set before the join and the closes, so that from here pollInterruption returns at once and a
  // nested exitRun is recognised.
  ExitUnderWay underWay;
  joinRunningWorkers();
  if (exitSequence != nullptr) exitSequence();
  endProcess(status);
}

// Runs from pollInterruption in ordinary code, not in the signal handler, so joining threads and
// closing units is allowed here.
void exitRunBySignal(int signal) {
  ExitUnderWay underWay;
  joinRunningWorkers();
  if (exitSequence != nullptr) exitSequence();
  ::signal(signal, SIG_DFL);
  // A blocked signal would only stay pending after raise; unblocking this one lets its default
  // action end the process there.
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // a signal whose default action does not end the process
}

std::optional<CaughtRunEnd> catchRunEnd(const std::function<void()>& action) {
  // Set aside so that catchRunEnd can be nested: the inner call starts with an empty report, and
  // the outer one gets its own back on each way out.
  std::string outerReport = std::move(caughtReport);
  std::optional<FailureNumber> outerFailure = caughtFailure;
  caughtReport.clear();
  caughtFailure.reset();
  // A depth, not a flag: when an inner call returns, the outer one is still catching.
  ++catchDepth;
  std::optional<CaughtRunEnd> caught;
  try {
    action();
  } catch (const RunEndThrown& end) {
    // The report is copied before the outer one is put back over it below.
    caught = CaughtRunEnd{end.status, caughtReport, caughtFailure};
  } catch (...) {
    // An exception that is no run ending leaves the same state as a normal return and passes on to
    // the caller.
    --catchDepth;
    caughtReport = std::move(outerReport);
    caughtFailure = outerFailure;
    throw;
  }
  --catchDepth;
  caughtReport = std::move(outerReport);
  caughtFailure = outerFailure;
  return caught;
}

}  // namespace dft
