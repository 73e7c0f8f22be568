// Terminal detection, decided in one place.
#pragma once

namespace dft {

/// Whether the descriptor is an interactive terminal.
bool isTerminal(int fd);

/// Whether the program's own texts should go out in UTF-8: standard output is
/// a terminal and the user's locale uses UTF-8.
bool terminalWantsUtf8(int outputFd);

}  // namespace dft
