// The spectral window of the sampling, and the aliases it makes: a sampling
// that repeats at a frequency w (once a night: 1 c/d) copies every peak f to
// f +- w, f +- 2 w, and a copy can stand as high as the true peak.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "dftkit/science/amplitude_spectrum.h"

namespace dft::science {

/// A local maximum of the window at least this high, beyond its central peak,
/// is a strong one.
inline constexpr double STRONG_WINDOW_MAXIMUM = 0.5;
/// The strong maxima an alias is looked for through, the highest first.
inline constexpr std::size_t ALIAS_WINDOW_MAXIMA = 3;
/// The multiples k of a window maximum looked at: f + k w, |k| <= 2.
inline constexpr int HIGHEST_ALIAS_ORDER = 2;
/// An alternative within this share of the chosen peak's amplitude is flagged.
inline constexpr double CLOSE_ALIAS = 0.9;

/// W(f) = |sum w_j exp(-2 pi i f t_j)| / sum w_j (AmplitudeSpectra::window)
/// at 0, step, 2 step, ... up to `highest`: 1 at 0, and 1 at f = 1 for times
/// on whole days. Empty weights make every weight 1. Works on `threads`
/// threads (0: every core); the values do not depend on how many.
std::vector<double> spectralWindow(std::span<const double> times, std::span<const double> weights, double step,
                                   double highest, unsigned threads = 0);

/// The frequencies of the strong local maxima of a window sampled at
/// 0, step, ..., the highest first, at most ALIAS_WINDOW_MAXIMA of them.
std::vector<double> strongWindowMaxima(std::span<const double> window, double step);

/// A multiple k w of a strong window maximum w, where the sampling's pattern
/// repeats, and the window's height there.
struct WindowMultiple {
  double window = 0;  ///< w, c/d
  int order = 0;      ///< k, at least 1
  double height = 0;  ///< W at the grid point nearest k w
};

/// The multiple k w (k >= 1) of one of `windowMaxima` that `frequency` lies
/// within `reach` of, allowing the error of w (half a grid step) k times;
/// the first maximum that has one. Else a multiple k d of the day (solar,
/// d = 1, or sidereal, 1.0027379 c/d) within `reach`, when the window at the
/// day is at least 0.05 (nights repeat with it, though sites spread in
/// longitude keep it low); none when there is neither. With w = 1.0005
/// (nightly times), 3.0001 c/d lies at 3 w; three sites around the globe
/// (W = 0.08 at 1.0026) put 2.0001 c/d at 2 d.
std::optional<WindowMultiple> windowMultipleNear(std::span<const double> window, double step,
                                                 std::span<const double> windowMaxima, double frequency, double reach);

/// The strongest alternative to a chosen peak.
struct Alias {
  double frequency = 0;        ///< the alternative peak's frequency, c/d
  double amplitude = 0;        ///< its amplitude in the spectrum the term was taken from
  double windowFrequency = 0;  ///< w
  int order = 0;               ///< k: the alternative lies near f + k w (negative k: below)
  bool close = false;          ///< within CLOSE_ALIAS of the chosen peak
};

/// The highest point of `spectrum` within `reach` of |f + k w| for every
/// strong maximum w and 0 < |k| <= 2, the strongest of them; none when every
/// |f + k w| falls outside the grid. With a peak of 1 at f and one of 0.95
/// at f + 1 (w = 1), the alternative is f + 1, k = 1, close.
std::optional<Alias> strongestAlias(std::span<const double> spectrum, const FrequencyGrid& grid, double frequency,
                                    double peakAmplitude, std::span<const double> windowMaxima, double reach);

}  // namespace dft::science
