// Temporary: glibc's extended functions until the program's own arrive.
#include "analysis/extended_trig.h"

#include <cmath>

namespace dft {
long double sinExtended(long double x) { return sinl(x); }
long double cosExtended(long double x) { return cosl(x); }
}  // namespace dft
