// The bottom of every run ending: the failure kinds, the report frames written
// to standard error, the exit statuses, and the common end that runs the exit
// sequence once and ends the process. What the exit sequence closes (every
// unit, then the terminal) is defined above the units, in run_exit.h, and
// installed here, so nothing at this level includes the units or the console.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/fault_kinds.h"

namespace dft {

/// Exit statuses of the run's endings.
inline constexpr int EXIT_STOP = 0;
inline constexpr int EXIT_STATEMENT_FAILURE = 1;
inline constexpr int EXIT_FUNCTION_ERROR = 1;
inline constexpr int EXIT_FP_INVALID = 129;
inline constexpr int EXIT_FP_DIVIDE_BY_ZERO = 131;
inline constexpr int EXIT_FP_OVERFLOW = 132;

/// The record or file operation during which a statement failure happens.
enum class StatementKind { Close, Write, Open, Read, Rewind };

/// Every statement failure the program can meet, valued by its failure number.
enum class FailureNumber : int {
  EndOfFile = 6501,          ///< no more text while a value is still needed
  ReadError = 6500,          ///< the system reports a read error
  LineTooLong = 6407,        ///< terminal read filled to 132 bytes without LF
  RepeatInRepeat = 6503,     ///< r* inside a repeated value
  RepeatBelowOne = 6502,     ///< repeat count 0 or negative
  TextForNumber = 6504,      ///< quoted or parenthesised value for a number
  IntegerOverflow = 6100,    ///< integer magnitude reaches 2^31
  InvalidInteger = 6101,     ///< a character that is not a digit of the radix
  SecondRadixMark = 6302,    ///< a second '#'
  RadixOutOfRange = 6303,    ///< radix outside 2..36
  SecondPoint = 6102,        ///< a second point before any digit
  InvalidReal = 6103,        ///< characters left over, exponent without digit, too long
  RealOutOfRange = 6104,     ///< magnitude above the largest 32-bit float
  AccessRefused = 6414,      ///< open refused for every access mode
  FileNotFound = 6416,       ///< file or path not found
  NoFreeFile = 6417,         ///< no free system file
  InvalidRequest = 6412,     ///< the system rejects the open as invalid
  NameConnected = 6413,      ///< the name is connected to another unit
  TooManyUnits = 6418,       ///< MAX_UNITS units already connected
  DiskFull = 6422,           ///< no byte written, or no room to cut the file
  WriteRefused = 6421,       ///< write or cut refused for lack of access
  RewindDevice = 6403,       ///< a device unit cannot be rewound
};

/// Reports a failed record or file operation and ends the run with status 1:
/// CR LF "run-time error F6501: READ(DADES.DAT)" CR LF "- <reason>" CR LF.
[[noreturn]] void failStatement(StatementKind kind, FailureNumber number, std::string_view unitName);

/// Reports an arithmetic fault and ends the run with 129, 131 or 132:
/// CR LF "run-time error M6103: MATH" CR LF "- floating-point error: divide by 0" CR LF.
[[noreturn]] void failArithmetic(ArithmeticFault fault);

/// The report of an arithmetic fault, as failArithmetic writes it, and the
/// status it ends with: arithmeticStatus(ArithmeticFault::DivideByZero) == 131.
std::string arithmeticReport(ArithmeticFault fault);
int arithmeticStatus(ArithmeticFault fault);

/// The report of a math-function error, as failFunction writes it:
/// functionReport("log10", FunctionErrorKind::Sing) ends in "- log10: SING error" CR LF.
std::string functionReport(std::string_view functionName, FunctionErrorKind kind);

/// Reports a math-function error and ends the run with status 1:
/// CR LF "run-time error M6202: MATH" CR LF "- log10: SING error" CR LF.
[[noreturn]] void failFunction(std::string_view functionName, FunctionErrorKind kind);

/// Reports that memory ran out where the run could not do with less, and
/// ends it with status 1; the report is written without taking any memory:
/// CR LF "run-time error F6700: MEMORY" CR LF "- not enough memory" CR LF.
[[noreturn]] void failMemory();

/// Writes the report of a statement failure without ending the run: the exit
/// sequence's own failures, "run-time error F6422: CLOSE(S.DAT)" and its reason.
void reportStatement(StatementKind kind, FailureNumber number, std::string_view unitName);

/// The closes every ending runs before the process ends; none until installed.
using ExitSequence = void (*)();
/// Installs the exit sequence (installExitSequence of run_exit.h does).
void setExitSequence(ExitSequence sequence);

/// Threads that compute beside the main thread. While they are registered
/// (JoinedAtRunEnd), an ending stops and joins them before the exit sequence,
/// so no thread still runs while the units close and the process ends.
class RunningWorkers {
 public:
  virtual void stopAndJoin() = 0;

 protected:
  ~RunningWorkers() = default;
};

/// Registers the main thread's workers for the scope's lifetime (one set at
/// a time; the dialogue's sweep has one): JoinedAtRunEnd joined(pipeline);
class JoinedAtRunEnd {
 public:
  explicit JoinedAtRunEnd(RunningWorkers& workers);
  ~JoinedAtRunEnd();
  JoinedAtRunEnd(const JoinedAtRunEnd&) = delete;
  JoinedAtRunEnd& operator=(const JoinedAtRunEnd&) = delete;
};

/// The common end: runs the exit sequence, then ends the process with
/// `status` (inside catchRunEnd the ending is thrown back to it instead).
/// An ending met while the sequence runs ends at once with the first status.
[[noreturn]] void exitRun(int status);

/// The same end for a termination signal: after the exit sequence the
/// process ends as killed by `signal` (default action restored, raised again).
[[noreturn]] void exitRunBySignal(int signal);

/// Whether the exit sequence is under way (a signal then waits for its end).
bool exitInProgress();

/// The short reason phrase shown after "- " for a failure number:
/// failureReason(FailureNumber::EndOfFile) == "end of file encountered".
std::string_view failureReason(FailureNumber number);

/// A run ending caught as a value: its exit status and the report that would
/// have gone to standard error ("" for the stop).
struct CaughtRunEnd {
  int status;
  std::string report;
  std::optional<FailureNumber> failure;  ///< the statement failure's number, if it was one
};

/// Runs `action` for a program that embeds the reader or the arithmetic
/// (dftkit) and for tests: a run ending inside it goes through the exit
/// sequence's closes as usual, but its report is kept and it comes back as a
/// value instead of ending the process. Returns none when `action` completes.
std::optional<CaughtRunEnd> catchRunEnd(const std::function<void()>& action);

}  // namespace dft
