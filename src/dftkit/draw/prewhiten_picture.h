// The picture of a prewhitening: the data's amplitude spectrum with the
// frequencies found, the residuals' spectrum under the S/N limit, and the
// data folded on the strongest frequency with its fitted curve.
#pragma once

#include <string>

#include "dftkit/draw/image_format.h"
#include "dftkit/science/data_series.h"
#include "dftkit/science/prewhitening.h"

namespace dft::kit {

/// Draws the three panels and writes the picture in `format`; throws
/// OutputError. `settings` gives the S/N limit and the noise box.
void drawPrewhitening(const std::string& title, const science::DataSeries& series, const science::Prewhitening& result,
                      const science::PrewhitenSettings& settings, const std::string& path, ImageFormat format);

}  // namespace dft::kit
