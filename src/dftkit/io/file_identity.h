// Which file a path names, and the standard descriptors kept off every file
// the program opens.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace dft::kit {

/// Whether both paths name one file: the same device and inode, links followed,
/// when both exist; the same path made absolute and normal when neither does.
/// "a.png" and "./a.png", a hard link or a symbolic link to it are one file.
bool sameFile(const std::string& first, const std::string& second);

/// A file a run names: the option or role that names it, and its path.
/// For an input, "-" is standard input; for an output, "-" is standard output.
struct NamedFile {
  std::string role;  ///< "-o", "--out", "the --list file"
  std::string path;
};

/// The refusal when an output is one of the inputs, by device and inode with
/// links followed, or none. Standard input counts when it is a regular file,
/// whatever its name: {"-o", "F"} over {"", "-"} with F on descriptor 0 gives
/// "-o F would replace its own input, the file on standard input". Otherwise:
/// "--out L.txt would replace its own input L.txt (the --list file)"; an input
/// with an empty role is the data file, and then no parenthesis follows.
std::optional<std::string> outputOverInput(std::span<const NamedFile> inputs, std::span<const NamedFile> outputs);

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
/// file the program opens lands on one of them. Returns whether standard output
/// was closed, since a table written there would then go nowhere.
bool guardStandardDescriptors();

}  // namespace dft::kit
