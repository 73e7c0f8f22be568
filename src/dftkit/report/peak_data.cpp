// The strongest peaks as data for other programs: CSV and JSON beside the
// text table of peak_table.cpp, the same values without its rounding.
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "dftkit/report/peak_table.h"

namespace dft::kit {
namespace {

// The spectrum file holds floats: their shortest text, not a double's digits.
std::string shortest(float value) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string shortest(double value) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

std::string peakCsv(const science::PeakSummary& spectrum, const PeriodErrors& errors) {
  std::string text = "rank,frequency,period,power,window,best_period,period_error,alias_of,window_frequency\n";
  for (std::size_t rank = 0; rank < spectrum.peaks.size(); ++rank) {
    const science::Peak& peak = spectrum.peaks[rank];
    text += std::to_string(rank + 1);
    for (float value : {peak.line.frequency, peak.line.period, peak.line.power, peak.line.window}) {
      text += ',' + shortest(value);
    }
    const std::optional<PeriodEstimate>& estimate = errors.estimates[rank];
    text += estimate ? ',' + shortest(estimate->bestPeriod) + ',' + shortest(estimate->periodError) : ",,";
    text += peak.aliasOf ? ',' + std::to_string(*peak.aliasOf + 1) + ',' + shortest(peak.windowFrequency) : ",,";
    text += '\n';
  }
  return text;
}

std::string peakJson(std::string_view name, const science::PeakSummary& spectrum, const PeriodErrors& errors) {
  using json = nlohmann::ordered_json;
  json peaks = json::array();
  for (std::size_t rank = 0; rank < spectrum.peaks.size(); ++rank) {
    const science::Peak& peak = spectrum.peaks[rank];
    const std::optional<PeriodEstimate>& estimate = errors.estimates[rank];
    // A float goes through its shortest text, so that JSON shows the file's
    // value and not the float's binary expansion as a double.
    const auto number = [](float value) { return std::isfinite(value) ? json::parse(shortest(value)) : json(nullptr); };
    peaks.push_back(json{{"rank", rank + 1},
                         {"frequency", number(peak.line.frequency)},
                         {"period", number(peak.line.period)},
                         {"power", number(peak.line.power)},
                         {"window", number(peak.line.window)},
                         {"best_period", estimate ? number(estimate->bestPeriod) : json(nullptr)},
                         {"period_error", estimate ? number(estimate->periodError) : json(nullptr)},
                         {"alias_of", peak.aliasOf ? json(*peak.aliasOf + 1) : json(nullptr)},
                         {"window_frequency", peak.aliasOf ? json(peak.windowFrequency) : json(nullptr)}});
  }
  const json document{{"input", std::string(name)},
                      {"records", spectrum.records},
                      {"step", spectrum.step},
                      {"maxima", spectrum.maxima},
                      {"peaks", std::move(peaks)},
                      {"note", errors.note.empty() ? json(nullptr) : json(errors.note)}};
  // A name that is not UTF-8 is written with its bad bytes replaced, not refused.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace dft::kit
