// The picture of a prewhitening: the data's amplitude spectrum with the
// frequencies found, the spectral window of the sampling, the residuals'
// spectrum under the S/N limit, and the data folded on the strongest
// frequency with its fitted curve.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dftkit/draw/figure_page.h"
#include "dftkit/draw/image_format.h"
#include "dftkit/science/data_series.h"
#include "dftkit/science/prewhitening.h"

namespace dft::kit {

/// How the amplitudes are shown: in the values' own unit, or, for
/// magnitudes, in mmag with the fold's values growing downwards.
struct AmplitudeUnit {
  std::string name;    ///< "the values' unit", "mmag"
  double scale = 1;    ///< shown = amplitude x scale
  bool magnitudes = false;
  std::string valuesUnit{};  ///< the fold's values' unit: "e-/s", "mag"; empty: unknown
};

/// AmplitudeUnit for values in magnitudes or not:
/// amplitudeUnit(true) is {"mmag", 1000, true}.
AmplitudeUnit amplitudeUnit(bool magnitudes);

/// The unit of `series`' values once made relative, else for magnitudes
/// amplitudeUnit(true), else `stated` (the file's or --unit), else
/// amplitudeUnit(false): a series in ppt gives {"ppt", 1, false, "ppt"}; in
/// mmag, {"mmag", 1, true, "mmag"}; as read with "e-/s", {"e-/s", 1, false, "e-/s"}.
AmplitudeUnit amplitudeUnit(const science::DataSeries& series, bool magnitudes, const std::string& stated = "");

/// The label of a frequency found: its name, frequency in c/d, its mark, and
/// an alias within reach of its height when it was taken:
/// frequencyLabel(1, 0.1783412, "2f1") == "f2 0.178341 = 2f1";
/// frequencyLabel(0, 2.2, "", 1.2) == "f1 2.2 (or 1.2?)".
std::string frequencyLabel(std::size_t index, double frequency, const std::string& mark,
                           std::optional<double> closeAlias = std::nullopt);

/// The picture's own page, 900 x 1180 pt, and the height its four panels need.
inline constexpr DefaultPage PREWHITEN_PAGE{900, 1180, 560};

/// Draws the four panels and writes the picture in `format` on the page
/// `figure` asks for (pageGeometry); throws OutputError. `settings` gives the
/// S/N limit and the noise box; a `title` of "" writes none. With
/// figure.foldAll each term has its own fold, the own page 375 pt taller for
/// each after the first.
void drawPrewhitening(const std::string& title, const science::DataSeries& series, const science::Prewhitening& result,
                      const science::PrewhitenSettings& settings, const AmplitudeUnit& unit, const std::string& path,
                      ImageFormat format, const FigureOptions& figure = {});

}  // namespace dft::kit
