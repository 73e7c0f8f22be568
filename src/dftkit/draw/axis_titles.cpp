/*
 * Builds axis titles from a unit and a few flags, leaving the unit and its punctuation out when it
 * is empty.
 */
#include "dftkit/draw/axis_titles.h"

#include <algorithm>
#include <cctype>

namespace dft::kit {

std::string powerTitle(const std::string& unit) {
  if (unit.empty()) return "power (value's unit squared)";
  // The cast is needed because isalpha is undefined for negative values, which bytes of non-ASCII
  // units can be.
  const bool word =
      std::all_of(unit.begin(), unit.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  return "power (" + (word ? unit : "(" + unit + ")") + "\u00b2)";
}

std::string phaseValueTitle(bool magnitudes, bool invertY, const std::string& unit) {
  const std::string after = unit.empty() ? "" : ", " + unit;
  // Tested before invertY, so magnitudes decides the wording when both are set.
  if (magnitudes) return "magnitude (brighter upwards" + after + ")";
  if (invertY) return "value (growing downwards" + after + ")";
  return unit.empty() ? "value" : "value (" + unit + ")";
}

std::string foldValueTitle(bool magnitudes, const std::string& unit) {
  const std::string title = magnitudes ? "magnitude less the other terms" : "value less the other terms";
  return unit.empty() ? title : title + " (" + unit + ")";
}

}  // namespace dft::kit
