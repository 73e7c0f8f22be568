// The unit a file states for its values: where a FITS header or a table's
// column name says it.
#pragma once

#include <string>
#include <string_view>

namespace dft::kit {

/// The unit written in brackets or parentheses at the end of a column's
/// name, trimmed: "flux [e-/s]" and "flux(mJy)" give "e-/s" and "mJy";
/// "mag" and "flux" give "" (none stated).
std::string unitInColumnName(std::string_view column);

/// A FITS TUNIT value as the axes show it, its blanks trimmed: " e-/s " gives "e-/s".
std::string trimmedUnit(std::string_view unit);

}  // namespace dft::kit
