// Test support for fake file systems: a base that passes every request to the
// real files, for fakes that change one or two of them, and the guard that
// puts a fake in place for one scope.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "runtime/file_system.h"

namespace dft::testing {

/// The real files, passed through; a fake overrides what it changes:
/// class FailingReads : public ForwardingFileSystem { readBlock gives EIO }.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& real) : real_(real) {}
  FileResult open(const std::string& n, FileAccess& a, bool& c) override { return real_.open(n, a, c); }
  FileResult readBlock(int h, unsigned char* b, std::size_t s) override { return real_.readBlock(h, b, s); }
  FileResult writeBlock(int h, const unsigned char* b, std::size_t s) override { return real_.writeBlock(h, b, s); }
  FileResult seek(int h, off_t p) override { return real_.seek(h, p); }
  std::optional<off_t> dataFrom(int h, off_t p) override { return real_.dataFrom(h, p); }
  FileResult cut(int h, off_t p) override { return real_.cut(h, p); }
  void close(int h) override { real_.close(h); }
  std::optional<FileIdentity> identity(const std::string& n) override { return real_.identity(n); }
  std::optional<FileIdentity> identity(int h) override { return real_.identity(h); }
  bool isRegular(int h) override { return real_.isRegular(h); }

 private:
  FileSystem& real_;
};

/// Puts a fake file system in place for one scope, and the real one back at
/// its end, also when an assertion fails: InstalledFileSystem installed(fake);
class InstalledFileSystem {
 public:
  explicit InstalledFileSystem(FileSystem& fake) { setFileSystemForTesting(&fake); }
  ~InstalledFileSystem() { setFileSystemForTesting(nullptr); }
  InstalledFileSystem(const InstalledFileSystem&) = delete;
  InstalledFileSystem& operator=(const InstalledFileSystem&) = delete;
};

}  // namespace dft::testing
