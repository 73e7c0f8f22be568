// The amplitude spectrum as data for other programs: CSV and JSON, every
// value exact, beside the text table of amplitude_table.cpp.
#include <charconv>
#include <nlohmann/json.hpp>

#include "dftkit/report/amplitude_table.h"

namespace dft::kit {
namespace {

void appendShortest(std::string& text, double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

}  // namespace

std::string amplitudeCsv(const science::FrequencyGrid& grid, std::span<const double> amplitudes,
                         std::span<const double> window) {
  std::string text = window.empty() ? "frequency,amplitude\n" : "frequency,amplitude,window\n";
  text.reserve(text.size() + grid.count * (window.empty() ? 32 : 56));
  for (std::size_t k = 0; k < grid.count; ++k) {
    appendShortest(text, grid.at(k));
    text += ',';
    appendShortest(text, amplitudes[k]);
    if (!window.empty()) {
      text += ',';
      appendShortest(text, window[k]);
    }
    text += '\n';
  }
  return text;
}

std::string amplitudeJson(std::string_view name, const science::DataSeries& series, const science::FrequencyGrid& grid,
                          std::span<const double> amplitudes, std::span<const double> window, SpectrumMethod method) {
  // Keys in the order a reader meets them, as prewhiten's JSON.
  nlohmann::ordered_json document{{"input", std::string(name)},
                                  {"observations", series.times.size()},
                                  {"span", series.span()},
                                  {"epoch", series.epoch},
                                  {"weighted", !series.errors.empty()},
                                  {"method", {{"non_uniform", method.nonUniform}, {"accuracy", method.accuracy}}}};
  std::vector<double> frequencies(grid.count);
  for (std::size_t k = 0; k < grid.count; ++k) frequencies[k] = grid.at(k);
  document["frequency"] = frequencies;
  document["amplitude"] = std::vector<double>(amplitudes.begin(), amplitudes.end());
  if (!window.empty()) document["window"] = std::vector<double>(window.begin(), window.end());
  // A name that is not UTF-8 is written with its bad bytes replaced, not refused.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace dft::kit
