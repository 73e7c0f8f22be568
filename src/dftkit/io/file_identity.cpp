#include "dftkit/io/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace dft::kit {

bool sameFile(const std::string& first, const std::string& second) {
  struct stat firstStatus {}, secondStatus {};
  const bool firstExists = ::stat(first.c_str(), &firstStatus) == 0;
  const bool secondExists = ::stat(second.c_str(), &secondStatus) == 0;
  if (firstExists && secondExists) {
    return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
  }
  // A path that exists and one that does not cannot name the same file.
  if (firstExists || secondExists) return false;
  std::error_code ignored;
  const auto normal = [&](const std::string& path) {
    // weakly_canonical accepts a path whose last parts do not exist yet, as an output file's may
    // not.
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
  };
  return normal(first) == normal(second);
}

namespace {

// Standard input as a regular file, the one case where a write can reach
// the bytes still to be read; a pipe or a terminal holds no file to replace.
bool standardInputIs(const std::string& output) {
  struct stat input {}, written {};
  return ::fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode) && ::stat(output.c_str(), &written) == 0 &&
         input.st_dev == written.st_dev && input.st_ino == written.st_ino;
}

}  // namespace

std::optional<std::string> outputOverInput(std::span<const NamedFile> inputs, std::span<const NamedFile> outputs) {
  for (const NamedFile& output : outputs) {
    if (output.path.empty() || output.path == "-") continue;
    for (const NamedFile& input : inputs) {
      const std::string said = output.role + " " + output.path + " would replace its own input";
      if (input.path == "-") {
        if (standardInputIs(output.path)) return said + ", the file on standard input";
      } else if (!input.path.empty() && sameFile(input.path, output.path)) {
        return said + " " + input.path + (input.role.empty() ? "" : " (" + input.role + ")");
      }
    }
  }
  return std::nullopt;
}

bool guardStandardDescriptors() {
  bool outputClosed = false;
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    // Only EBADF means the descriptor is closed.
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    if (descriptor == 1) outputClosed = true;
    // The lowest free descriptor is this one, since those below it are open.
    const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    // A descriptor that landed elsewhere is closed again; one in its place stays open on purpose.
    if (opened != descriptor && opened >= 0) ::close(opened);
  }
  return outputClosed;
}

}  // namespace dft::kit
