#include "runtime/system_failure.h"

#include <cerrno>

namespace dft {

FailureNumber openFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV: return FailureNumber::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return FailureNumber::AccessRefused;
    case EMFILE:
    case ENFILE: return FailureNumber::NoFreeFile;
    default: return FailureNumber::InvalidRequest;
  }
}

std::optional<FailureNumber> writeFailure(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EBADF:
    case EISDIR:
    case EINVAL: return FailureNumber::WriteRefused;
    // The other end of a pipe or socket is gone, or it takes no more now:
    // nothing is wrong with the output itself.
    case EPIPE:
    case ECONNRESET:
    case EAGAIN: return std::nullopt;
    // ENOSPC, EFBIG past a size limit, EDQUOT, EIO and whatever else keeps
    // bytes back: the output took no more.
    default: return FailureNumber::DiskFull;
  }
}

}  // namespace dft
