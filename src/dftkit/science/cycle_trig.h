// The sine and cosine of angles given in cycles, many at once, for the fit's
// passes over the observations: a branch-free kernel that the compiler runs
// in the widest vector lanes the processor has, with the same results in
// each (no fused multiply-add, no table).
#pragma once

#include <cstddef>
#include <span>

namespace dft::science {

/// The largest error of sineOfCycles and cosineOfCycles against the exact
/// sin(2 pi c) and cos(2 pi c), absolute: a few units of the last place of 1.
/// The angle itself is reduced exactly, so the error does not grow with |c|.
inline constexpr double CYCLE_TRIG_ERROR = 4e-16;

/// sines[k] = sin(2 pi cycles[k]) and cosines[k] = cos(2 pi cycles[k]) for
/// every k; the three spans are of one size. Finite cycles only (below 2^51
/// in magnitude). Example: cycles {0, 0.25} give sines {0, 1}, cosines {1, 0}.
void sinCosOfCycles(std::span<const double> cycles, std::span<double> sines, std::span<double> cosines);

}  // namespace dft::science
