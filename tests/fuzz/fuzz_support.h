// Fuzzing support: a failure report ends the input normally (only crashes,
// sanitizer findings and broken invariants count), and inputs reach the
// readers through real files. Run endings are caught by catchRunEnd, as in
// the unit tests (tests/unit/run_end.h).
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "recordio/run_exit.h"
#include "runtime/run_failure.h"

namespace dft::fuzz {

/// A file of the given bytes in a private directory, kept for the process
/// and removed when it exits.
inline const std::string& inputFile(const std::uint8_t* data, std::size_t size) {
  static char directory[] = "/tmp/dft-fuzz-XXXXXX";
  static std::string path = [] {
    if (::mkdtemp(directory) == nullptr) std::abort();
    std::atexit([] {
      ::unlink((std::string(directory) + "/INPUT.DAT").c_str());
      ::rmdir(directory);
    });
    return std::string(directory) + "/INPUT.DAT";
  }();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

/// Runs a statement; a run ending is the normal end of the input. Its report
/// is kept, not written, and the exit sequence's closes run as usual.
template <typename Statement>
void untilRunEnds(Statement statement) {
  installExitSequence();
  catchRunEnd(statement);
}

}  // namespace dft::fuzz
