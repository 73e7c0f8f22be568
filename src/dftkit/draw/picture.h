// The pictures, drawn with Cairo: the spectrum with its window, and the phase
// diagram over two cycles.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/series.h"
#include "dftkit/draw/image_format.h"
#include "dftkit/io/output_error.h"
#include "dftkit/io/real_records.h"
#include "dftkit/science/spectrum_peaks.h"

namespace dft::kit {

/// The spectrum picture: power against frequency above, the spectral window
/// below on the same frequency axis, each listed peak marked with its label.
struct SpectrumPicture {
  std::string title;
  std::span<const SpectrumLine> lines;
  std::vector<science::Peak> peaks;
  std::vector<std::string> labels;  ///< one per peak: "11.21 d"
};

/// The phase picture: every record drawn at its phase in [0, 1) and again one
/// cycle later.
struct PhasePicture {
  std::string title;
  std::span<const PhaseLine> lines;
  bool invertY = false;
  bool magnitudes = false;  ///< the values' axis says "magnitude"
};

/// Draws and writes the picture in `format`; throws OutputError.
void drawSpectrum(const SpectrumPicture& picture, const std::string& path, ImageFormat format);
void drawPhase(const PhasePicture& picture, const std::string& path, ImageFormat format);

/// Frees the caches Cairo and its font library keep for the process, once
/// the last picture is written, so that a leak checker sees a clean end.
void releaseDrawingCaches();

}  // namespace dft::kit
