/*
 * Formats with %g, so large values take an exponent: (1234567, 4) gives "1.235e+06".
 */
#include "dftkit/io/number_text.h"

#include <cstdio>

namespace dft::kit {

std::string shortNumber(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace dft::kit
