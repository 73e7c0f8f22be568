/*
 * Takes a unit out of text by trimming blanks, and for a column name by looking for a closing
 * bracket at its end.
 */
#include "dftkit/io/value_unit.h"

namespace dft::kit {

std::string trimmedUnit(std::string_view unit) {
  const std::size_t first = unit.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  return std::string(unit.substr(first, unit.find_last_not_of(" \t") - first + 1));
}

std::string unitInColumnName(std::string_view column) {
  const std::string name = trimmedUnit(column);
  if (name.empty()) return "";
  const char close = name.back();
  const char open = close == ']' ? '[' : close == ')' ? '(' : '\0';
  if (open == '\0') return "";
  const std::size_t start = name.rfind(open);
  if (start == std::string::npos || start == 0) return "";  // the whole name in brackets names no unit
  // Both brackets are left out: "flux(mJy)" has 9 characters and start 4, so 9 - 4 - 2 = 3 are
  // taken.
  return trimmedUnit(std::string_view(name).substr(start + 1, name.size() - start - 2));
}

}  // namespace dft::kit
