// Writing a file so that a failure leaves no part of it.
#pragma once

#include <optional>
#include <string>

namespace dft::kit {

/// Writes `text` to `path` whole: into a temporary file beside it, renamed
/// over it when complete, so a failure leaves the old file or none, never a
/// part. A link is followed (the file it leads to is replaced, the link
/// stays); an existing file keeps its mode. A device ("/dev/full",
/// "/dev/stdout") cannot be replaced and is written in place (a FIFO would
/// wait for a reader: callers refuse it first, see unwritableTarget). A
/// termination signal during the write leaves the old file (TemporaryFile).
/// Throws OutputError: "cannot write /dev/full: No space left on device".
void writeWholeFile(const std::string& path, const std::string& text);

/// Why `path` can never take a file written whole, or none. A missing file, a
/// regular one, a character device (/dev/null, /dev/full, a terminal) and
/// /dev/stdout or /dev/stderr (whatever they lead to) can; a FIFO (whose open
/// waits for a reader), a directory, a socket or a block device cannot:
/// "p.png is a FIFO; name a regular file, a device such as /dev/null, or /dev/stdout".
std::optional<std::string> unwritableTarget(const std::string& path);

}  // namespace dft::kit
