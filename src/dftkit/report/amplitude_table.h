// What `dftkit amplitude` writes: the amplitude spectrum of a series (and
// its spectral window) as a table for users' own plots and checks.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "dftkit/science/data_series.h"
#include "dftkit/science/frequency_grid.h"

namespace dft::kit {

/// How the spectrum was computed, for the table's heading.
struct SpectrumMethod {
  bool nonUniform = false;  ///< the non-uniform FFT (else the direct sum)
  double accuracy = 0;      ///< its error over the largest amplitude
};

/// A heading of '#' lines (the series, the formulas, the grid, the method,
/// the column names), then one line per frequency: the frequency in the
/// shortest text that reads back to the same double, the amplitude and (when
/// `window` is not empty) the window, each with two decimals past the
/// accuracy (12 after the point at 1e-10; 16 for the direct sum),
/// blank-separated, LF line ends: "0.0892 4.623600000000e-01
/// 3.022776000000e-03\n". numpy.loadtxt and dftkit's own readers take it as it is.
std::string amplitudeTable(std::string_view name, const science::DataSeries& series, const science::FrequencyGrid& grid,
                           std::span<const double> amplitudes, std::span<const double> window, SpectrumMethod method);

/// The same spectrum as CSV: a header "frequency,amplitude[,window]", then
/// one line per frequency, every value in the shortest text that reads back
/// to the same double: "0.0892,0.46236,0.0030227760000000001\n".
std::string amplitudeCsv(const science::FrequencyGrid& grid, std::span<const double> amplitudes,
                         std::span<const double> window);

/// The same spectrum as one JSON document: {"input": name, "observations",
/// "span", "epoch", "weighted", "method": {"non_uniform", "accuracy"},
/// "frequency": [...], "amplitude": [...], "window": [...] when asked}.
std::string amplitudeJson(std::string_view name, const science::DataSeries& series, const science::FrequencyGrid& grid,
                          std::span<const double> amplitudes, std::span<const double> window, SpectrumMethod method);

}  // namespace dft::kit
