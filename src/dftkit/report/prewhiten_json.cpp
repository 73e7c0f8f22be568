/*
 * Builds one JSON document from a finished prewhitening run, for scripts to read. prewhitenJson
 * works out the warnings once, lets a helper build each nested part, and turns the whole into text
 * at the very end. Keys come out in the order they are inserted, so the order of the initialisers
 * and assignments is the order in the output. A value that does not exist is mostly written as
 * null with its key kept, while the unit and the sets are left out altogether when the series has
 * none.
 */
#include "dftkit/report/prewhiten_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

#include "dftkit/report/input_summary.h"
#include "dftkit/report/json_text.h"
#include "dftkit/report/term_warnings.h"
#include "dftkit/science/search_range.h"
#include "dftkit/science/residual_correlation.h"

namespace dft::kit {
namespace {

// Keys in the order a reader meets them, not sorted.
using json = nlohmann::ordered_json;

// nlohmann writes a NaN as null itself; an infinity it would write as null
// too, which is what a reader should see of a value that is none.
json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// A zero point with its errors: least-squares, and Monte-Carlo (null without refits).
json zeroPointObject(double value, double error, std::optional<double> monteCarloError) {
  return json{{"value", number(value)},
              {"error", number(error)},
              {"error_mc", monteCarloError ? number(*monteCarloError) : json(nullptr)}};
}

// Empty strings in the report mean "none" for the error column and the time reference; they become
// null, so that a script need not tell an empty name from a missing one.
json inputObject(const SeriesReport& input) {
  return json{{"name", input.name},
              {"layout", layoutText(input)},
              {"time_column", input.timeColumn},
              {"value_column", input.valueColumn},
              {"error_column", input.errorColumn.empty() ? json(nullptr) : json(input.errorColumn)},
              {"errors_unasked", input.errorsUnasked},
              {"used", input.used},
              {"dropped", input.dropped},
              {"time_reference", input.timeReference.empty() ? json(nullptr) : json(input.timeReference)}};
}

// The switch has no default, so a compiler can warn when a new basis is added without a name; the
// empty string after it is for a value outside the enumeration.
const char* basisName(science::RangeBasis basis) {
  switch (basis) {
    case science::RangeBasis::Asked: return "asked";
    case science::RangeBasis::Cadence: return "cadence";
    case science::RangeBasis::Spacings: return "spacings";
    case science::RangeBasis::MeanRate: return "mean rate";
  }
  return "";
}

json searchObject(const science::PrewhitenSettings& settings) {
  const science::FrequencyGrid& grid = settings.grid;
  const science::SearchRange& range = settings.range;
  // A spacing of 0 or less means there is none to tell and is written as null, as is a Nyquist
  // frequency that was not set.
  const json chosen{{"basis", basisName(range.basis)},
                    {"spacing", range.spacing > 0 ? json(range.spacing) : json(nullptr)},
                    {"nyquist", range.nyquist ? json(*range.nyquist) : json(nullptr)},
                    {"capped", range.capped},
                    {"text", science::rangeText(grid.first, range)}};
  // fmax is the grid's last point, at index count - 1, so the grid must have at least one point.
  return json{{"fmin", grid.first},   {"fmax", grid.at(grid.count - 1)}, {"step", grid.step},
              {"count", grid.count},  {"snr", settings.snr},             {"box", settings.box},
              {"fap", settings.fap},  {"allow_unresolved", settings.allowUnresolved},
              {"range", chosen}};
}

json warningsArray(const std::vector<TermWarning>& warnings) {
  json list = json::array();
  for (const TermWarning& warning : warnings) {
    // Terms are counted from 0 inside and from 1 outside: term 0 is "f1", the same text as the
    // "row" key of its entry in "terms". A warning that belongs to no single term has null.
    list.push_back(json{{"kind", warningName(warning.kind)},
                        {"term", warning.term ? json("f" + std::to_string(*warning.term + 1)) : json(nullptr)},
                        {"message", warning.message}});
  }
  return list;
}

// A column that holds a count or a flag is written as one, not as a double.
json columnValue(const TermColumn& column, const science::FoundFrequency& found) {
  const double value = column.value(found);
  // This has to come before the cast below: converting a NaN to int is undefined, and the alias
  // columns are NaN for a term without an alias.
  if (!std::isfinite(value)) return nullptr;
  // The two columns are recognised by their titles, so renaming one in the column table would
  // silently turn its value back into a double: an order of -1 would read -1.0, a flag 1.0 instead
  // of true.
  const std::string_view title = column.title;
  if (title == "alias_close") return value != 0;
  if (title == "alias_order") return static_cast<int>(value);
  return value;
}

json termsArray(const science::Prewhitening& result, const std::vector<TermWarning>& warnings) {
  json terms = json::array();
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    // The double braces make an object with one key; nlohmann reads a list as an object when each
    // element is a pair that starts with a string.
    json term{{"row", "f" + std::to_string(i + 1)}};
    // The keys are the titles of termColumns(), so a column added there appears here too,
    // including those the aligned table leaves out.
    for (const TermColumn& column : termColumns()) term[column.title] = columnValue(column, result.found[i]);
    term["mark"] = result.found[i].mark;
    // Just the kinds of this term's warnings; their messages are in the document's own "warnings"
    // list.
    term["warnings"] = warningKinds(warnings, i);
    terms.push_back(std::move(term));
  }
  return terms;
}

// Fixed words for scripts to compare with; the sentence for people, with its numbers, is
// stopText's.
const char* reasonName(science::StopReason reason) {
  switch (reason) {
    case science::StopReason::Count: return "count";
    case science::StopReason::SignalToNoise: return "snr";
    case science::StopReason::FalseAlarm: return "fap";
    case science::StopReason::NoRoom: return "no room";
    case science::StopReason::TermLimit: return "term limit";
    case science::StopReason::NotConverged: return "not converged";
  }
  return "";
}

json stopObject(const science::Prewhitening& result, const science::PrewhitenSettings& settings) {
  // Stays null when the search ended without a next peak to tell of.
  json next = nullptr;
  if (result.next) {
    next = json{{"frequency", number(result.next->frequency)},
                {"amplitude", number(result.next->amplitude)},
                {"snr", number(result.next->snr)},
                {"fap", number(result.next->fap)}};
  }
  return json{{"reason", reasonName(result.stop)}, {"text", stopText(result, settings)}, {"next", next}};
}

// How the errors beyond the analytic and _ls ones were made: the residuals'
// correlation factor, the Monte-Carlo refits, the window's strong maxima.
json errorsObject(const science::Prewhitening& result, const science::PrewhitenSettings& settings) {
  // Null when no refits were asked for, which a script can thus tell from refits that were asked
  // for and failed: those give an object with "converged" 0.
  json monteCarlo = nullptr;
  if (settings.monteCarloRuns > 0) {
    monteCarlo = json{{"asked", settings.monteCarloRuns},   {"converged", result.monteCarloRuns},
                      {"failed", result.monteCarloFailed},  {"block_length", result.monteCarloBlock},
                      {"seed", settings.seed}};
  }
  // "correlated" uses the same strict comparison as the warning in the text table's heading, so
  // the two agree; a factor equal to the limit does not count. A NaN factor gives null beside
  // false.
  return json{{"weighted", result.weighted},
              {"correlation_factor", number(result.correlationFactor)},
              {"correlated", result.correlationFactor > science::CORRELATED_RESIDUALS},
              {"monte_carlo", monteCarlo},
              {"window_maxima", result.windowMaxima}};
}

// Each set's zero point, fitted with the terms, when the series has sets.
json setsArray(const science::Prewhitening& result) {
  json sets = json::array();
  for (const science::SetZeroPoint& point : result.setZeroPoints) {
    sets.push_back(json{{"set", point.name},
                        {"observations", point.observations},
                        {"zero_point", zeroPointObject(point.value, point.error, point.monteCarloError)}});
  }
  return sets;
}

}  // namespace

std::string prewhitenJson(const PrewhitenRun& run) {
  const science::Prewhitening& result = run.result;
  // Made once and used twice, for the kinds in each term and for the full list, so the two cannot
  // disagree.
  const std::vector<TermWarning> warnings = termWarnings(result, run.settings);
  json document{{"input", inputObject(run.input)},
                      {"epoch", phaseEpoch(run.series, result)},
                      {"span", result.span},
                      {"weights", weightsText(run.input)},
                      {"search", searchObject(run.settings)},
                      {"zero_point", zeroPointObject(result.zeroPoint, result.zeroPointError, result.zeroPointMonteCarloError)},
                      {"residual_rms", number(result.residualRms)},
                      {"errors", errorsObject(result, run.settings)},
                      {"terms", termsArray(result, warnings)},
                      {"warnings", warningsArray(warnings)},
                      {"stop", stopObject(result, run.settings)}};
  // Told only when they are there, so that a series of one set in its own
  // units reads as it always has.
  if (!run.series.unit.empty()) document["unit"] = run.series.unit;
  // The sets may be there without a column name to go with them; "set_column" is then null, while
  // "sets" still lists each zero point.
  if (!result.setZeroPoints.empty()) {
    document["set_column"] = run.input.setColumn.empty() ? json(nullptr) : json(run.input.setColumn);
    document["sets"] = setsArray(result);
  }
  return jsonText(document, 2) + "\n";
}

}  // namespace dft::kit
