#include "runtime/terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "runtime/file_system.h"

namespace dft {

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

void writeIgnoringFailure(int fd, std::string_view bytes) { writeFully(fd, bytes.data(), bytes.size()); }

bool terminalWantsUtf8(int outputFd) {
  if (!isTerminal(outputFd)) return false;
  // Ask the user's locale only for the character set, then return to "C" so
  // nothing else in the program can depend on the locale.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

}  // namespace dft
