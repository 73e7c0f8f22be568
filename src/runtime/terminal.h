// Terminal detection, decided in one place.
#pragma once

#include <string_view>

namespace dft {

/// Whether the descriptor is an interactive terminal.
bool isTerminal(int fd);

/// Writes all of `bytes` to `fd`, ignoring any failure: reports and the line
/// ends at the end of the run must never end it a second time.
void writeIgnoringFailure(int fd, std::string_view bytes);

/// Whether the program's own texts should go out in UTF-8: standard output is
/// a terminal and the user's locale uses UTF-8.
bool terminalWantsUtf8(int outputFd);

}  // namespace dft
