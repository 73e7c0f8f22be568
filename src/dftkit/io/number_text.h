// Numbers as the companion shows them in its messages, tables and labels.
#pragma once

#include <string>

namespace dft::kit {

/// A number in `digits` significant digits without trailing zeros, for labels:
/// (11.2108, 4) -> "11.21", (0.5, 3) -> "0.5".
std::string shortNumber(double value, int digits);

}  // namespace dft::kit
