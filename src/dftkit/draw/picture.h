// The pictures, drawn with Cairo: the spectrum with its window, and the phase
// diagram over two cycles.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/series.h"
#include "dftkit/draw/figure_page.h"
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
  std::string unit{};               ///< the values' unit the power is the square of; empty: unknown
  bool amplitudes = false;          ///< the lines' power is an amplitude (an amplitude table)
  bool hasWindow = true;            ///< false: no window panel, the power's panel takes its room
};

/// The phase picture: every record drawn at its phase in [0, 1) and again one
/// cycle later.
struct PhasePicture {
  std::string title;
  std::span<const PhaseLine> lines;
  bool invertY = false;
  bool magnitudes = false;  ///< the values' axis says "magnitude"
  std::string unit{};       ///< the values' unit, "e-/s"; empty: unknown, unsaid
};

/// The pictures' own pages, 900 x 600 pt, and the height their panels need.
inline constexpr DefaultPage SPECTRUM_PAGE{900, 600, 240};
inline constexpr DefaultPage PHASE_PAGE{900, 600, 230};

/// Draws and writes the picture in `format` on the page `figure` asks for
/// (pageGeometry); the title is the picture's, "" for none. Throws OutputError.
void drawSpectrum(const SpectrumPicture& picture, const std::string& path, ImageFormat format,
                  const FigureOptions& figure = {});
void drawPhase(const PhasePicture& picture, const std::string& path, ImageFormat format,
               const FigureOptions& figure = {});

/// Frees the caches Cairo and its font library keep for the process, once
/// the last picture is written, so that a leak checker sees a clean end.
void releaseDrawingCaches();

}  // namespace dft::kit
