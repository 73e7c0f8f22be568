// Fuzzing support: a failure report ends the input normally (only crashes,
// sanitizer findings and broken invariants count), and inputs reach the
// readers through real files.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "recordio/run_failure.h"

namespace dft::fuzz {

struct RunEnded {
  int status;
};

[[noreturn]] inline void throwRunEnded(int status) { throw RunEnded{status}; }

/// Once per process: failures throw instead of ending the process. Their
/// reports still go to standard error: run the targets with -close_fd_mask=3,
/// which keeps libFuzzer's own output and the sanitizers' reports apart.
inline void prepareProcess() {
  static bool prepared = [] {
    setProcessEndForTesting(throwRunEnded);
    return true;
  }();
  (void)prepared;
}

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

/// Runs a statement; a run ending is the normal end of the input.
template <typename Statement>
void untilRunEnds(Statement statement) {
  try {
    statement();
  } catch (const RunEnded&) {
  }
}

}  // namespace dft::fuzz
