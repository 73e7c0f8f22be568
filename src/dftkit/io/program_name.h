// The companion's name, as its messages begin with it.
#pragma once

#include <string_view>

namespace dft::kit {

/// The program's name, as messages begin with it.
inline constexpr std::string_view PROGRAM_NAME = "dftkit";

}  // namespace dft::kit
