#include "dftkit/science/spectral_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <numeric>
#include <thread>

#include "dftkit/science/moments.h"
#include "dftkit/science/worker_threads.h"

namespace dft::science {
namespace {

// Frequencies in chunks, each begun afresh from a sine and cosine per
// observation, so the values do not depend on the threads.
constexpr std::size_t CHUNK = 4096;

void windowChunk(std::span<const double> times, std::span<const double> weights, double step, std::size_t first,
                 std::size_t count, std::complex<double>* sums) {
  for (std::size_t j = 0; j < times.size(); ++j) {
    const double weight = weights.empty() ? 1.0 : weights[j];
    // The term of observation j turns by exp(-2 pi i step t) from one frequency to the next.
    std::complex<double> term = std::polar(weight, -2 * M_PI * step * static_cast<double>(first) * times[j]);
    const std::complex<double> turn = std::polar(1.0, -2 * M_PI * step * times[j]);
    for (std::size_t k = 0; k < count; ++k) {
      sums[k] += term;
      term *= turn;
    }
  }
}

}  // namespace

std::vector<double> spectralWindow(std::span<const double> times, std::span<const double> weights, double step,
                                   double highest, unsigned threads) {
  if (times.empty() || !(step > 0) || !(highest >= 0)) return {};
  const std::size_t count = static_cast<std::size_t>(std::floor(highest / step + 1e-6)) + 1;
  // Times from the middle of the span: smaller angles, the same modulus.
  const double middle = timeExtent(times).middle();
  std::vector<double> centred(times.size());
  for (std::size_t j = 0; j < times.size(); ++j) centred[j] = times[j] - middle;
  std::vector<std::complex<double>> sums(count);
  const std::size_t chunks = (count + CHUNK - 1) / CHUNK;
  std::atomic<std::size_t> next{0};
  const auto work = [&](std::stop_token stop) {
    for (std::size_t chunk = next++; chunk < chunks && !stop.stop_requested(); chunk = next++) {
      const std::size_t first = chunk * CHUNK;
      windowChunk(centred, weights, step, first, std::min(CHUNK, count - first), &sums[first]);
    }
  };
  const unsigned asked = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
  runSharedWork(static_cast<unsigned>(std::min<std::size_t>(asked, chunks)), work);
  const double total = weights.empty() ? static_cast<double>(times.size())
                                       : std::accumulate(weights.begin(), weights.end(), 0.0);
  std::vector<double> window(count);
  for (std::size_t k = 0; k < count; ++k) window[k] = std::abs(sums[k]) / total;
  return window;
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
