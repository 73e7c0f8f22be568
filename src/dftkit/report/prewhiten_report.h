// What prewhiten writes: the table of the frequencies (aligned or CSV) and
// the residuals file.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dftkit/io/series_input.h"
#include "dftkit/report/term_warnings.h"
#include "dftkit/science/data_series.h"
#include "dftkit/science/prewhitening.h"

namespace dft::kit {

/// How prewhiten writes its table (term_tables.h): the compact aligned table,
/// every column aligned (--columns all), comma-separated values, JSON, or
/// for a paper LaTeX and Markdown.
enum class TableFormat { Text, Wide, Csv, Json, Latex, Markdown };

/// One prewhitening run, as every format tells it.
struct PrewhitenRun {
  const SeriesReport& input;
  const science::DataSeries& series;
  const science::Prewhitening& result;
  const science::PrewhitenSettings& settings;
};

/// One column of the table of terms: its title (the CSV header's and the
/// JSON key), its layout in the aligned table ("": told in a line of its own
/// there) and its value for a term (NaN: none, as a Monte-Carlo error without
/// --mc: "-" aligned, empty in CSV, null in JSON).
struct TermColumn {
  const char* title;
  const char* format;
  double (*value)(const science::FoundFrequency&);
};

/// Every column of the table of terms, frequency first: each value with its
/// analytic, _ls, _corr and _mc errors, S/N, FAP, the peak's amplitude and its
/// strongest alias (the mark comes after them).
std::span<const TermColumn> termColumns();

/// The table, Csv, or any other format as Wide: a heading with the series, its input (when
/// more than the dialogue's records), the search, the weights, the residuals'
/// correlation factor (a warning above 1.5) and the Monte-Carlo refits; one
/// line per frequency (f1 first) with every aligned column, the mark and its
/// warnings' kinds in brackets; a line per term with an alias; a line per
/// warning (term_warnings.h); then why the loop stopped.
/// Csv: a header line and one line per frequency, every value in the
/// shortest text of its double, the mark and the warnings' kinds (';'-joined),
/// ending with the epoch, the zero point and its errors (least-squares, and
/// Monte-Carlo, empty without --mc) so that the model can be rebuilt:
/// "row,frequency,...,mark,warnings,epoch,zero_point,zero_point_error,
/// zero_point_error_mc[,set],unit", the names batch gives the same columns
/// (unit empty while the values are the file's own).
std::string prewhitenTable(const PrewhitenRun& run, TableFormat format);

/// The same for the dialogue's records read whole from `name`.
std::string prewhitenTable(std::string_view name, const science::DataSeries& series, const science::Prewhitening& result,
                           const science::PrewhitenSettings& settings, TableFormat format);

/// A line per term with an alias: "f1: strongest alias 3.23450 c/d (f - 1 x
/// 1.00270 c/d), amplitude 0.931 of 0.955: close, the choice is uncertain".
std::string aliasLines(const science::Prewhitening& result);

/// A line per warning but the correlated residuals' (told in the heading):
/// "warning (window-term): f1 at 1.0001 c/d lies at a maximum of ...".
std::string warningLines(const std::vector<TermWarning>& warnings);

/// Why the loop stopped, in a sentence: "stopped after 1 frequency, as asked".
std::string stopText(const science::Prewhitening& result, const science::PrewhitenSettings& settings);

/// How a text table's term line ends, mark and warnings' kinds:
/// "  2f1  [window-term]\n"; "\n" for a term with neither.
std::string termLineEnd(const science::Prewhitening& result, const std::vector<TermWarning>& warnings, std::size_t term);

/// What follows a text table's terms: aliasLines, warningLines and stopText.
std::string tableFooter(const science::Prewhitening& result, const std::vector<TermWarning>& warnings,
                        const science::PrewhitenSettings& settings);

/// The epoch the phases are counted from, on the file's own time scale.
double phaseEpoch(const science::DataSeries& series, const science::Prewhitening& result);

/// The residuals in the data file's layout: one record "time residual" per
/// observation, the time as the file holds it, with the file's record end,
/// each value in the shortest text that reads back to the same double,
/// right-aligned in 16 columns and never without a blank before it:
/// "            10.5       -0.015625\r\n", " 2459000.1234567 -0.012345678901234568\r\n".
std::string residualsText(const science::DataSeries& series, const science::Prewhitening& result);

/// The fitted model on a fine grid in the same layout: "time model" records
/// from the first time to the last in MODEL_STEPS_PER_CYCLE steps per cycle of
/// the highest frequency found, at least MODEL_FEWEST_POINTS and at most
/// MODEL_MOST_POINTS records (then coarser); times on the file's scale.
std::string modelText(const science::DataSeries& series, const science::Prewhitening& result);

inline constexpr double MODEL_STEPS_PER_CYCLE = 20;
inline constexpr std::size_t MODEL_FEWEST_POINTS = 1'001;
inline constexpr std::size_t MODEL_MOST_POINTS = 1'000'001;

}  // namespace dft::kit
