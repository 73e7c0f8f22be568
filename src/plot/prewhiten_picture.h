// The picture of a prewhitening: the data's amplitude spectrum with the
// frequencies found, the residuals' spectrum under the S/N limit, and the
// data folded on the strongest frequency with its fitted curve.
#pragma once

#include <string>

#include "plot/command_line.h"
#include "plot/data_series.h"
#include "plot/prewhitening.h"

namespace dft::plot {

/// Draws the three panels and writes the picture in `format`; throws
/// OutputError. `settings` gives the S/N limit and the noise box.
void drawPrewhitening(const std::string& title, const DataSeries& series, const Prewhitening& result,
                      const PrewhitenSettings& settings, const std::string& path, ImageFormat format);

}  // namespace dft::plot
