/*
 * Serves a unit's opens, block transfers, seeks and cuts with POSIX calls, through one replaceable
 * object that fileSystem() hands out. Both opens work through the access modes and end in
 * acceptOpened, which turns away what cannot be rewound and gives back a blocking handle for the
 * later requests. The object keeps no list of handles, so each stays with its caller until close.
 * A request that answers with a FileResult carries the errno of its failure there and leaves the
 * reporting to the caller.
 */
#include "runtime/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dft {
namespace {

// Opens never wait: a FIFO without a partner would block the open itself.
constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Reads errno, so it has to come before another system call can overwrite it.
FileResult failed() { return {0, errno}; }

// A FIFO or a socket cannot be a unit's file: it cannot be read again from
// its start, and reading it waits for another process, for ever when the
// unit itself holds the only writing end. Anything else is made blocking again.
FileResult acceptOpened(int handle) {
  if (handle < 0) return failed();
  struct stat status;
  if (::fstat(handle, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
    ::close(handle);
    return {0, ESPIPE};
  }
  // Clears O_NONBLOCK alone and keeps the other status flags. Left on, a read of a terminal with
  // no input would fail with EAGAIN instead of waiting, and readBlock retries only EINTR.
  int flags = ::fcntl(handle, F_GETFL);
  if (flags >= 0) ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  return {handle, 0};
}

class PosixFileSystem final : public FileSystem {
 public:
  FileResult open(const std::string& name, FileAccess& access, bool& created) override {
    created = false;
    FileResult opened = openExisting(name, access);
    // Success and refusals other than ENOENT return here. A missing directory in the path is
    // ENOENT too, and the creating open then fails with it again.
    if (opened.error != ENOENT) return opened;
    int handle = ::open(name.c_str(), O_RDWR | O_CREAT | OPEN_FLAGS, 0666);
    if (handle >= 0) created = true;
    access = FileAccess::ReadWrite;
    return acceptOpened(handle);
  }

  FileResult openExisting(const std::string& name, FileAccess& access) override {
    int handle = ::open(name.c_str(), O_RDWR | OPEN_FLAGS);
    access = FileAccess::ReadWrite;
    // A narrower mode is tried only after a refusal; ENOENT falls through both tests with errno
    // unchanged, which is what open waits for.
    if (handle < 0 && refused(errno)) {
      handle = ::open(name.c_str(), O_RDONLY | OPEN_FLAGS);
      access = FileAccess::ReadOnly;
    }
    if (handle < 0 && refused(errno)) {
      handle = ::open(name.c_str(), O_WRONLY | OPEN_FLAGS);
      access = FileAccess::WriteOnly;
    }
    return acceptOpened(handle);
  }

  FileResult readBlock(int handle, unsigned char* block, std::size_t size) override {
    while (true) {
      ssize_t count = ::read(handle, block, size);
      // A count below `size` is passed on as it is; the block is not filled by further reads.
      if (count >= 0) return {count, 0};
      if (errno != EINTR) return failed();
    }
  }

  FileResult writeBlock(int handle, const unsigned char* bytes, std::size_t size) override {
    return writeFully(handle, bytes, size);
  }

  FileResult seek(int handle, off_t position) override {
    return ::lseek(handle, position, SEEK_SET) < 0 ? failed() : FileResult{};
  }

  std::optional<off_t> dataFrom(int handle, off_t position) override {
    // On success this also moves the handle's file position to the data found, so a read that
    // follows starts there.
    const off_t data = ::lseek(handle, position, SEEK_DATA);
    if (data >= 0) return data;
    if (errno == ENXIO) return std::nullopt;
    return position;  // SEEK_DATA unknown here (EINVAL): every byte may be data
  }

  FileResult cut(int handle, off_t position) override {
    struct stat status;
    if (::fstat(handle, &status) != 0) return failed();
    if (!S_ISREG(status.st_mode)) return {};
    return ::ftruncate(handle, position) != 0 ? failed() : FileResult{};
  }

  void close(int handle) override { ::close(handle); }

  std::optional<FileIdentity> identity(const std::string& name) override {
    struct stat status;
    // stat follows symbolic links, so a link and its target give the same identity. Inode numbers
    // are unique only within one device, hence the pair.
    if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
  }

  std::optional<FileIdentity> identity(int handle) override {
    struct stat status;
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
  }

  bool isRegular(int handle) override {
    struct stat status;
    return ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
  }

 private:
  // The refusals after which a narrower access mode is worth asking for.
  static bool refused(int error) { return error == EACCES || error == EPERM || error == EROFS || error == EISDIR || error == ETXTBSY; }
};

PosixFileSystem posixFileSystem;
FileSystem* activeFileSystem = &posixFileSystem;

}  // namespace

FileSystem& fileSystem() { return *activeFileSystem; }
// Ownership stays with the caller: `fake` must live until it is replaced.
void setFileSystemForTesting(FileSystem* fake) { activeFileSystem = fake ? fake : &posixFileSystem; }

FileResult writeFully(int fd, const void* bytes, std::size_t size) {
  const auto* next = static_cast<const unsigned char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    ssize_t count = ::write(fd, next + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return {static_cast<long>(done), errno};
    // Going round again after a write of 0 bytes could loop for ever, as `done` would not grow.
    if (count == 0) return {static_cast<long>(done), ENOSPC};
    done += static_cast<std::size_t>(count);
  }
  return {static_cast<long>(done), 0};
}

}  // namespace dft
