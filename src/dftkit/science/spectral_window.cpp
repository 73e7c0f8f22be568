#include "dftkit/science/spectral_window.h"

#include <algorithm>
#include <cmath>

namespace dft::science {

std::vector<double> spectralWindow(std::span<const double> times, std::span<const double> weights, double step,
                                   double highest, unsigned threads) {
  if (times.empty() || !(step > 0) || !(highest >= 0)) return {};
  // The window's own grid from 0: its maxima are offsets, whatever the search's fmin.
  const FrequencyGrid grid{0, step, static_cast<std::size_t>(std::floor(highest / step + 1e-6)) + 1};
  SpectrumSettings settings;
  settings.threads = threads;
  return AmplitudeSpectra(times, weights, grid, settings).window();
}

std::vector<double> strongWindowMaxima(std::span<const double> window, double step) {
  std::vector<std::size_t> maxima;
  // Beyond the central peak, which falls from 0 to its first minimum.
  for (std::size_t k = 1; k + 1 < window.size(); ++k) {
    if (window[k] >= STRONG_WINDOW_MAXIMUM && window[k] > window[k - 1] && window[k] >= window[k + 1]) {
      maxima.push_back(k);
    }
  }
  std::stable_sort(maxima.begin(), maxima.end(), [&](std::size_t a, std::size_t b) { return window[a] > window[b]; });
  if (maxima.size() > ALIAS_WINDOW_MAXIMA) maxima.resize(ALIAS_WINDOW_MAXIMA);
  std::vector<double> frequencies;
  for (std::size_t k : maxima) frequencies.push_back(step * static_cast<double>(k));
  return frequencies;
}

namespace {

// The day as the sky repeats it, solar and sidereal, c/d: ground-based
// nights repeat with it, and an offset between nights or sites shows at its
// multiples even where the sites' spread in longitude keeps the window low.
constexpr double DAYS[] = {1.0, 1.0027379};
// A window lower than this at the day has no daily pattern to speak of.
constexpr double DAILY_FLOOR = 0.05;

// The highest window value within `reach` of `frequency`.
double windowNear(std::span<const double> window, double step, double frequency, double reach) {
  const double last = static_cast<double>(window.size()) - 1;
  const double low = std::max(0.0, std::ceil((frequency - reach) / step));
  const double high = std::min(last, std::floor((frequency + reach) / step));
  double highest = 0;
  for (double index = low; index <= high; ++index) highest = std::max(highest, window[static_cast<std::size_t>(index)]);
  return highest;
}

// The multiple k d of the day that `frequency` lies within `reach` of, when
// the window holds a daily maximum of DAILY_FLOOR at least.
std::optional<WindowMultiple> dailyMultipleNear(std::span<const double> window, double step, double frequency,
                                                double reach) {
  for (double day : DAYS) {
    const double order = std::round(frequency / day);
    if (order < 1 || std::abs(frequency - order * day) > reach) continue;
    if (windowNear(window, step, day, reach) < DAILY_FLOOR) continue;
    return WindowMultiple{day, static_cast<int>(order), windowNear(window, step, frequency, reach)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<WindowMultiple> windowMultipleNear(std::span<const double> window, double step,
                                                 std::span<const double> windowMaxima, double frequency, double reach) {
  if (window.size() < 3 || !(step > 0)) return std::nullopt;
  for (double w : windowMaxima) {
    const double order = std::round(frequency / w);
    if (order < 1 || std::abs(frequency - order * w) > reach + order * step / 2) continue;
    const double index = std::round(frequency / step);
    const double height = index < static_cast<double>(window.size()) ? window[static_cast<std::size_t>(index)] : 0;
    return WindowMultiple{w, static_cast<int>(order), height};
  }
  return dailyMultipleNear(window, step, frequency, reach);
}

std::optional<Alias> strongestAlias(std::span<const double> spectrum, const FrequencyGrid& grid, double frequency,
                                    double peakAmplitude, std::span<const double> windowMaxima, double reach) {
  std::optional<Alias> best;
  for (double window : windowMaxima) {
    // Nearer multiples first: of equal alternatives the one with the smaller |k| is named.
    for (int step = 1; step <= 2 * HIGHEST_ALIAS_ORDER; ++step) {
      const int order = (step % 2 ? 1 : -1) * ((step + 1) / 2);
      // A copy below zero frequency shows at its mirror image.
      const double target = std::abs(frequency + order * window);
      // A mirror image that falls back onto the peak itself is no alternative.
      if (std::abs(target - frequency) <= reach) continue;
      const double low = std::ceil((target - reach - grid.first) / grid.step);
      const double high = std::floor((target + reach - grid.first) / grid.step);
      if (high < 0 || low > static_cast<double>(grid.count) - 1) continue;
      const std::size_t first = static_cast<std::size_t>(std::max(low, 0.0));
      const std::size_t last = static_cast<std::size_t>(std::min(high, static_cast<double>(grid.count) - 1));
      for (std::size_t k = first; k <= last; ++k) {
        if (!best || spectrum[k] > best->amplitude) best = Alias{grid.at(k), spectrum[k], window, order, false};
      }
    }
  }
  if (best) best->close = best->amplitude >= CLOSE_ALIAS * peakAmplitude;
  return best;
}

}  // namespace dft::science
