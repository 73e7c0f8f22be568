// The dialogue's fault policy: a fault of the arithmetic ends the run with
// its report, where it is met or, for a fault a worker held, on the main thread.
#pragma once

#include <string>

#include "analysis/extended_arith.h"
#include "runtime/run_failure.h"

namespace dft {

struct EndRunAtFault {
  [[gnu::cold, noreturn]] static void arithmetic(ArithmeticFault fault) { failArithmetic(fault); }
  [[gnu::cold]] static void totalLoss(const char* functionName) { failFunction(functionName, FunctionErrorKind::TotalLoss); }
  [[gnu::cold, noreturn]] static void functionError(const char* functionName, FunctionErrorKind kind) {
    failFunction(functionName, kind);
  }
};

/// Ends the run with the report the fault would have given where it was met:
/// raiseHeldFault({TotalLoss, .., "cos"}) is failFunction("cos", TotalLoss).
[[noreturn]] inline void raiseHeldFault(const HeldFault& fault) {
  if (fault.kind == HeldFault::Kind::Arithmetic) failArithmetic(fault.arithmetic);
  if (fault.kind == HeldFault::Kind::FunctionError) failFunction(fault.functionName, fault.functionError);
  failFunction(fault.functionName, FunctionErrorKind::TotalLoss);
  __builtin_unreachable();  // a total loss is always reported, and the run ends
}

/// The report a held fault would end the run with, and its exit status, for
/// a caller that reports it without ending (a batch row, a Python exception):
/// heldFaultStatus({Arithmetic, DivideByZero, nullptr}) == 131.
inline std::string heldFaultReport(const HeldFault& fault) {
  if (fault.kind == HeldFault::Kind::Arithmetic) return arithmeticReport(fault.arithmetic);
  if (fault.kind == HeldFault::Kind::FunctionError) return functionReport(fault.functionName, fault.functionError);
  return functionReport(fault.functionName, FunctionErrorKind::TotalLoss);
}
inline int heldFaultStatus(const HeldFault& fault) {
  return fault.kind == HeldFault::Kind::Arithmetic ? arithmeticStatus(fault.arithmetic) : EXIT_FUNCTION_ERROR;
}

}  // namespace dft
