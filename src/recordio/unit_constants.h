// The unit numbers of the program's three files and the sizes of the units.
#pragma once

namespace dft {

inline constexpr int DATA_UNIT = 1;      ///< the data file, read only
inline constexpr int SPECTRUM_UNIT = 2;  ///< the spectrum file, written, then read back
inline constexpr int PHASE_UNIT = 3;     ///< the phase file, written
inline constexpr int MAX_UNITS = 20;     ///< units connected at the same time, at most
inline constexpr int UNIT_BLOCK_SIZE = 1024;  ///< bytes of a file unit's block buffer

}  // namespace dft
