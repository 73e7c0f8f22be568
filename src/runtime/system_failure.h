// What a refusal of the operating system means for the run: the one mapping
// of errno values onto failure numbers, shared by the console and the units.
#pragma once

#include <optional>

#include "runtime/run_failure.h"

namespace dft {

/// The failure of an open that the system refuses with `error`:
/// openFailure(ENOENT) == FileNotFound, openFailure(EACCES) == AccessRefused,
/// openFailure(EMFILE) == NoFreeFile; anything unlisted is InvalidRequest.
FailureNumber openFailure(int error);

/// The failure of a write or a cut that the system stops with `error`:
/// ENOSPC, EFBIG, EDQUOT and EIO are DiskFull; EACCES, EPERM, EROFS, EBADF,
/// EISDIR and EINVAL are WriteRefused; none for a reader that went away
/// (writeFailure(EPIPE) is empty): such a write stops short unreported.
std::optional<FailureNumber> writeFailure(int error);

}  // namespace dft
