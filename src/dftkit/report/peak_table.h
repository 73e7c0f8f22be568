// The table of the strongest peaks: what the spectrum file says of each, and
// the period with its error as the dialogue would report it there.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/series.h"
#include "dftkit/science/spectrum_peaks.h"

namespace dft::kit {

/// Each peak's rounded period and error by the dialogue's rule for `step`, or
/// none for all of them with `note` saying why (a step that is not positive,
/// or the dialogue's own failure report for that peak).
struct PeriodErrors {
  std::vector<std::optional<PeriodEstimate>> estimates;
  std::string note;  ///< empty when every peak has its estimate
};

/// estimatePeriodError for every peak, guarded: step 0.00198 and period
/// 11.2108 give 11.21 and 0.25; step 0 gives no estimates and a note.
PeriodErrors periodErrors(const std::vector<science::Peak>& peaks, double step);

/// The peaks of the spectrum file `name` as a text table, one line per peak
/// of `spectrum` (its aliases marked) after a heading that gives its records,
/// step and local maxima.
std::string peakTable(std::string_view name, const science::PeakSummary& spectrum, const PeriodErrors& errors);

/// The same peaks as CSV: "rank,frequency,period,power,window,best_period,
/// period_error,alias_of,window_frequency", one line per peak, the file's
/// values in the shortest text that reads back to the same float; a period
/// error the dialogue's rule gives none for, and the alias columns of a peak
/// that is no alias, empty: "1,0.0892,11.21,0.4,1,11.21,0.25,,\n".
std::string peakCsv(const science::PeakSummary& spectrum, const PeriodErrors& errors);

/// The same as one JSON document: {"input", "records", "step", "maxima",
/// "peaks": [{a key per CSV column, null where the CSV is empty}], "note"}.
std::string peakJson(std::string_view name, const science::PeakSummary& spectrum, const PeriodErrors& errors);

/// A peak's label in the picture: its rounded period in days when known,
/// else the period of its record in four digits: "11.21 d".
std::string periodLabel(const science::Peak& peak, const std::optional<PeriodEstimate>& estimate);

}  // namespace dft::kit
