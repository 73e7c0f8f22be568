// The text of a free-form record of four reals (a spectrum record) written
// into a fixed buffer, taking no memory, byte for byte what freeRecord gives:
// for the sweep's workers, which format their blocks' records and may not
// allocate.
#pragma once

#include <cstddef>

namespace dft {

/// Characters of a free-form record of four reals: four 16-column slots.
inline constexpr std::size_t FOUR_REAL_RECORD_SIZE = 64;

/// Writes freeRealText(value) into `text` (room for 16 characters) and
/// returns its length, or 0, having written nothing usable, for a value the
/// general formatter must write: a non-finite one, or one below 10^-28 in
/// magnitude other than zero. fastFreeRealText(0.0123457f, text) writes
/// "1.234570E-02" and returns 12; fastFreeRealText(81.0f, text) writes "81.000000".
int fastFreeRealText(float value, char* text);

/// Writes freeRecord({values[0], .., values[3]}).front() into `record` (64
/// characters, no terminator) and returns true; false, having written nothing
/// usable, when a value needs the general formatter (fastFreeRealText).
bool fourRealRecordText(const float (&values)[4], char* record);

}  // namespace dft
