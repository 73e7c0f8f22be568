// Checks of an option's text that refuse it in the program's own words.
#pragma once

#include <string>

namespace CLI {
class Validator;
}

namespace dft::kit {

/// A check of an option's text: a finite number above `bound`, or equal to it
/// when `orEqual`, refused in the program's words with `what` it needs
/// ("--dpi: needs a positive number of pixels per inch, not 'x'").
CLI::Validator numberAbove(double bound, bool orEqual, const std::string& what);

}  // namespace dft::kit
