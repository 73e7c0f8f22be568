/*
 * Renders an amplitude spectrum as plain text: "#" lines stating the data, formulas and method,
 * then one row per grid frequency. The method sets both the heading's wording and the decimals of
 * the amplitudes, while a non-empty window adds a heading line and a third column. The text grows
 * in one string, which is returned.
 */
#include "dftkit/report/amplitude_table.h"

#include <algorithm>
#include <cmath>

#include "dftkit/io/number_text.h"

namespace dft::kit {
namespace {

// Digits after the point of the amplitudes: two decades past the accuracy
// (12 at the default 1e-10), so that the rounding of the text stays a
// hundredth of the error allowed; the direct sum, exact to rounding, in full.
constexpr int EXACT_DECIMALS = 16;

int amplitudeDecimals(SpectrumMethod method) {
  // An accuracy of zero, below zero or NaN fails the test and never reaches log10, whose result
  // could not be converted to int.
  if (!method.nonUniform || !(method.accuracy > 0)) return EXACT_DECIMALS;
  // Rounded up before the two are added: 3e-7 gives 6.52, then 7, then 9 decimals.
  return std::min(EXACT_DECIMALS, static_cast<int>(std::ceil(-std::log10(method.accuracy))) + 2);
}

std::string heading(std::string_view name, const science::DataSeries& series, const science::FrequencyGrid& grid,
                    bool withWindow, SpectrumMethod method) {
  std::string text = printfText("# %.*s: %zu observations over %.6g d, %s; times from epoch %.10g\n",
                                static_cast<int>(name.size()), name.data(), series.times.size(), series.span(),
                                series.errors.empty() ? "every weight equal" : "weights 1 / error^2", series.epoch);
  text += "# amplitude A(f) = 2 |sum w (x - m) exp(-2 pi i f t)| / sum w, m = sum w x / sum w\n";
  if (withWindow) text += "# window W(f) = |sum w exp(-2 pi i f t)| / sum w\n";
  // An empty grid has no last index, and 0 - 1 would wrap around, so index 0 is used instead.
  text += printfText("# %zu frequencies from %.10g to %.10g c/d in steps of %.6g, %s\n", grid.count, grid.first,
                     grid.at(grid.count ? grid.count - 1 : 0), grid.step,
                     method.nonUniform ? "by the non-uniform FFT" : "by the direct sum, exact to rounding");
  if (method.nonUniform) text += printfText("# within %.3g of the largest amplitude\n", method.accuracy);
  text += withWindow ? "# frequency amplitude window\n" : "# frequency amplitude\n";
  return text;
}

}  // namespace

std::string amplitudeTable(std::string_view name, const science::DataSeries& series, const science::FrequencyGrid& grid,
                           std::span<const double> amplitudes, std::span<const double> window, SpectrumMethod method) {
  std::string text = heading(name, series, grid, !window.empty(), method);
  const int decimals = amplitudeDecimals(method);
  text.reserve(text.size() + grid.count * static_cast<std::size_t>(window.empty() ? 20 + decimals : 28 + 2 * decimals));
  // The grid alone sets the row count, so amplitudes, and a non-empty window, must hold at least
  // grid.count values.
  for (std::size_t k = 0; k < grid.count; ++k) {
    appendShortestText(text, grid.at(k));
    text += ' ';
    appendScientificText(text, amplitudes[k], decimals);
    if (!window.empty()) {
      text += ' ';
      appendScientificText(text, window[k], decimals);
    }
    text += '\n';
  }
  return text;
}

}  // namespace dft::kit
