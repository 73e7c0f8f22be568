// The name a unit is opened under: the name text trimmed, or for a blank name
// the next command-line argument, or else the user's answer to the blank-name
// prompt on the terminal.
#pragma once

#include <string>
#include <string_view>

namespace dft {

/// The command-line arguments that blank file names take in turn, from argv[1].
void setCommandArguments(int argc, char** argv);

/// The name to open for `unitNumber`: the name text up to 81 characters (or
/// a NUL), blanks trimmed: unitFileName(1, "  A.DAT  ") == "A.DAT". A blank
/// text takes the next argument (80 characters, trimmed); with none left, the
/// open line is ended and "File name missing or blank - please enter file
/// name" CR LF "UNIT 1? " is written and answered until the answer is not blank.
std::string unitFileName(int unitNumber, std::string_view nameText);

/// trimBlanks("  A B ") == "A B": leading and trailing blanks removed.
std::string_view trimBlanks(std::string_view text);

/// Names compared ignoring the case of ASCII letters: equalsIgnoringCase("nul", "NUL").
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace dft
