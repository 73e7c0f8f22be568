// The failure of a file dftkit reads.
#pragma once

#include <stdexcept>

namespace dft::kit {

/// A file dftkit cannot take: "ESPECTRE.DAT, record 17: invalid real in \"1.5x 2 3 4\"".
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace dft::kit
