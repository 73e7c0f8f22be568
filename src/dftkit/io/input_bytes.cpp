#include "dftkit/io/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dftkit/io/input_error.h"

namespace dft::kit {
namespace {

// Closes the descriptor when the reading is done, or has failed.
class OpenedFile {
 public:
  explicit OpenedFile(int descriptor) : descriptor_(descriptor) {}
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile() {
    if (descriptor_ > 2) ::close(descriptor_);
  }
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw InputError("cannot read " + inputName(path) + ": " + why);
}

// A directory holds no observations, and a device (a terminal, /dev/zero)
// would be read for ever or block; standard input is taken as it comes.
void checkKind(int descriptor, const std::string& path) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) refuse(path, std::strerror(errno));
  if (S_ISDIR(status.st_mode)) refuse(path, "it is a directory");
  if (path != STANDARD_INPUT && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
    refuse(path, "it is a device, not a file");
  }
}

std::string allBytes(int descriptor, const std::string& path) {
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, block, sizeof block);
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR) continue;
      refuse(path, std::strerror(errno));
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::string inputName(const std::string& path) { return path == STANDARD_INPUT ? "standard input" : path; }

std::string inputBytes(const std::string& path) {
  const int descriptor = path == STANDARD_INPUT ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw InputError("cannot open " + path + ": " + std::strerror(errno));
  const OpenedFile file(descriptor);
  checkKind(descriptor, path);
  return allBytes(descriptor, path);
}

}  // namespace dft::kit
