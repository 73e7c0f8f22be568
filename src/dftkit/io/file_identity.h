// Which file a path names, and the standard descriptors kept off every file
// the program opens.
#pragma once

#include <string>

namespace dft::kit {

/// Whether both paths name one file: the same device and inode, links followed,
/// when both exist; the same path made absolute and normal when neither does.
/// "a.png" and "./a.png", a hard link or a symbolic link to it are one file.
bool sameFile(const std::string& first, const std::string& second);

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
/// file the program opens lands on one of them. Returns whether standard output
/// was closed, since a table written there would then go nowhere.
bool guardStandardDescriptors();

}  // namespace dft::kit
