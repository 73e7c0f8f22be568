#include "dftkit/report/amplitude_table.h"

#include <charconv>
#include <cstdio>

namespace dft::kit {
namespace {

// Digits after the point of the amplitudes: 11 significant, past the
// non-uniform FFT's default accuracy of 1e-10.
constexpr int AMPLITUDE_DECIMALS = 10;

void appendShortest(std::string& text, double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

void appendScientific(std::string& text, double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific,
                                 AMPLITUDE_DECIMALS).ptr;
  text.append(digits, end);
}

// printf's text, measured before it is written: a long name is never cut.
template <typename... Values>
std::string printed(const char* format, Values... values) {
  const int size = std::snprintf(nullptr, 0, format, values...);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

std::string heading(std::string_view name, const science::DataSeries& series, const science::FrequencyGrid& grid,
                    bool withWindow, SpectrumMethod method) {
  std::string text = printed("# %.*s: %zu observations over %.6g d, %s; times from epoch %.10g\n",
                             static_cast<int>(name.size()), name.data(), series.times.size(), series.span(),
                             series.errors.empty() ? "every weight equal" : "weights 1 / error^2", series.epoch);
  text += "# amplitude A(f) = 2 |sum w (x - m) exp(-2 pi i f t)| / sum w, m = sum w x / sum w\n";
  if (withWindow) text += "# window W(f) = |sum w exp(-2 pi i f t)| / sum w\n";
  text += printed("# %zu frequencies from %.10g to %.10g c/d in steps of %.6g, %s\n", grid.count, grid.first,
                  grid.at(grid.count ? grid.count - 1 : 0), grid.step,
                  method.nonUniform ? "by the non-uniform FFT" : "by the direct sum, exact to rounding");
  if (method.nonUniform) text += printed("# within %.3g of the largest amplitude\n", method.accuracy);
  text += withWindow ? "# frequency amplitude window\n" : "# frequency amplitude\n";
  return text;
}

}  // namespace

std::string amplitudeTable(std::string_view name, const science::DataSeries& series, const science::FrequencyGrid& grid,
                           std::span<const double> amplitudes, std::span<const double> window, SpectrumMethod method) {
  std::string text = heading(name, series, grid, !window.empty(), method);
  text.reserve(text.size() + grid.count * (window.empty() ? 36 : 54));
  for (std::size_t k = 0; k < grid.count; ++k) {
    appendShortest(text, grid.at(k));
    text += ' ';
    appendScientific(text, amplitudes[k]);
    if (!window.empty()) {
      text += ' ';
      appendScientific(text, window[k]);
    }
    text += '\n';
  }
  return text;
}

}  // namespace dft::kit
