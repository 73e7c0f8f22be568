// The strongest local maxima of a spectrum, and which of them may be aliases
// of a stronger one through a repetition of the sampling pattern.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analysis/series.h"

namespace dft::science {

/// A local maximum of the spectral window at least this high is a strong
/// one: the sampling repeats at that frequency, and a peak shifted by it
/// shows up beside the true one.
inline constexpr float STRONG_WINDOW = 0.2f;

/// Which column of the spectrum a search looks at.
using SpectrumField = float SpectrumLine::*;

/// The first index of every local maximum of `field`: a record, or a run of
/// equal records, higher than its neighbours; an end of the spectrum needs
/// only its one neighbour to be lower. Powers {1, 3, 3, 2, 5} give {1, 4};
/// all-equal values give {0}, like the dialogue's first-of-equals rule.
std::vector<std::size_t> localMaxima(std::span<const SpectrumLine> lines, SpectrumField field);

/// The frequency step of an evenly spaced spectrum, (last - first) / (count - 1)
/// from the frequencies as read; 0 for fewer than two records.
double gridStep(std::span<const SpectrumLine> lines);

/// Frequencies of the strong maxima of the spectral window, lowest index first.
std::vector<double> strongWindowFrequencies(std::span<const SpectrumLine> lines);

/// One peak of the table, strongest first.
struct Peak {
  std::size_t index = 0;  ///< its record, counted from 0
  SpectrumLine line;
  /// Position in the list of the stronger peak this one may be an alias of.
  std::optional<std::size_t> aliasOf;
  double windowFrequency = 0;  ///< the window maximum that links the two
};

/// The `count` strongest local maxima of the power, strongest first; equal
/// powers keep file order, so the first peak is the dialogue's choice.
std::vector<Peak> strongestPeaks(std::span<const SpectrumLine> lines, std::size_t count);

/// Marks each peak whose frequency distance to a stronger one (earlier in the
/// list), or to that one's mirror image at minus its frequency, lies within one
/// `step` of a strong window maximum; the strongest such partner is kept. With
/// a window maximum at 1.00 and step 0.002, a peak at 1.10 is an alias of a
/// stronger one at 0.10, and so is a peak at 0.90 (0.90 + 0.10 = 1.00).
void markAliases(std::vector<Peak>& peaks, std::span<const double> windowFrequencies, double step);

}  // namespace dft::science
