// What the value and power axes say, with the values' unit where it is known.
#pragma once

#include <string>

namespace dft::kit {

/// The power axis: the square of a one-word unit as it stands, any other in
/// parentheses: "mag" -> "power (mag²)", "e-/s" -> "power ((e-/s)²)",
/// "" -> "power (value's unit squared)".
std::string powerTitle(const std::string& unit);

/// The phase diagram's value axis: (false, false, "e-/s") -> "value (e-/s)";
/// (true, true, "mag") -> "magnitude (brighter upwards, mag)"; (false, false, "") -> "value".
std::string phaseValueTitle(bool magnitudes, bool invertY, const std::string& unit);

/// The fold's value axis of a prewhitening: (false, "ppt") -> "value less the
/// other terms (ppt)"; (true, "") -> "magnitude less the other terms".
std::string foldValueTitle(bool magnitudes, const std::string& unit);

}  // namespace dft::kit
