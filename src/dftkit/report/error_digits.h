// How many digits a measured value is shown with: as many as its error
// carries, so that the aligned tables print no digit the error makes noise
// and hide none it supports.
#pragma once

#include <string>

namespace dft::kit {

/// The decimals that show `error` to two significant digits, at least 0:
/// 9.2e-05 -> 6, 0.0116 -> 3, 0.5 -> 2, 37 -> 0. None (-1) for an error that
/// is not a positive finite number.
int decimalsForError(double error);

/// `value` in fixed point with decimalsForError(error) decimals, at most
/// `mostDecimals`: (11.21378, 0.0116) -> "11.214", (0.0891760, 9.19e-05) ->
/// "0.089176"; without a usable error "%.6g" of it: (12.3, 0) -> "12.3".
std::string valueForError(double value, double error, int mostDecimals = 12);

}  // namespace dft::kit
