// Writing a file so that a failure leaves no part of it.
#pragma once

#include <string>

namespace dft::kit {

/// Writes `text` to `path` whole: into a temporary file beside it, renamed
/// over it when complete, so a failure leaves the old file or none, never a
/// part. A link is followed (the file it leads to is replaced, the link
/// stays); an existing file keeps its mode. A device or FIFO ("/dev/full",
/// "/dev/stdout") cannot be replaced and is written in place. Throws
/// OutputError: "cannot write /dev/full: No space left on device".
void writeWholeFile(const std::string& path, const std::string& text);

}  // namespace dft::kit
