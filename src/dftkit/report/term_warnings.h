// Where a term of a prewhitening may not be the star's: each warning with
// its kind, the term it concerns and a sentence saying what to do, as the
// text report, the CSV and the JSON all tell them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dftkit/science/prewhitening.h"

namespace dft::kit {

/// What a warning is about.
enum class WarningKind {
  WindowTerm,     ///< at a maximum of the spectral window: an offset between nights, sites or sectors
  Unresolved,     ///< within 1.5 / T of a term already taken, when taken or in the final fit
  Faded,          ///< its S/N in the final fit is below the limit
  Moved,          ///< it moved more than 1 / T from where it was taken
  RangeEdge,      ///< taken within a few 1 / T of the range's top
  NyquistMirror,  ///< within 1 / T of the Nyquist frequency of a regular cadence
  FloatTimes,     ///< 32-bit times cannot resolve the periods searched
  Correlated,     ///< the residuals are correlated: the plain errors are too small
};

/// The kind's name in every format: WarningKind::WindowTerm -> "window-term".
std::string_view warningName(WarningKind kind);

/// One warning; `term` counts from 0 (f1 is 0), none for the run as a whole.
struct TermWarning {
  WarningKind kind;
  std::optional<std::size_t> term;
  std::string message;
};

/// Every warning of a prewhitening, term by term in the order found, then
/// the run's own, without a term (the candidates passed over as unresolved,
/// the correlated residuals). A
/// term at 1.0001 c/d of a nightly series gives {WindowTerm, 0, "f1 at
/// 1.0001 c/d lies at a maximum of the spectral window (W = 0.93 at 1.0027
/// c/d): ... give each night, site or sector its own zero point (--set)"}.
std::vector<TermWarning> termWarnings(const science::Prewhitening& result, const science::PrewhitenSettings& settings);

/// The kinds of the warnings on term `term`, joined by ';': "faded;moved", "" for
/// none; the correlated residuals' on every term ("window-term;correlated").
std::string warningKinds(const std::vector<TermWarning>& warnings, std::size_t term);

/// The float-times warning for times held as 32-bit floats, when their
/// rounding at the largest |time| would shift the phase at `highestFrequency`
/// by more than a twentieth of a cycle over the span; none otherwise. Times
/// near 2459000 (rounded to 0.25 d) searched to 0.5 c/d give it; times from
/// 0 to 100 do not.
std::optional<TermWarning> floatTimesWarning(double largestTime, double highestFrequency);

}  // namespace dft::kit
