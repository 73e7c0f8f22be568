// The unit statements: numbered connections to named files (or devices), read
// and written as CR LF text records. The table of connected units lives behind
// these functions; every failure ends the run through failStatement.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "recordio/free_form_reader.h"
#include "recordio/unit_constants.h"
#include "recordio/unit_naming.h"

namespace dft {

/// Connects `unitNumber` to the file the name text names (unitFileName: trimmed;
/// a blank name takes the next argument or prompts), creating a missing file
/// empty; a device name connects a device that reads and writes as the terminal.
/// Fails through failStatement(Open, ...): 6413 when the file is connected
/// to another unit, 6418 when MAX_UNITS are connected, and the failure
/// openFailure gives for the system's refusal (6416 for a missing path).
void openUnit(int unitNumber, std::string_view nameText);

/// Back to the start of the file; a writing unit first writes its buffer out.
/// A device fails with 6403; a unit not connected is left alone.
void rewindUnit(int unitNumber);

/// Writes out a writing unit's buffer and disconnects; the file stays. A
/// failed write-out is failStatement(Close, ...). A unit not connected is left alone.
void closeUnit(int unitNumber);

/// Appends the text and CR LF; the first write after an open, a rewind or
/// reading cuts the file where reading stopped. Fails with 6422 or 6421, after
/// cutting the file back to its last whole record; a unit that is not
/// connected fails with F6412 and the unit number: "WRITE(7)".
void writeUnitRecord(int unitNumber, std::string_view text);

/// One read statement on the unit by the free-form rules; a unit connected
/// to the terminal reads as the terminal does. Ends the run at the end of the
/// file (6501), on a malformed value, or (F6412, "READ(7)") for a unit that
/// is not connected.
void readUnit(int unitNumber, std::span<const FreeTarget> targets);

/// The byte source of a connected file unit (nullptr for a device or a unit
/// not connected), for reading its text byte by byte.
RecordSource* unitRecordSource(int unitNumber);

/// Whether the unit is connected to a regular file, whose text reads the same
/// from its start on every pass: false for a device or a unit not connected.
bool unitIsRegularFile(int unitNumber);

/// The exit sequence's close of every connected unit, in table order: a
/// failed write-out is reported with ": CLOSE(" (reportStatement) and the
/// next unit is closed all the same. Never ends the run itself.
void closeAllUnits();

}  // namespace dft
