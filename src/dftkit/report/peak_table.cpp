/*
 * Writes the strongest peaks of a spectrum as a text table, with a period and error for each where
 * one can be worked out. periodErrors runs first and its result is handed to peakTable, which
 * pairs peaks and estimates by index alone; both therefore have to come from the same peak list in
 * the same order. A peak without an estimate keeps its line, with dashes, and the note at the end
 * says why.
 */
#include "dftkit/report/peak_table.h"

#include <algorithm>
#include <cmath>

#include "analysis/peak_search.h"
#include "dftkit/io/number_text.h"
#include "dftkit/io/run_end_trap.h"
#include "recordio/field_formatter.h"

namespace dft::kit {
namespace {

// The table shows the period and its error in the dialogue's own field.
constexpr int REPORT_WIDTH = DAYS_FIELD.width;
constexpr int REPORT_DECIMALS = DAYS_FIELD.decimals;
constexpr int VALUE_COLUMN = 16;

// Text longer than `width` is kept whole and pushes the line out; without the max, the negative
// difference would turn into an enormous count of blanks.
std::string rightAligned(std::string_view text, int width) {
  std::string cell(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ');
  cell += text;
  return cell;
}

// "alias of 1? (window maximum at 1.002 c/d)"
std::string aliasText(const science::Peak& peak) {
  // aliasOf is an index from 0, the table's ranks start at 1: index 0 reads "alias of 1?".
  if (!peak.aliasOf) return "";
  return "alias of " + std::to_string(*peak.aliasOf + 1) + "? (window maximum at " +
         shortNumber(peak.windowFrequency, 6) + " c/d)";
}

}  // namespace

PeriodErrors periodErrors(const std::vector<science::Peak>& peaks, double step) {
  PeriodErrors errors;
  // Tested after the narrowing, because the rule is given the float: a step of 1e-50 is positive
  // as a double but 0 here. The negated comparison also catches NaN.
  const float step32 = static_cast<float>(step);
  if (!(step32 > 0) || !std::isfinite(step32)) {
    // One empty entry per peak, since the writers index estimates by rank without a check.
    errors.estimates.assign(peaks.size(), std::nullopt);
    errors.note = "no period errors: the frequency step is " + shortNumber(step, 6) + ", not a positive number";
    return errors;
  }
  for (const science::Peak& peak : peaks) {
    PeriodEstimate estimate;
    const std::optional<std::string> failure =
        runTrappingEnd([&] { estimate = estimatePeriodError(peak.line.period, step32); });
    if (failure) {
      errors.estimates.push_back(std::nullopt);
      // The first failure's text stands for all; later ones still leave their own entries empty.
      if (errors.note.empty()) errors.note = "no period error where the dialogue's rule fails: " + *failure;
    } else {
      errors.estimates.push_back(estimate);
    }
  }
  return errors;
}

std::string peakTable(std::string_view name, const science::PeakSummary& spectrum, const PeriodErrors& errors) {
  const std::vector<science::Peak>& peaks = spectrum.peaks;
  const std::size_t maxima = spectrum.maxima;
  std::string table = std::string(name) + ": " + std::to_string(spectrum.records) +
                      (spectrum.records == 1 ? " record" : " records") + ", frequency step " +
                      shortNumber(spectrum.step, 6) + " c/d; the " + std::to_string(peaks.size()) + " strongest of " +
                      std::to_string(maxima) + (maxima == 1 ? " local maximum\n" : " local maxima\n");
  table += "rank" + rightAligned("frequency (c/d)", VALUE_COLUMN) + rightAligned("period (d)", VALUE_COLUMN) +
           rightAligned("power", VALUE_COLUMN) + rightAligned("window", VALUE_COLUMN) + "  best period    error\n";
  for (std::size_t rank = 0; rank < peaks.size(); ++rank) {
    const science::Peak& peak = peaks[rank];
    table += rightAligned(std::to_string(rank + 1), 4);
    for (float value : {peak.line.frequency, peak.line.period, peak.line.power, peak.line.window}) {
      table += rightAligned(freeRealText(value), VALUE_COLUMN);
    }
    const std::optional<PeriodEstimate>& estimate = errors.estimates[rank];
    if (estimate) {
      table += "     " + fixedPointText(estimate->bestPeriod, REPORT_WIDTH, REPORT_DECIMALS) + ' ' +
               fixedPointText(estimate->periodError, REPORT_WIDTH, REPORT_DECIMALS);
    } else {
      // Dashes fill the same two fields as the numbers, so an alias text after them stays in line.
      table += "     " + rightAligned("-", REPORT_WIDTH) + ' ' + rightAligned("-", REPORT_WIDTH);
    }
    const std::string alias = aliasText(peak);
    if (!alias.empty()) table += "  " + alias;
    table += '\n';
  }
  if (!errors.note.empty()) table += errors.note + '\n';
  return table;
}

std::string periodLabel(const science::Peak& peak, const std::optional<PeriodEstimate>& estimate) {
  // The estimate is already rounded by the dialogue's rule, so seven digits merely leave room for
  // it; the raw period is cut to four.
  if (estimate) return shortNumber(estimate->bestPeriod, 7) + " d";
  return shortNumber(peak.line.period, 4) + " d";
}

}  // namespace dft::kit
