// The operating system's files behind a narrow interface, at block
// granularity, so tests can count rewinds and inject full disks or read errors.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace dft {

/// The access an open obtained, in the order it is asked for.
enum class FileAccess { ReadWrite, ReadOnly, WriteOnly };

/// Which file a name reaches, to recognise one file under two spellings.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

/// Result of a system request: bytes moved (or 0), or the system's error.
struct FileResult {
  long count = 0;
  int error = 0;  ///< errno, 0 on success
};

/// The requests a unit makes of its file, each answered with the system's
/// result; the real files serve them unless a test installs a fake.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Opens an existing file, asking for read-write, then read-only, then
  /// write-only; creates a missing one empty. Sets `created` and `access`.
  /// A FIFO or socket is refused with ESPIPE, without waiting for a partner.
  virtual FileResult open(const std::string& name, FileAccess& access, bool& created) = 0;
  /// As `open`, but a missing file is ENOENT, never created: devices open so.
  /// The default asks `open`, for fakes that make no difference.
  virtual FileResult openExisting(const std::string& name, FileAccess& access) {
    bool created = false;
    return open(name, access, created);
  }
  /// Up to `size` bytes into `block`, retrying an interrupted read: count 0
  /// is the end of the file.
  virtual FileResult readBlock(int handle, unsigned char* block, std::size_t size) = 0;
  /// All `size` bytes, or the count written before the failure and its errno.
  virtual FileResult writeBlock(int handle, const unsigned char* bytes, std::size_t size) = 0;
  /// Moves the file position to `position`, counted from the start.
  virtual FileResult seek(int handle, off_t position) = 0;
  /// Where the next bytes that may hold data lie, at or after `position`: a
  /// sparse file's holes read as NUL bytes without being stored, and need not
  /// be read to know it. Gives the offset (>= `position`), or none when only
  /// holes follow to the end. A file system that cannot tell gives `position`
  /// itself: on a 1 GB file of one hole, dataFrom(h, 0) is none.
  virtual std::optional<off_t> dataFrom(int handle, off_t position) {
    (void)handle;
    return position;
  }
  /// Cuts the file at `position`; a file that cannot be cut (a device, a
  /// pipe) is left as it is without an error.
  virtual FileResult cut(int handle, off_t position) = 0;
  /// Gives the handle back to the system; a failure is not reported.
  virtual void close(int handle) = 0;
  /// The identity of an existing regular file reached by `name`, or of an
  /// open handle's file; none for anything else.
  virtual std::optional<FileIdentity> identity(const std::string& name) = 0;
  virtual std::optional<FileIdentity> identity(int handle) = 0;
  /// Whether a short read means the end of the file (a regular file).
  virtual bool isRegular(int handle) = 0;
};

/// Writes all `size` bytes to the descriptor `fd`, retrying a write a signal
/// interrupted: {size, 0}, or the bytes written before the failure and its
/// errno, ENOSPC for a write that took nothing (as /dev/full does on some systems).
FileResult writeFully(int fd, const void* bytes, std::size_t size);

/// The files of the run: the real ones unless a test put a fake in place.
FileSystem& fileSystem();
/// Puts `fake` in place of the real files; nullptr puts the real ones back.
void setFileSystemForTesting(FileSystem* fake);

}  // namespace dft
