// Numbered connections to named files, read and written as CR LF text
// records through a 1024-byte block buffer.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "recordio/free_form_reader.h"

namespace dft {

inline constexpr int DATA_UNIT = 1;
inline constexpr int SPECTRUM_UNIT = 2;
inline constexpr int PHASE_UNIT = 3;
inline constexpr int MAX_UNITS = 20;
inline constexpr int UNIT_BLOCK_SIZE = 1024;

/// The command-line arguments that blank file names take in turn.
void setCommandArguments(int argc, char** argv);

/// Connects `unitNumber` to the file the name text names (trimmed; a blank
/// name takes the next argument or prompts), creating a missing file empty.
/// Fails through failStatement(Open, ...): 6413 when the file is connected
/// to another unit, 6418 when MAX_UNITS are connected, 641x when it can't open.
void openUnit(int unitNumber, std::string_view nameText);

/// Back to the start of the file; a writing unit first writes its buffer out.
/// A device fails with 6403; a unit not connected is left alone.
void rewindUnit(int unitNumber);

/// Writes out a writing unit's buffer and disconnects; the file stays.
/// A unit not connected is left alone.
void closeUnit(int unitNumber);

/// Appends the text and CR LF; the first write after an open, a rewind or
/// reading cuts the file where reading stopped. Fails with 6422 or 6421.
void writeUnitRecord(int unitNumber, std::string_view text);

/// One read statement on the unit by the free-form rules; a unit connected
/// to the terminal reads as the terminal does. Ends the run at the end of the
/// file (6501) or on a malformed value.
void readUnit(int unitNumber, std::span<const FreeTarget> targets);

/// The byte source of a connected file unit (nullptr for a device or a unit
/// not connected), for reading its text byte by byte.
RecordSource* unitRecordSource(int unitNumber);

/// The exit sequence's close of every connected unit, in table order.
void closeAllUnits();

/// The name the unit was opened under, or empty when it is not connected.
std::string_view unitName(int unitNumber);

}  // namespace dft
