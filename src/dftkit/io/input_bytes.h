// The bytes of an input file, or of standard input, whole, with a refusal
// that names it when they are not a file's to read.
#pragma once

#include <string>
#include <string_view>

namespace dft::kit {

/// The path that names standard input on the command line.
inline constexpr std::string_view STANDARD_INPUT = "-";

/// How messages name an input: "standard input" for "-", else the path.
std::string inputName(const std::string& path);

/// Every byte of `path` (a file, a pipe or a FIFO), or of standard input for
/// "-". Throws InputError naming it: "cannot open N.DAT: No such file or
/// directory", "cannot read run/: it is a directory", "cannot read /dev/zero:
/// it is a device, not a file", "cannot read X: Input/output error".
std::string inputBytes(const std::string& path);

}  // namespace dft::kit
