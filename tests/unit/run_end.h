// Test support: a run ending is caught as a value, with its exit status, the
// failure report it would have written to standard error and, for a statement
// failure, its failure number.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "recordio/run_exit.h"
#include "runtime/run_failure.h"

namespace dft::testing {

/// What a statement that ended the run left behind.
struct Ending {
  bool ended = false;
  int status = -1;
  std::string report;  ///< the failure report, as it would reach standard error
  std::optional<FailureNumber> failure;  ///< the first statement failure reported, if any: EndOfFile for F6501
};

/// Runs `statement`; a run ending is caught and described, after the exit
/// sequence has closed the units and the terminal as in the program.
inline Ending runCatchingEnd(const std::function<void()>& statement) {
  installExitSequence();
  Ending ending;
  if (std::optional<CaughtRunEnd> caught = catchRunEnd(statement)) {
    ending = {true, caught->status, caught->report, caught->failure};
  }
  return ending;
}

/// The report line of a statement failure: "run-time error F6501: READ(X.DAT)".
inline std::string statementReport(const std::string& code, const std::string& kind, const std::string& unit) {
  return "run-time error " + code + ": " + kind + "(" + unit + ")";
}

}  // namespace dft::testing
