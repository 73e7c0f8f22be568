/*
 * Turns the numbers of a finished run into warnings, each with a kind, the term it concerns and a
 * sentence for the user. termWarnings goes through the terms in table order, then adds those that
 * belong to the run as a whole, which carry no term. warningKinds later picks from that list the
 * short names for one row. floatTimesWarning stands apart: it needs only the largest time and the
 * highest frequency, not a result. Distances between frequencies are judged in units of 1/T, T
 * being the span of the data.
 */
#include "dftkit/report/term_warnings.h"

#include <cmath>
#include <cstdio>

#include "dftkit/science/residual_correlation.h"

namespace dft::kit {
namespace {

// A term this near a window maximum, in 1 / T, sits on it: the window's
// maxima are a resolution element wide.
constexpr double WINDOW_REACH = 0.5;
// A term moved or this near the Nyquist frequency, in 1 / T, is worth a word.
constexpr double MOVED_WIDTHS = 1;
constexpr double NYQUIST_WIDTHS = 1;
// The phase error 32-bit times may make at the highest frequency, in cycles.
constexpr double FLOAT_PHASE_SLIP = 0.05;

// The buffer holds 63 characters and snprintf cuts what is longer, so this suits formats of one
// short number; the prose is joined on outside.
std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Terms are counted from 0 in the code and from 1 in the text: term 0 is "f1".
std::string termName(std::size_t term) { return "f" + std::to_string(term + 1); }

std::string termAt(std::size_t term, const science::FoundFrequency& found) {
  return termName(term) + " at " + formatted("%.5f", found.fit.frequency) + " c/d";
}

void addWindowTerm(std::vector<TermWarning>& warnings, const science::Prewhitening& result, std::size_t i) {
  const science::FoundFrequency& found = result.found[i];
  // WINDOW_REACH / span turns the reach into c/d: over 20 d, 0.5 / 20 = 0.025 c/d to either side.
  const std::optional<science::WindowMultiple> multiple = science::windowMultipleNear(
      result.window, result.grid.step, result.windowMaxima, found.fit.frequency, WINDOW_REACH / result.span);
  if (!multiple) return;
  warnings.push_back({WarningKind::WindowTerm, i,
                      termAt(i, found) + " lies at a maximum of the spectral window (" +
                          std::to_string(multiple->order) + " x " + formatted("%.5f", multiple->window) +
                          " c/d, W = " + formatted("%.2f", multiple->height) +
                          "): an offset between nights, sites or sectors gives such a term; give each its own "
                          "zero point (--set) and see whether it stays"});
}

// The earlier term that term `i` ended within UNRESOLVED_WIDTHS / T of in the
// final fit, the nearest; none when it ended clear of them all.
std::optional<std::size_t> unresolvedInTheFinalFit(const science::Prewhitening& result, std::size_t i) {
  std::optional<std::size_t> nearest;
  // Starting at the limit makes one comparison do two jobs: it refuses terms at or beyond the
  // limit, and each hit tightens it. With a limit of 0.1 and distances 0.08, 0.05 and 0.07 the
  // second term is returned; on a tie the earlier one stays.
  double nearestDistance = science::UNRESOLVED_WIDTHS / result.span;
  // Only earlier terms are looked at, so a close pair is reported once, on its later term.
  for (std::size_t j = 0; j < i; ++j) {
    const double distance = std::abs(result.found[i].fit.frequency - result.found[j].fit.frequency);
    if (distance < nearestDistance) {
      nearest = j;
      nearestDistance = distance;
    }
  }
  return nearest;
}

// The checks are independent, so a term can gather several warnings, and their order here is the
// order of the names in its mark. The two Unresolved cases exclude each other, so that kind is
// given at most once for a term.
void addTermWarnings(std::vector<TermWarning>& warnings, const science::Prewhitening& result,
                     const science::PrewhitenSettings& settings, std::size_t i) {
  const science::FoundFrequency& found = result.found[i];
  addWindowTerm(warnings, result, i);
  if (found.unresolvedFrom) {
    warnings.push_back({WarningKind::Unresolved, i,
                        termAt(i, found) + " was taken within " + formatted("%g", science::UNRESOLVED_WIDTHS) +
                            "/T of " + termName(*found.unresolvedFrom) +
                            " (--allow-unresolved): the two are not resolved and their amplitudes trade; a longer "
                            "series tells them apart"});
  } else if (const std::optional<std::size_t> near = unresolvedInTheFinalFit(result, i)) {
    // Taken clear of every term, the fit drew it closer: as unresolved as a candidate taken there.
    warnings.push_back({WarningKind::Unresolved, i,
                        termAt(i, found) + " was taken clear of the terms but ended within " +
                            formatted("%g", science::UNRESOLVED_WIDTHS) + "/T of " + termName(*near) +
                            " in the final fit: the two are not resolved and their amplitudes trade; a longer "
                            "series tells them apart"});
  }
  // found.snr is the value in the final fit, so a term that passed the limit when it was taken can
  // still fall below it here.
  if (found.snr < settings.snr) {
    warnings.push_back({WarningKind::Faded, i,
                        termAt(i, found) + " has S/N " + formatted("%.2f", found.snr) + " in the final fit, below " +
                            formatted("%g", settings.snr) + ": the later terms took what it stood on; do not count "
                            "it as a detection"});
  }
  // Multiplying by the span gives the shift in units of 1/T: 0.03 c/d over 50 d is 1.5, which is
  // above MOVED_WIDTHS and warns.
  const double moved = std::abs(found.fit.frequency - found.takenAt) * result.span;
  if (moved > MOVED_WIDTHS) {
    warnings.push_back({WarningKind::Moved, i,
                        termAt(i, found) + " moved " + formatted("%.2f", moved) + "/T from " +
                            formatted("%.5f", found.takenAt) + " c/d, where it was taken: the fit traded it against "
                            "later terms; compare with a run stopped before them (a lower --count)"});
  }
  if (found.nearRangeEdge) {
    warnings.push_back({WarningKind::RangeEdge, i,
                        termAt(i, found) + " was the strongest peak within " +
                            formatted("%g", science::RANGE_EDGE_WIDTHS) + "/T of the range's top (" +
                            formatted("%.6g", result.grid.at(result.grid.count - 1)) +
                            " c/d): a stronger term beyond it may leak in; give a higher --fmax"});
  }
  // Without a Nyquist frequency in the settings there is no mirror to name. With one at 24 c/d and
  // a span of 50 d the reach is 0.02 c/d: a term at 23.99 warns and names 2 x 24 - 23.99 = 24.01
  // as its mirror.
  if (settings.range.nyquist &&
      std::abs(found.fit.frequency - *settings.range.nyquist) < NYQUIST_WIDTHS / result.span) {
    warnings.push_back({WarningKind::NyquistMirror, i,
                        termAt(i, found) + " lies within 1/T of the cadence's Nyquist frequency (" +
                            formatted("%.6g", *settings.range.nyquist) + " c/d): its mirror image " +
                            formatted("%.5f", 2 * *settings.range.nyquist - found.fit.frequency) +
                            " c/d fits as well; only other data tell them apart"});
  }
}

}  // namespace

// These names are joined with ';' by warningKinds, so none may contain one.
std::string_view warningName(WarningKind kind) {
  switch (kind) {
    case WarningKind::WindowTerm: return "window-term";
    case WarningKind::Unresolved: return "unresolved";
    case WarningKind::Faded: return "faded";
    case WarningKind::Moved: return "moved";
    case WarningKind::RangeEdge: return "range-edge";
    case WarningKind::NyquistMirror: return "nyquist-mirror";
    case WarningKind::FloatTimes: return "float-times";
    case WarningKind::Correlated: return "correlated";
  }
  return "";
}

std::vector<TermWarning> termWarnings(const science::Prewhitening& result, const science::PrewhitenSettings& settings) {
  std::vector<TermWarning> warnings;
  for (std::size_t i = 0; i < result.found.size(); ++i) addTermWarnings(warnings, result, settings, i);
  // closeTo must be set in each of these candidates, since the text names that term.
  for (const science::Candidate& passed : result.passedOver) {
    // Not a term of the table: the run's own, naming the term it was near.
    warnings.push_back({WarningKind::Unresolved, std::nullopt,
                        "a peak at " + formatted("%.5f", passed.frequency) + " c/d lies within " +
                            formatted("%g", science::UNRESOLVED_WIDTHS) + "/T of " + termName(*passed.closeTo) +
                            " and was not taken (the next clear peak was); --allow-unresolved takes it, marked"});
  }
  // Added once for the run; warningKinds spreads it over the rows.
  if (result.correlationFactor > science::CORRELATED_RESIDUALS) {
    warnings.push_back({WarningKind::Correlated, std::nullopt,
                        "the residuals are correlated (D = " + formatted("%.2f", result.correlationFactor) + " > " +
                            formatted("%g", science::CORRELATED_RESIDUALS) +
                            "): the analytic and _ls errors are too small; trust _corr or --mc"});
  }
  return warnings;
}

std::string warningKinds(const std::vector<TermWarning>& warnings, std::size_t term) {
  std::string kinds;
  for (const TermWarning& warning : warnings) {
    // Correlated residuals make every term's plain errors too small: each term
    // row says so, or a CSV or batch table, which has no other place, would not.
    const bool everyTerms = warning.kind == WarningKind::Correlated && !warning.term;
    // A warning without a term never equals a term's index, so passed-over peaks stay out of the
    // rows and only the correlated one gets through. A term at a window maximum in a correlated
    // run reads "window-term;correlated".
    if (warning.term != term && !everyTerms) continue;
    if (!kinds.empty()) kinds += ';';
    kinds += warningName(warning.kind);
  }
  return kinds;
}

std::optional<TermWarning> floatTimesWarning(double largestTime, double highestFrequency) {
  // A float keeps 24 significant bits: a time t is held to within t 2^-24.
  const double rounding = std::abs(largestTime) * std::ldexp(1.0, -24);
  // Written as a negated "greater than" so that a NaN gives no warning. A rounding of 0 ends here
  // too, which keeps 1 / shortest below finite.
  if (!(rounding * highestFrequency > FLOAT_PHASE_SLIP)) return std::nullopt;
  const double shortest = rounding / FLOAT_PHASE_SLIP;
  return TermWarning{WarningKind::FloatTimes, std::nullopt,
                     "times as large as " + formatted("%.10g", largestTime) + " are held to " +
                         formatted("%.2g", rounding) + " d in 32 bits: periods below " + formatted("%.3g", shortest) +
                         " d (frequencies above " + formatted("%.3g", 1 / shortest) +
                         " c/d) cannot be resolved; subtract an epoch from the times first"};
}

}  // namespace dft::kit
