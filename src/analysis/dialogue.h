// The interactive run: titles, the four questions, the analysis, the report,
// the folding offer and the closing question, in cycles until the user stops.
#pragma once

namespace dft {

/// Owns the whole run and never returns: it ends with the stop line and
/// status 0 when the user declines another file, or through a failure report.
/// The command-line arguments serve as names for blank file names.
[[noreturn]] void runDialogue(int argc, char** argv);

/// Whether an answer is yes: its one character is "S" or "s".
bool isYes(char answer);

}  // namespace dft
