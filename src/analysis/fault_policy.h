// The dialogue's fault policy: a fault of the arithmetic ends the run with
// its report, where it is met or, for a fault a worker held, on the main thread.
#pragma once

#include "analysis/extended_arith.h"
#include "runtime/run_failure.h"

namespace dft {

struct EndRunAtFault {
  [[gnu::cold, noreturn]] static void arithmetic(ArithmeticFault fault) { failArithmetic(fault); }
  [[gnu::cold]] static void totalLoss(const char* functionName) { failFunction(functionName, FunctionErrorKind::TotalLoss); }
};

/// Ends the run with the report the fault would have given where it was met:
/// raiseHeldFault({TotalLoss, .., "cos"}) is failFunction("cos", TotalLoss).
[[noreturn]] inline void raiseHeldFault(const HeldFault& fault) {
  if (fault.kind == HeldFault::Kind::Arithmetic) failArithmetic(fault.arithmetic);
  failFunction(fault.functionName, FunctionErrorKind::TotalLoss);
  __builtin_unreachable();  // a total loss is always reported, and the run ends
}

}  // namespace dft
