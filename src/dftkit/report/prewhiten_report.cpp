#include "dftkit/report/prewhiten_report.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dftkit/io/number_text.h"
#include "dftkit/report/csv_text.h"
#include "dftkit/report/value_error_text.h"
#include "dftkit/report/input_summary.h"
#include "dftkit/report/set_report.h"
#include "dftkit/report/term_warnings.h"
#include "dftkit/science/residual_correlation.h"

namespace dft::kit {
namespace {

// The period's error from the frequency's: sigma_P = sigma_f / f^2.
double periodError(const science::Sinusoid& term, double frequencyError) {
  // With f = 0.5 and an error of 0.001 the period is 2 and its error 0.001 / 0.25 = 0.004.
  return frequencyError / (term.frequency * term.frequency);
}

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

// The Monte-Carlo error of one parameter, none without --mc.
template <double science::Sinusoid::*parameter>
double monteCarlo(const science::FoundFrequency& f) {
  // The member is a template argument, so each instance is a plain function of one found frequency
  // and can stand in COLUMNS beside the lambdas.
  return f.monteCarloError ? (*f.monteCarloError).*parameter : NONE;
}

double monteCarloPeriod(const science::FoundFrequency& f) {
  return f.monteCarloError ? periodError(f.fit, f.monteCarloError->frequency) : NONE;
}

// Each parameter with its errors: analytic, least-squares covariance (_ls),
// the covariance corrected for correlated residuals (_corr), Monte-Carlo
// (_mc); then S/N, FAP and the strongest alias through the window (in the
// aligned table a line of its own under the terms).
const TermColumn COLUMNS[] = {
    {"frequency", "%12.7f", [](const science::FoundFrequency& f) { return f.fit.frequency; }},
    {"sigma_f", "%10.2e", [](const science::FoundFrequency& f) { return f.analyticError.frequency; }},
    {"sigma_f_ls", "%10.2e", [](const science::FoundFrequency& f) { return f.fitError.frequency; }},
    {"sigma_f_corr", "%12.2e", [](const science::FoundFrequency& f) { return f.correctedError.frequency; }},
    {"sigma_f_mc", "%10.2e", monteCarlo<&science::Sinusoid::frequency>},
    {"period", "%12.5f", [](const science::FoundFrequency& f) { return 1 / f.fit.frequency; }},
    {"sigma_P", "%10.2e", [](const science::FoundFrequency& f) { return periodError(f.fit, f.analyticError.frequency); }},
    {"sigma_P_ls", "%10.2e", [](const science::FoundFrequency& f) { return periodError(f.fit, f.fitError.frequency); }},
    {"sigma_P_corr", "%12.2e",
     [](const science::FoundFrequency& f) { return periodError(f.fit, f.correctedError.frequency); }},
    {"sigma_P_mc", "%10.2e", monteCarloPeriod},
    {"amplitude", "%11.5g", [](const science::FoundFrequency& f) { return f.fit.amplitude; }},
    {"sigma_A", "%10.2e", [](const science::FoundFrequency& f) { return f.analyticError.amplitude; }},
    {"sigma_A_ls", "%10.2e", [](const science::FoundFrequency& f) { return f.fitError.amplitude; }},
    {"sigma_A_corr", "%12.2e", [](const science::FoundFrequency& f) { return f.correctedError.amplitude; }},
    {"sigma_A_mc", "%10.2e", monteCarlo<&science::Sinusoid::amplitude>},
    {"phase", "%8.4f", [](const science::FoundFrequency& f) { return f.fit.phase; }},
    {"sigma_ph", "%10.2e", [](const science::FoundFrequency& f) { return f.analyticError.phase; }},
    {"sigma_ph_ls", "%11.2e", [](const science::FoundFrequency& f) { return f.fitError.phase; }},
    {"sigma_ph_corr", "%13.2e", [](const science::FoundFrequency& f) { return f.correctedError.phase; }},
    {"sigma_ph_mc", "%11.2e", monteCarlo<&science::Sinusoid::phase>},
    {"snr", "%7.1f", [](const science::FoundFrequency& f) { return f.snr; }},
    {"fap", "%9.1e", [](const science::FoundFrequency& f) { return f.fap; }},
    {"peak_amplitude", "", [](const science::FoundFrequency& f) { return f.peakAmplitude; }},
    {"alias_frequency", "", [](const science::FoundFrequency& f) { return f.alias ? f.alias->frequency : NONE; }},
    {"alias_amplitude", "", [](const science::FoundFrequency& f) { return f.alias ? f.alias->amplitude : NONE; }},
    {"alias_window", "", [](const science::FoundFrequency& f) { return f.alias ? f.alias->windowFrequency : NONE; }},
    {"alias_order", "",
     [](const science::FoundFrequency& f) { return f.alias ? static_cast<double>(f.alias->order) : NONE; }},
    {"alias_close", "",
     [](const science::FoundFrequency& f) { return f.alias ? static_cast<double>(f.alias->close) : NONE; }},
};

// Columns without a format are told in lines of their own under the aligned table.
bool aligned(const TermColumn& column) { return column.format[0] != '\0'; }

std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// An error column's title: the value's that it follows, as "sigma_f_ls" follows "frequency".
bool isError(const TermColumn& column) { return std::string_view(column.title).starts_with("sigma_"); }

// The smallest of the errors the value of column `k` has in the table (the
// run of error columns after it); NaN when it has none.
double smallestError(std::size_t k, const science::FoundFrequency& found) {
  double smallest = NONE;
  for (std::size_t e = k + 1; e < std::size(COLUMNS) && isError(COLUMNS[e]); ++e) {
    const double error = COLUMNS[e].value(found);
    if (error > 0 && std::isfinite(error) && !(error >= smallest)) smallest = error;
  }
  return smallest;
}

// The value of column `k` right-aligned in its column's width: a value with
// errors shown rounded to its smallest error's last kept digit, as a paper's
// table rounds it (so no digit is printed beyond it, nor one it supports
// hidden); "-" where there is none.
std::string alignedValue(std::size_t k, const science::FoundFrequency& found) {
  const TermColumn& column = COLUMNS[k];
  const double value = column.value(found);
  const std::size_t width = printfText(column.format, 0.0).size();
  if (std::isnan(value)) return std::string(width - 1, ' ') + "-";
  const double error = isError(column) ? NONE : smallestError(k, found);
  if (std::isnan(error)) return printfText(column.format, value);
  return rightAligned(valueToError(value, error), width);
}

// The shortest text of a value, empty where there is none.
std::string csvValue(const TermColumn& column, const science::FoundFrequency& found) {
  const double value = column.value(found);
  // Only NaN is blank; an infinity is written as "inf", unlike in the JSON output, where it
  // becomes null.
  return std::isnan(value) ? "" : shortestText(value);
}

// How the errors were made: the weights, the residuals' correlation factor
// (with a warning when large) and the Monte-Carlo refits.
std::string errorsHeading(const science::Prewhitening& result, const science::PrewhitenSettings& settings) {
  std::string text = result.weighted ? "weighted by 1/sigma^2 from the errors" : "unweighted (no errors)";
  text += "; residual correlation factor D = " + printfText("%.2f", result.correlationFactor) +
          " (runs of one sign), _corr = _ls x sqrt(D)\n";
  if (result.correlationFactor > science::CORRELATED_RESIDUALS) {
    text += "warning: the residuals are correlated (D = " + printfText("%.2f", result.correlationFactor) + " > " +
            printfText("%g", science::CORRELATED_RESIDUALS) +
            "): the analytic and _ls errors are too small; trust _corr or --mc\n";
  }
  if (settings.monteCarloRuns > 0) {
    text += "Monte-Carlo: " + std::to_string(result.monteCarloRuns) + " refits (" +
            std::to_string(result.monteCarloFailed) + " did not converge), residuals resampled in blocks of " +
            std::to_string(result.monteCarloBlock) + ", seed " + std::to_string(settings.seed) + "\n";
  }
  return text;
}

// "f1: strongest alias 3.23450 c/d (f - 1 x 1.00270 c/d), amplitude 0.931 of 0.955: close, the choice is uncertain"
std::string aliasLine(std::size_t index, const science::FoundFrequency& found) {
  if (!found.alias) return "";
  const science::Alias& alias = *found.alias;
  return "f" + std::to_string(index + 1) + ": strongest alias " + printfText("%.5f", alias.frequency) + " c/d (f " +
         (alias.order < 0 ? "- " : "+ ") + std::to_string(std::abs(alias.order)) + " x " +
         printfText("%.5f", alias.windowFrequency) + " c/d), amplitude " + printfText("%.4g", alias.amplitude) +
         " of " + printfText("%.4g", found.peakAmplitude) + (alias.close ? ": close, the choice is uncertain" : "") + "\n";
}

std::string alignedTable(const PrewhitenRun& run) {
  const science::Prewhitening& result = run.result;
  const std::vector<TermWarning> warnings = termWarnings(result, run.settings);
  const science::FrequencyGrid& grid = result.grid;
  std::string table = run.input.name + ": " + std::to_string(run.series.times.size()) + " observations over " +
                      printfText("%.6g", result.span) + " d; phases from t0 = " +
                      printfText("%.6f", phaseEpoch(run.series, result)) + "\n";
  if (const std::string input = inputLine(run.input); !input.empty()) table += input + "\n";
  table += "searched " + printfText("%.6g", grid.first) + " to " + printfText("%.6g", grid.at(grid.count - 1)) +
           " c/d in " + std::to_string(grid.count) + " steps of " + printfText("%.4g", grid.step);
  if (hasSetRows(result)) {
    table += "; a zero point per set (below)";
  } else {
    table += "; zero point " + zeroPointText(result.zeroPoint, result.zeroPointError, result.zeroPointMonteCarloError) +
             " " + zeroPointErrorText(result.zeroPointError, result.zeroPointMonteCarloError);
  }
  table += ", residual rms " + printfText("%.4g", result.residualRms) + "\n";
  table += setsHeading(run.input, run.series, result);
  table += "range: " + science::rangeText(grid.first, run.settings.range) + "; a term kept has S/N >= " +
           printfText("%g", run.settings.snr) + " and FAP <= " + printfText("%g", run.settings.fap) + "\n";
  table += errorsHeading(result, run.settings);
  table += "  #";
  for (const TermColumn& column : COLUMNS) {
    if (aligned(column)) table += ' ' + rightAligned(column.title, printfText(column.format, 0.0).size());
  }
  table += "  mark\n";
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    table += rightAligned("f" + std::to_string(i + 1), 3);
    for (std::size_t k = 0; k < std::size(COLUMNS); ++k) {
      if (aligned(COLUMNS[k])) table += ' ' + alignedValue(k, result.found[i]);
    }
    table += termLineEnd(result, warnings, i);
  }
  return table + tableFooter(result, warnings, run.settings);
}

std::string csvTable(const PrewhitenRun& run) {
  const science::Prewhitening& result = run.result;
  std::string table = "row";
  for (const TermColumn& column : COLUMNS) table += std::string(",") + column.title;
  table += ",mark,warnings,epoch,zero_point,zero_point_error,zero_point_error_mc" + setsCsvHeader(result) + "\n";
  const std::vector<TermWarning> warnings = termWarnings(result, run.settings);
  // The model's constants on every line, so that any one line with the
  // others rebuilds it: zero point + sum A sin(2 pi (f (t - epoch) + phase)).
  // With sets each set's zero point is a row of its own after the terms.
  const std::string epochText = shortestText(phaseEpoch(run.series, result));
  const std::string constants =
      ',' + epochText + ',' +
      (hasSetRows(result) ? ",,"
                          : shortestText(result.zeroPoint) + ',' + shortestText(result.zeroPointError) + ',' +
                                (result.zeroPointMonteCarloError ? shortestText(*result.zeroPointMonteCarloError) : "")) +
      setsCsvTermFields(run.series, result);
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    table += 'f' + std::to_string(i + 1);
    for (const TermColumn& column : COLUMNS) table += ',' + csvValue(column, result.found[i]);
    table += ',' + csvField(result.found[i].mark) + ',' + csvField(warningKinds(warnings, i)) + constants + "\n";
  }
  // A set's row leaves every term's field empty, the mark and warnings too.
  table += setsCsvRows(run.series, result, std::size(COLUMNS) + 2, epochText, shortestText);
  return table;
}

// The shortest text of a value, right-aligned in the dialogue's 16 columns,
// with a blank before it whatever its length so that the dialogue's reader
// always sees two values.
std::string recordField(double value) { return rightAligned(" " + shortestText(value), 16); }

}  // namespace

// The order of the array is the order of the columns in both tables and of the keys in the JSON
// terms, so inserting an entry moves the later CSV columns for anyone who reads them by position.
std::span<const TermColumn> termColumns() { return COLUMNS; }

std::string termLineEnd(const science::Prewhitening& result, const std::vector<TermWarning>& warnings, std::size_t term) {
  std::string end;
  if (!result.found[term].mark.empty()) end += "  " + result.found[term].mark;
  if (const std::string kinds = warningKinds(warnings, term); !kinds.empty()) end += "  [" + kinds + "]";
  return end + "\n";
}

std::string tableFooter(const science::Prewhitening& result, const std::vector<TermWarning>& warnings,
                        const science::PrewhitenSettings& settings) {
  return aliasLines(result) + warningLines(warnings) + stopText(result, settings) + "\n";
}

std::string warningLines(const std::vector<TermWarning>& warnings) {
  std::string lines;
  for (const TermWarning& warning : warnings) {
    // The correlated residuals are told in the heading, beside the errors they concern.
    if (warning.kind != WarningKind::Correlated) {
      lines += "warning (" + std::string(warningName(warning.kind)) + "): " + warning.message + "\n";
    }
  }
  return lines;
}

std::string aliasLines(const science::Prewhitening& result) {
  std::string lines;
  for (std::size_t i = 0; i < result.found.size(); ++i) lines += aliasLine(i, result.found[i]);
  return lines;
}

std::string stopText(const science::Prewhitening& result, const science::PrewhitenSettings& settings) {
  switch (result.stop) {
    case science::StopReason::Count:
      return "stopped after " + std::to_string(result.found.size()) +
             (result.found.size() == 1 ? " frequency" : " frequencies") + ", as asked";
    case science::StopReason::SignalToNoise:
      return "stopped: the next peak, at " + printfText("%.5f", result.next->frequency) + " c/d, has S/N " +
             printfText("%.2f", result.next->snr) + ", below " + printfText("%g", settings.snr) + " (FAP " +
             printfText("%.2g", result.next->fap) + ")";
    case science::StopReason::FalseAlarm:
      return "stopped: the next peak, at " + printfText("%.5f", result.next->frequency) + " c/d, has S/N " +
             printfText("%.2f", result.next->snr) + " but FAP " + printfText("%.2g", result.next->fap) + ", above " +
             printfText("%g", settings.fap) + ": noise gives a peak as high too often";
    case science::StopReason::NoRoom: return "stopped: another frequency would leave the fit no degree of freedom";
    case science::StopReason::TermLimit:
      return "stopped after " + std::to_string(result.found.size()) +
             " frequencies, the most taken without --count; give --count for more";
    case science::StopReason::NotConverged:
      return "stopped: the fit with the peak at " + printfText("%.5f", result.next->frequency) +
             " c/d did not converge in " + std::to_string(settings.fitIterations) +
             " iterations; nothing of it is reported";
  }
  return "";
}

double phaseEpoch(const science::DataSeries& series, const science::Prewhitening& result) {
  // The result's epoch counts from the series' own epoch, so the two add up to the file's scale:
  // 2450000 and 12.5 give 2450012.5.
  return series.epoch + result.epoch;
}

std::string prewhitenTable(const PrewhitenRun& run, TableFormat format) {
  return format == TableFormat::Csv ? csvTable(run) : alignedTable(run);
}

std::string prewhitenTable(std::string_view name, const science::DataSeries& series, const science::Prewhitening& result,
                           const science::PrewhitenSettings& settings, TableFormat format) {
  // Only the name and the count are filled in. The other fields keep the defaults of SeriesReport,
  // and these decide whether inputLine adds its line to the aligned table; the CSV table reads
  // nothing from the input.
  SeriesReport input;
  input.name = name;
  input.used = series.times.size();
  return prewhitenTable(PrewhitenRun{input, series, result, settings}, format);
}

std::string residualsText(const science::DataSeries& series, const science::Prewhitening& result) {
  std::string text;
  // result.residuals must have at least as many entries as storedTimes, in the same order, because
  // the index is not checked.
  for (std::size_t j = 0; j < series.storedTimes.size(); ++j) {
    // A field is at least 16 wide but grows with its value: 0.5 is padded to 16 characters, while
    // a 20-character number takes 21 with its blank. Readers must therefore split at blanks, not
    // at fixed columns.
    text += recordField(series.storedTimes[j]);
    text += recordField(result.residuals[j]);
    text += series.recordEnd;
  }
  return text;
}

std::string modelText(const science::DataSeries& series, const science::Prewhitening& result) {
  // The times need not be sorted, but there must be at least one, since both iterators are
  // dereferenced below.
  const auto [first, last] = std::minmax_element(series.storedTimes.begin(), series.storedTimes.end());
  double highest = 0;
  for (const science::FoundFrequency& found : result.found) highest = std::max(highest, found.fit.frequency);
  // Span times highest frequency is the number of cycles of the fastest term, and the 1 turns
  // steps into points: 10 days at 2 c/d are 20 cycles, so 20 x MODEL_STEPS_PER_CYCLE + 1 points.
  // With nothing found, highest stays 0 and wanted is 1, which the clamp raises to the fewest
  // points.
  const double wanted = std::ceil((*last - *first) * highest * MODEL_STEPS_PER_CYCLE) + 1;
  // Clamped while still a double, because converting a value too large for size_t is undefined. At
  // the upper bound the fastest term gets fewer points per cycle than wanted.
  const std::size_t points =
      static_cast<std::size_t>(std::clamp(wanted, double(MODEL_FEWEST_POINTS), double(MODEL_MOST_POINTS)));
  // Needs at least two points, so MODEL_FEWEST_POINTS must not go below 2.
  const double step = (*last - *first) / static_cast<double>(points - 1);
  std::string text;
  // 32 is two fields of 16; longer numbers only make the string grow again.
  text.reserve(points * (32 + series.recordEnd.size()));
  // The last point takes *last itself, since adding up rounded steps could end slightly before or
  // after the final observation.
  for (std::size_t k = 0; k < points; ++k) {
    // The grid on the file's own scale, so that its times read as the file's
    // do; the model is evaluated from the epoch, as it was fitted.
    const double time = k + 1 == points ? *last : *first + step * static_cast<double>(k);
    text += recordField(time);
    text += recordField(result.model.at(time - series.epoch));
    text += series.recordEnd;
  }
  return text;
}

}  // namespace dft::kit
