#include "dftkit/science/spectrum_peaks.h"

#include <algorithm>
#include <cmath>

namespace dft::science {
namespace {

// The frequencies come from seven-digit texts: a distance that misses one step
// by less than this fraction of a step still counts as within it.
constexpr double STEP_SLACK = 1e-3;

}  // namespace

std::vector<std::size_t> localMaxima(std::span<const SpectrumLine> lines, SpectrumField field) {
  std::vector<std::size_t> maxima;
  std::size_t start = 0;
  while (start < lines.size()) {
    // 1. The run of equal values that begins here.
    const float value = lines[start].*field;
    std::size_t end = start + 1;
    while (end < lines.size() && lines[end].*field == value) ++end;
    // 2. A maximum when nothing on either side reaches it.
    bool higherThanBefore = start == 0 || lines[start - 1].*field < value;
    bool higherThanAfter = end == lines.size() || lines[end].*field < value;
    if (higherThanBefore && higherThanAfter) maxima.push_back(start);
    start = end;
  }
  return maxima;
}

double gridStep(std::span<const SpectrumLine> lines) {
  if (lines.size() < 2) return 0;
  const double span = static_cast<double>(lines.back().frequency) - lines.front().frequency;
  return span / static_cast<double>(lines.size() - 1);
}

std::vector<double> strongWindowFrequencies(std::span<const SpectrumLine> lines) {
  std::vector<double> frequencies;
  for (std::size_t index : localMaxima(lines, &SpectrumLine::window)) {
    if (lines[index].window >= STRONG_WINDOW) frequencies.push_back(lines[index].frequency);
  }
  return frequencies;
}

std::vector<Peak> strongestPeaks(std::span<const SpectrumLine> lines, std::size_t count) {
  std::vector<std::size_t> maxima = localMaxima(lines, &SpectrumLine::power);
  std::stable_sort(maxima.begin(), maxima.end(),
                   [&](std::size_t a, std::size_t b) { return lines[a].power > lines[b].power; });
  if (maxima.size() > count) maxima.resize(count);
  std::vector<Peak> peaks;
  for (std::size_t index : maxima) peaks.push_back(Peak{index, lines[index], std::nullopt, 0});
  return peaks;
}

void markAliases(std::vector<Peak>& peaks, std::span<const double> windowFrequencies, double step) {
  const double reach = std::abs(step) * (1 + STEP_SLACK);
  for (std::size_t weaker = 1; weaker < peaks.size(); ++weaker) {
    for (std::size_t stronger = 0; stronger < weaker && !peaks[weaker].aliasOf; ++stronger) {
      // The distance to the stronger peak, and to its mirror image at the
      // negative frequency, where a real series has the same power.
      const double weakFrequency = peaks[weaker].line.frequency, strongFrequency = peaks[stronger].line.frequency;
      const double distance = std::abs(weakFrequency - strongFrequency);
      const double mirrorDistance = std::abs(weakFrequency + strongFrequency);
      for (double window : windowFrequencies) {
        if (std::abs(distance - std::abs(window)) <= reach || std::abs(mirrorDistance - std::abs(window)) <= reach) {
          peaks[weaker].aliasOf = stronger;
          peaks[weaker].windowFrequency = window;
          break;
        }
      }
    }
  }
}

}  // namespace dft::science
