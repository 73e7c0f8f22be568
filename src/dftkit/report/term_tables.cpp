/*
 * Builds the compact text table of a run and hands the other formats to their own functions.
 * compactTable picks one kind of error and collects the warnings once, then writes the heading, a
 * title line, a line for each term and the footer. Titles and cells are both driven by
 * COMPACT_COLUMNS, so a column is added or moved in that one place. The warnings reach the line
 * ends and the footer as one list, so that the two cannot disagree.
 */
#include "dftkit/report/term_tables.h"

#include <cmath>

#include "dftkit/io/number_text.h"
#include "dftkit/report/input_summary.h"
#include "dftkit/report/paper_table.h"
#include "dftkit/report/prewhiten_json.h"
#include "dftkit/report/recommended_error.h"
#include "dftkit/report/set_report.h"
#include "dftkit/report/value_error_text.h"
#include "dftkit/science/residual_correlation.h"

namespace dft::kit {
namespace {

// A column of the compact table: its title and width, and its text for a
// term given the error quoted.
struct CompactColumn {
  const char* title;
  int width;
  // The error comes in from the caller rather than from the term, so every cell of a row quotes
  // the same kind. A column that needs only one of the two arguments leaves the other unnamed.
  std::string (*text)(const science::FoundFrequency&, const science::Sinusoid& error);
};

// NaN and infinity print as "-", so that a missing error keeps its cell and the columns after it
// stay in line.
std::string fixed(const char* format, double value) { return std::isfinite(value) ? printfText(format, value) : "-"; }

// A value rounded to the last digit its quoted error keeps (valueToError), so
// the table prints no digit beyond the error and hides none it supports.
std::string toError(double value, double error) { return std::isfinite(value) ? valueToError(value, error) : "-"; }

// The widths add up to 76; with a space before each of the 9 columns and 3 for the term's name, a
// line takes 88 columns before its mark, out of COMPACT_TABLE_WIDTH's 100. A wider column takes
// its room from the mark.
const CompactColumn COMPACT_COLUMNS[] = {
    {"frequency", 11,
     [](const science::FoundFrequency& f, const science::Sinusoid& e) { return toError(f.fit.frequency, e.frequency); }},
    {"sigma_f", 8,
     [](const science::FoundFrequency&, const science::Sinusoid& e) { return fixed("%.1e", e.frequency); }},
    {"period", 11,
     [](const science::FoundFrequency& f, const science::Sinusoid& e) {
       // The period is not fitted: it is 1 / frequency, and its error is derived from the
       // frequency's, so both follow the kind of error chosen for the table.
       return toError(1 / f.fit.frequency, periodError(f.fit.frequency, e.frequency));
     }},
    {"amplitude", 10,
     [](const science::FoundFrequency& f, const science::Sinusoid& e) { return toError(f.fit.amplitude, e.amplitude); }},
    {"sigma_A", 8,
     [](const science::FoundFrequency&, const science::Sinusoid& e) { return fixed("%.1e", e.amplitude); }},
    {"phase", 6,
     [](const science::FoundFrequency& f, const science::Sinusoid& e) { return toError(f.fit.phase, e.phase); }},
    {"sigma_ph", 8, [](const science::FoundFrequency&, const science::Sinusoid& e) { return fixed("%.1e", e.phase); }},
    {"S/N", 6, [](const science::FoundFrequency& f, const science::Sinusoid&) { return fixed("%.1f", f.snr); }},
    {"FAP", 8, [](const science::FoundFrequency& f, const science::Sinusoid&) { return fapText(f.fap, f.log10Fap); }},
};

// Text wider than its column is kept whole and pushes the rest of the line to the right; no digit
// is cut.
std::string rightAligned(const std::string& text, int width) {
  const std::size_t wanted = static_cast<std::size_t>(width);
  return text.size() >= wanted ? text : std::string(wanted - text.size(), ' ') + text;
}

// The heading in lines that fit the table's width.
std::string compactHeading(const PrewhitenRun& run) {
  const science::Prewhitening& result = run.result;
  const science::FrequencyGrid& grid = result.grid;
  std::string text = run.input.name + ": " + std::to_string(run.series.times.size()) + " observations over " +
                     printfText("%.6g", result.span) +
                     " d; phases from t0 = " + printfText("%.6f", phaseEpoch(run.series, result)) + "\n";
  if (const std::string input = inputLine(run.input); !input.empty()) text += input + "\n";
  // The grid's last frequency is at index count - 1; at(count) would name one step more than was
  // searched.
  text += "searched " + printfText("%.6g", grid.first) + " to " + printfText("%.6g", grid.at(grid.count - 1)) +
          " c/d in " + std::to_string(grid.count) + " steps of " + printfText("%.4g", grid.step) + "; " +
          (result.weighted ? "weighted by 1/sigma^2" : "unweighted") + "\n";
  // With sets the single zero point is left out here, and setsHeading below lists one for each set
  // instead.
  text += hasSetRows(result) ? std::string("a zero point per set (below)")
                             : "zero point " +
                                   zeroPointText(result.zeroPoint, result.zeroPointError,
                                                 result.zeroPointMonteCarloError) +
                                   " " + zeroPointErrorText(result.zeroPointError, result.zeroPointMonteCarloError);
  text += ", residual rms " + printfText("%.4g", result.residualRms) + "\n";
  text += setsHeading(run.input, run.series, result);
  // The range and the rule on lines of their own: the range's reason can be long.
  text += "range: " + science::rangeText(grid.first, run.settings.range) + "\n";
  text += "a term is kept at S/N >= " + printfText("%g", run.settings.snr) + " and FAP <= " +
          printfText("%g", run.settings.fap) + "\n";
  // The same threshold as in termWarnings, so this line and the "correlated" mark come and go
  // together.
  if (result.correlationFactor > science::CORRELATED_RESIDUALS) {
    text += "warning: the residuals are correlated (D = " + printfText("%.2f", result.correlationFactor) +
            "): only the _corr and _mc errors allow for it\n";
  }
  text += recommendedErrorNote(result) + "\n";
  return text;
}

}  // namespace

std::string compactTable(const PrewhitenRun& run) {
  const science::Prewhitening& result = run.result;
  // Chosen once for the whole table: all rows quote one kind of error, and the heading's note on
  // it is made from the same result.
  const ErrorKind kind = recommendedError(result);
  const std::vector<TermWarning> warnings = termWarnings(result, run.settings);
  // "  #" is 3 wide to match the term's name below; from f100 on the name takes 4 and its line
  // shifts by one.
  std::string table = compactHeading(run) + "  #";
  for (const CompactColumn& column : COMPACT_COLUMNS) table += ' ' + rightAligned(column.title, column.width);
  table += "  mark\n";
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    const science::FoundFrequency& found = result.found[i];
    const science::Sinusoid error = errorOf(found, kind);
    table += rightAligned("f" + std::to_string(i + 1), 3);
    for (const CompactColumn& column : COMPACT_COLUMNS)
      table += ' ' + rightAligned(column.text(found, error), column.width);
    table += termLineEnd(result, warnings, i);
  }
  return table + tableFooter(result, warnings, run.settings);
}

std::string termTable(const PrewhitenRun& run, TableFormat format) {
  // There is no default: Wide and Csv leave the switch for prewhitenTable, which tells them apart
  // by `format`.
  switch (format) {
    case TableFormat::Text:
      return compactTable(run);
    case TableFormat::Json:
      return prewhitenJson(run);
    case TableFormat::Latex:
      return latexTable(run.input.name, run.result);
    case TableFormat::Markdown:
      return markdownTable(run.input.name, run.result);
    case TableFormat::Wide:
    case TableFormat::Csv:
      break;
  }
  return prewhitenTable(run, format);
}

}  // namespace dft::kit
