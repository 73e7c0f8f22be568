// The bytes of an input file, or of standard input, whole, with a refusal
// that names it when they are not a file's to read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dft::kit {

/// The path that names standard input on the command line.
inline constexpr std::string_view STANDARD_INPUT = "-";

/// How messages name an input: "standard input" for "-", else the path.
std::string inputName(const std::string& path);

/// The most bytes an input may hold, 4 GiB: beyond it a file is refused before
/// it is read, and a pipe (which may never end) once it has given that much.
inline constexpr std::uint64_t MAX_INPUT_BYTES = std::uint64_t{4} << 30;

/// An input opened for reading, standard input for "-", checked as a file's
/// to read: a directory or a device is refused (InputError, as below), and so
/// is a regular file larger than MAX_INPUT_BYTES. Closed at its end.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int descriptor() const { return descriptor_; }
  /// Whether it is a regular file, whose size is known before it is read.
  bool regular() const { return regular_; }
  std::uint64_t size() const { return size_; }
  /// Where its text begins: 0 for a path; standard input's offset when it was
  /// opened (a shell may hand on a file partly read).
  std::uint64_t start() const { return start_; }

 private:
  int descriptor_ = -1;
  bool regular_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t start_ = 0;
};

/// Every byte of `path` (a file, a pipe or a FIFO), or of standard input for
/// "-", up to `limit` bytes. Throws InputError naming it: "cannot open N.DAT:
/// No such file or directory", "cannot read run/: it is a directory", "cannot
/// read /dev/zero: it is a device, not a file", "cannot read X: Input/output
/// error", "cannot read standard input: it goes on past 4 GiB, the most dftkit reads".
std::string inputBytes(const std::string& path, std::uint64_t limit = MAX_INPUT_BYTES);

/// The same from an input already open, from where it stands.
std::string inputBytes(const InputFile& file, const std::string& path, std::uint64_t limit = MAX_INPUT_BYTES);

/// Up to `count` bytes of the regular file `file` from byte `at` on, fewer
/// at its end. Throws InputError naming `path` when they cannot be read.
std::string bytesAt(const InputFile& file, const std::string& path, std::uint64_t at, std::size_t count);

/// The refusal of an input past `limit` bytes, for every reader of inputs.
[[noreturn]] void refuseTooLong(const std::string& path, std::uint64_t limit);

}  // namespace dft::kit
