#include "dftkit/science/amplitude_spectrum.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "dftkit/science/moments.h"
#include "dftkit/science/worker_threads.h"

namespace dft::science {
namespace {

// Frequencies come in chunks: each starts its rotations afresh from a sine
// and cosine, so rounding drift stays within one chunk and every chunk's
// values are the same whichever thread computes it.
constexpr std::size_t CHUNK = 2048;
// Within a chunk, the rotations advance over a block of frequencies whose
// sums stay in the first-level cache.
constexpr std::size_t BLOCK = 128;
// Observations rotated side by side, so the compiler can use vector registers.
constexpr std::size_t LANES = 8;
// Below this many pairs one thread is quicker than starting several.
constexpr double PAIRS_PER_THREAD = 2e6;

// The series ready for the sums: times from the middle of the span (smaller
// angles, the amplitude being the same), values less their (weighted) mean and
// times their weight, padded with zeros to whole groups of lanes.
struct CentredSeries {
  std::vector<double> times;
  std::vector<double> values;
};

// The sum of the weights, checked: N when there are none.
double weightSum(std::span<const double> weights, std::size_t count) {
  if (weights.empty()) return static_cast<double>(count);
  if (weights.size() != count) throw std::invalid_argument("the weights are not one per observation");
  double sum = 0;
  for (double weight : weights) {
    if (!(std::isfinite(weight) && weight >= 0)) throw std::invalid_argument("a weight is negative or not finite");
    sum += weight;
  }
  if (!(sum > 0) || !std::isfinite(sum)) throw std::invalid_argument("the weights sum to 0 or overflow");
  return sum;
}

CentredSeries centred(std::span<const double> times, std::span<const double> values, std::span<const double> weights) {
  const std::size_t n = times.size();
  const double mean = weightedMean(values, weights);
  const double middle = timeExtent(times).middle();
  const std::size_t padded = (n + LANES - 1) / LANES * LANES;
  CentredSeries series{std::vector<double>(padded, 0.0), std::vector<double>(padded, 0.0)};
  for (std::size_t j = 0; j < n; ++j) {
    series.times[j] = times[j] - middle;
    series.values[j] = weights.empty() ? values[j] - mean : weights[j] * (values[j] - mean);
  }
  return series;
}

// The sums of one chunk of frequencies [first, first + count). Each
// observation carries its term x (cos, sin) of the current frequency; one
// step of the grid turns it by the angle 2 pi step t, a complex product.
// Compiled twice, for AVX2 and for plain x86-64, the choice made at load.
__attribute__((target_clones("avx2", "default"))) void chunkSums(const CentredSeries& series, double firstFrequency,
                                                                double step, std::size_t count, double* real,
                                                                double* imaginary) {
  const std::size_t n = series.times.size();
  std::vector<double> termCos(n), termSin(n), turnCos(n), turnSin(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double angle = 2 * M_PI * firstFrequency * series.times[j];
    const double turn = 2 * M_PI * step * series.times[j];
    termCos[j] = series.values[j] * std::cos(angle);
    termSin[j] = series.values[j] * std::sin(angle);
    turnCos[j] = std::cos(turn);
    turnSin[j] = std::sin(turn);
  }
  double laneReal[BLOCK][LANES], laneImaginary[BLOCK][LANES];
  for (std::size_t blockStart = 0; blockStart < count; blockStart += BLOCK) {
    const std::size_t blockSize = std::min(BLOCK, count - blockStart);
    for (std::size_t k = 0; k < blockSize; ++k) {
      std::fill(laneReal[k], laneReal[k] + LANES, 0.0);
      std::fill(laneImaginary[k], laneImaginary[k] + LANES, 0.0);
    }
    for (std::size_t j0 = 0; j0 < n; j0 += LANES) {
      double c[LANES], s[LANES], dc[LANES], ds[LANES];
      for (std::size_t l = 0; l < LANES; ++l) {
        c[l] = termCos[j0 + l];
        s[l] = termSin[j0 + l];
        dc[l] = turnCos[j0 + l];
        ds[l] = turnSin[j0 + l];
      }
      for (std::size_t k = 0; k < blockSize; ++k) {
        for (std::size_t l = 0; l < LANES; ++l) {
          laneReal[k][l] += c[l];
          laneImaginary[k][l] += s[l];
          const double turned = c[l] * dc[l] - s[l] * ds[l];
          s[l] = s[l] * dc[l] + c[l] * ds[l];
          c[l] = turned;
        }
      }
      for (std::size_t l = 0; l < LANES; ++l) {
        termCos[j0 + l] = c[l];
        termSin[j0 + l] = s[l];
      }
    }
    for (std::size_t k = 0; k < blockSize; ++k) {
      real[blockStart + k] = std::accumulate(laneReal[k], laneReal[k] + LANES, 0.0);
      imaginary[blockStart + k] = std::accumulate(laneImaginary[k], laneImaginary[k] + LANES, 0.0);
    }
  }
}

unsigned threadCount(unsigned asked, std::size_t pairs, std::size_t chunks) {
  unsigned threads = asked ? asked : std::max(1u, std::thread::hardware_concurrency());
  const double useful = static_cast<double>(pairs) / PAIRS_PER_THREAD;
  if (asked == 0) threads = static_cast<unsigned>(std::clamp(useful, 1.0, static_cast<double>(threads)));
  return static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(chunks, 1)));
}

}  // namespace

std::vector<double> amplitudeSpectrum(std::span<const double> times, std::span<const double> values,
                                      std::span<const double> weights, const FrequencyGrid& grid,
                                      unsigned threads) {
  std::vector<double> amplitudes(grid.count, 0.0);
  if (times.empty()) return amplitudes;
  const double totalWeight = weightSum(weights, times.size());
  if (grid.count == 0) return amplitudes;
  const CentredSeries series = centred(times, values, weights);
  std::vector<double> real(grid.count), imaginary(grid.count);
  const std::size_t chunks = (grid.count + CHUNK - 1) / CHUNK;
  // Threads take chunks in turn until none is left.
  std::atomic<std::size_t> nextChunk{0};
  const auto work = [&](std::stop_token stop) {
    for (std::size_t chunk = nextChunk++; chunk < chunks && !stop.stop_requested(); chunk = nextChunk++) {
      const std::size_t first = chunk * CHUNK;
      chunkSums(series, grid.at(first), grid.step, std::min(CHUNK, grid.count - first), &real[first],
                &imaginary[first]);
    }
  };
  runSharedWork(threadCount(threads, times.size() * grid.count, chunks), work);
  const double scale = 2.0 / totalWeight;
  for (std::size_t k = 0; k < grid.count; ++k) amplitudes[k] = scale * std::hypot(real[k], imaginary[k]);
  return amplitudes;
}

std::vector<double> amplitudeSpectrum(std::span<const double> times, std::span<const double> values,
                                      const FrequencyGrid& grid, unsigned threads) {
  return amplitudeSpectrum(times, values, {}, grid, threads);
}

std::vector<double> amplitudeSpectrumDirect(std::span<const double> times, std::span<const double> values,
                                            std::span<const double> weights, const FrequencyGrid& grid) {
  std::vector<double> amplitudes(grid.count, 0.0);
  if (times.empty()) return amplitudes;
  const double totalWeight = weightSum(weights, times.size());
  const double mean = weightedMean(values, weights);
  for (std::size_t k = 0; k < grid.count; ++k) {
    double real = 0, imaginary = 0;
    for (std::size_t j = 0; j < times.size(); ++j) {
      const double term = (weights.empty() ? 1.0 : weights[j]) * (values[j] - mean);
      const double angle = 2 * M_PI * grid.at(k) * times[j];
      real += term * std::cos(angle);
      imaginary -= term * std::sin(angle);
    }
    amplitudes[k] = 2.0 / totalWeight * std::hypot(real, imaginary);
  }
  return amplitudes;
}

std::vector<double> amplitudeSpectrumDirect(std::span<const double> times, std::span<const double> values,
                                            const FrequencyGrid& grid) {
  return amplitudeSpectrumDirect(times, values, {}, grid);
}

}  // namespace dft::science
