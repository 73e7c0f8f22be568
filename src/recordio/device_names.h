// The file names that reach devices instead of files: CON, USER, ERR, PRN,
// LPT1, COM1, AUX, LINE and NUL, with or without an extension, in any case.
#pragma once

#include <string>

namespace dft {

/// Where a device name leads on this system.
enum class DeviceKind { None, Console, StandardError, Printer, SerialPort, Null };

/// The device a unit's name designates: a base name (the part before the last
/// point) of 3 or 4 characters that is a device name, ignoring case. The
/// extension is then dropped from `name`: "nul.dat" becomes "nul", Null.
/// deviceOf("DADES.DAT") == None and leaves the name as it is.
DeviceKind deviceOf(std::string& name);

/// The path a device is opened by, or nullptr for the standard channels that
/// are used without an open: devicePath(DeviceKind::Null) == "/dev/null".
const char* devicePath(DeviceKind kind);

}  // namespace dft
