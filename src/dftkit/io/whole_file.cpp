#include "dftkit/io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "dftkit/io/output_error.h"
#include "dftkit/io/temporary_file.h"
#include "runtime/file_system.h"

namespace dft::kit {
namespace {

[[noreturn]] void fail(const std::string& path, int error) {
  throw OutputError("cannot write " + path + ": " + std::strerror(error));
}

// Writes all of `text` through the file-system seam (where a test can hold a
// write); returns 0, or the errno of the write that failed.
int writeAll(int descriptor, const std::string& text) {
  return fileSystem().writeBlock(descriptor, reinterpret_cast<const unsigned char*>(text.data()), text.size()).error;
}

void writeInPlace(const std::string& path, const std::string& text) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (descriptor < 0) fail(path, errno);
  const int error = writeAll(descriptor, text);
  const int closeError = ::close(descriptor) == 0 ? 0 : errno;
  if (error || closeError) fail(path, error ? error : closeError);
}

// The mode a new file gets: all may read and write, less the umask.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void writeWholeFile(const std::string& path, const std::string& text) {
  std::string target = path;
  mode_t mode = newFileMode();
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) return writeInPlace(path, text);
    std::error_code ignored;
    const std::filesystem::path resolved = std::filesystem::canonical(path, ignored);
    if (!resolved.empty()) target = resolved.string();
    mode = status.st_mode & 07777;
  }
  // 1. The text into a new file beside the target.
  TemporaryFile temporary(target, path);
  int error = writeAll(temporary.descriptor(), text);
  if (!error && ::fchmod(temporary.descriptor(), mode) != 0) error = errno;
  // 2. Renamed over the target only when whole; otherwise it goes with `temporary`.
  if (!error) error = temporary.closeAndRenameOver(target);
  if (error) fail(path, error);
}

std::optional<std::string> unwritableTarget(const std::string& path) {
  if (path == "/dev/stdout" || path == "/dev/stderr") return std::nullopt;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;  // made anew, or told when written
  const auto refuse = [&](const char* what) {
    return path + " is " + what + "; name a regular file, a device such as /dev/null, or /dev/stdout";
  };
  if (S_ISFIFO(status.st_mode)) return refuse("a FIFO");
  if (S_ISDIR(status.st_mode)) return refuse("a directory");
  if (S_ISSOCK(status.st_mode)) return refuse("a socket");
  if (S_ISBLK(status.st_mode)) return refuse("a block device");
  return std::nullopt;
}

}  // namespace dft::kit
