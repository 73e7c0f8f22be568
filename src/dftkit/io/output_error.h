// The failure of a file or table dftkit writes.
#pragma once

#include <stdexcept>

namespace dft::kit {

/// Output that could not be written: "cannot write out.svg: No space left on device".
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace dft::kit
