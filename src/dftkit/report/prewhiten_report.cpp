#include "dftkit/report/prewhiten_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>


namespace dft::kit {
namespace {

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The period's error from the frequency's: sigma_P = sigma_f / f^2.
double periodError(const science::Sinusoid& term, double frequencyError) {
  return frequencyError / (term.frequency * term.frequency);
}

struct Column {
  const char* title;
  const char* format;  ///< for the aligned table
  double (*value)(const science::FoundFrequency&);
};

const Column COLUMNS[] = {
    {"frequency", "%12.7f", [](const science::FoundFrequency& f) { return f.fit.frequency; }},
    {"sigma_f", "%10.2e", [](const science::FoundFrequency& f) { return f.analyticError.frequency; }},
    {"sigma_f_ls", "%10.2e", [](const science::FoundFrequency& f) { return f.fitError.frequency; }},
    {"period", "%12.5f", [](const science::FoundFrequency& f) { return 1 / f.fit.frequency; }},
    {"sigma_P", "%10.2e", [](const science::FoundFrequency& f) { return periodError(f.fit, f.analyticError.frequency); }},
    {"sigma_P_ls", "%10.2e", [](const science::FoundFrequency& f) { return periodError(f.fit, f.fitError.frequency); }},
    {"amplitude", "%11.5g", [](const science::FoundFrequency& f) { return f.fit.amplitude; }},
    {"sigma_A", "%10.2e", [](const science::FoundFrequency& f) { return f.analyticError.amplitude; }},
    {"sigma_A_ls", "%10.2e", [](const science::FoundFrequency& f) { return f.fitError.amplitude; }},
    {"phase", "%8.4f", [](const science::FoundFrequency& f) { return f.fit.phase; }},
    {"sigma_ph", "%10.2e", [](const science::FoundFrequency& f) { return f.analyticError.phase; }},
    {"sigma_ph_ls", "%10.2e", [](const science::FoundFrequency& f) { return f.fitError.phase; }},
    {"snr", "%7.1f", [](const science::FoundFrequency& f) { return f.snr; }},
    {"fap", "%9.1e", [](const science::FoundFrequency& f) { return f.fap; }},
};

std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string stopText(const science::Prewhitening& result, const science::PrewhitenSettings& settings) {
  switch (result.stop) {
    case science::StopReason::Count:
      return "stopped after " + std::to_string(result.found.size()) +
             (result.found.size() == 1 ? " frequency" : " frequencies") + ", as asked";
    case science::StopReason::SignalToNoise:
      return "stopped: the next peak, at " + formatted("%.5f", result.next->frequency) + " c/d, has S/N " +
             formatted("%.2f", result.next->snr) + ", below " + formatted("%g", settings.snr) + " (FAP " +
             formatted("%.2g", result.next->fap) + ")";
    case science::StopReason::NoRoom: return "stopped: another frequency would leave the fit no degree of freedom";
    case science::StopReason::TermLimit:
      return "stopped after " + std::to_string(result.found.size()) +
             " frequencies, the most taken without --count; give --count for more";
    case science::StopReason::NotConverged:
      return "stopped: the fit with the peak at " + formatted("%.5f", result.next->frequency) + " c/d failed";
  }
  return "";
}

std::string alignedTable(std::string_view name, const science::DataSeries& series, const science::Prewhitening& result,
                         const science::PrewhitenSettings& settings) {
  std::ostringstream table;
  const science::FrequencyGrid& grid = result.grid;
  table << name << ": " << series.times.size() << " observations over " << formatted("%.6g", result.span)
        << " d; phases from t0 = " << formatted("%.6f", series.epoch + result.epoch) << "\n";
  table << "searched " << formatted("%.6g", grid.first) << " to " << formatted("%.6g", grid.at(grid.count - 1))
        << " c/d in " << grid.count << " steps of " << formatted("%.4g", grid.step) << "; zero point "
        << formatted("%.6g", result.zeroPoint) << " +- " << formatted("%.2g", result.zeroPointError)
        << ", residual rms " << formatted("%.4g", result.residualRms) << "\n";
  table << "  #";
  for (const Column& column : COLUMNS) {
    table << ' ' << rightAligned(column.title, formatted(column.format, 0.0).size());
  }
  table << "  mark\n";
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    table << rightAligned("f" + std::to_string(i + 1), 3);
    for (const Column& column : COLUMNS) table << ' ' << formatted(column.format, column.value(result.found[i]));
    if (!result.found[i].mark.empty()) table << "  " << result.found[i].mark;
    table << "\n";
  }
  table << stopText(result, settings) << "\n";
  return table.str();
}

std::string csvTable(const science::Prewhitening& result) {
  std::ostringstream table;
  table << "name";
  for (const Column& column : COLUMNS) table << ',' << column.title;
  table << ",mark\n";
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    table << 'f' << (i + 1);
    for (const Column& column : COLUMNS) table << ',' << formatted("%.10g", column.value(result.found[i]));
    table << ',' << result.found[i].mark << "\n";
  }
  return table.str();
}

// The shortest text that reads back to the same double, right-aligned in
// the dialogue's 16 columns, with a blank before it whatever its length so
// that the dialogue's reader always sees two values.
std::string recordField(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return rightAligned(" " + std::string(text, end), 16);
}

}  // namespace

std::string prewhitenTable(std::string_view name, const science::DataSeries& series, const science::Prewhitening& result,
                           const science::PrewhitenSettings& settings, TableFormat format) {
  return format == TableFormat::Csv ? csvTable(result) : alignedTable(name, series, result, settings);
}

std::string residualsText(const science::DataSeries& series, const science::Prewhitening& result) {
  std::string text;
  for (std::size_t j = 0; j < series.storedTimes.size(); ++j) {
    text += recordField(series.storedTimes[j]);
    text += recordField(result.residuals[j]);
    text += series.recordEnd;
  }
  return text;
}

}  // namespace dft::kit
