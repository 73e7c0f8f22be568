/*
 * Opens an input, decides whether it may be read, and hands out its bytes either as a whole stream
 * or as a range. InputFile owns the descriptor and does the checks on opening; inputBytes then
 * reads on from the current offset to the end, while bytesAt reads at a given position. Failures
 * of the system calls that open, examine or read the input become InputError with the system's
 * reason.
 */
#include "dftkit/io/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dftkit/io/input_error.h"

namespace dft::kit {
namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw InputError("cannot read " + inputName(path) + ": " + why);
}

// "4 GiB", "1 MiB", "64 KiB", "1000 bytes".
std::string sizeText(std::uint64_t bytes) {
  // Only exact multiples get the larger unit: 65536 gives "64 KiB", but 1536 leaves a remainder of
  // 512 and stays "1536 bytes".
  if (bytes >= (1u << 30) && bytes % (1u << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string allBytes(int descriptor, const std::string& path, std::uint64_t limit) {
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, block, sizeof block);
    if (got == 0) return bytes;
    if (got < 0) {
      // A signal interrupted the read before any data came, so it is tried again.
      if (errno == EINTR) continue;
      refuse(path, std::strerror(errno));
    }
    // Checked before appending, so the string never grows past the limit; an input of exactly
    // `limit` bytes is accepted.
    if (bytes.size() + static_cast<std::size_t>(got) > limit) refuseTooLong(path, limit);
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::string inputName(const std::string& path) { return path == STANDARD_INPUT ? "standard input" : path; }

void refuseTooLong(const std::string& path, std::uint64_t limit) {
  refuse(path, "it goes on past " + sizeText(limit) + ", the most dftkit reads");
}

// A directory holds no observations, and a device (a terminal, /dev/zero)
// would be read for ever or block; standard input is taken as it comes.
InputFile::InputFile(const std::string& path) {
  descriptor_ = path == STANDARD_INPUT ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) throw InputError("cannot open " + path + ": " + std::strerror(errno));
  try {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) refuse(path, std::strerror(errno));
    if (S_ISDIR(status.st_mode)) refuse(path, "it is a directory");
    if (path != STANDARD_INPUT && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
      refuse(path, "it is a device, not a file");
    }
    regular_ = S_ISREG(status.st_mode);
    size_ = regular_ ? static_cast<std::uint64_t>(status.st_size) : 0;
    if (regular_) {
      const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
      // On a failed seek (-1) the start is 0, and an offset past the end is held to the size, so
      // start_ never exceeds size_.
      start_ = at > 0 ? std::min(static_cast<std::uint64_t>(at), size_) : 0;
    }
    if (size_ > MAX_INPUT_BYTES) refuseTooLong(path, MAX_INPUT_BYTES);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    // Descriptors 0 to 2 stay open, standard input among them.
    if (descriptor_ > 2) ::close(descriptor_);
    throw;
  }
}

InputFile::~InputFile() {
  if (descriptor_ > 2) ::close(descriptor_);
}

std::string inputBytes(const std::string& path, std::uint64_t limit) {
  const InputFile file(path);
  return inputBytes(file, path, limit);
}

std::string inputBytes(const InputFile& file, const std::string& path, std::uint64_t limit) {
  return allBytes(file.descriptor(), path, limit);
}

std::string bytesAt(const InputFile& file, const std::string& path, std::uint64_t at, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    // pread leaves the descriptor's offset alone, so a later inputBytes on the same file is not
    // moved by it. It may return less than asked, hence the loop: after 100 of 300 bytes, the next
    // call asks for 200 at `at` + 100.
    const ssize_t got = ::pread(file.descriptor(), bytes.data() + done, count - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) refuse(path, std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // Cuts off the zero filling that was not overwritten when the file ended early.
  bytes.resize(done);
  return bytes;
}

}  // namespace dft::kit
