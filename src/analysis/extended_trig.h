// Sine and cosine in x87 extended precision (64-bit significand) for the
// sweep's angles, |x| < 2^31 radians.
#pragma once

namespace dft {

/// sin(x) within about one unit in the last place of the 64-bit significand
/// for |x| < 2^31; sinExtended(+-0) is the argument itself.
long double sinExtended(long double x);

/// cos(x) within about one unit in the last place for |x| < 2^31; cos(0) == 1.
long double cosExtended(long double x);

}  // namespace dft
