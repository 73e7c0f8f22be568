// The kinds of fault the arithmetic can meet, named apart from the machinery
// that reports them, so that code can name a fault without ending the run.
#pragma once

namespace dft {

/// Floating-point faults of the analysis arithmetic.
enum class ArithmeticFault { Invalid, DivideByZero, Overflow };

/// The errors a math function of the program decides from its argument and
/// reports; the value is the code digit (M6201, M6202, M6205). Underflow and
/// partial loss are never reported, so they are no kinds here.
enum class FunctionErrorKind { Domain = 1, Sing = 2, TotalLoss = 5 };

}  // namespace dft
