#include "dftkit/science/direct_sums.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

#include "dftkit/science/vector_clones.h"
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

// Times and coefficients padded with zeros to whole groups of lanes.
struct PaddedSeries {
  std::vector<double> times;
  std::vector<double> coefficients;
};

PaddedSeries padded(std::span<const double> times, std::span<const double> coefficients) {
  const std::size_t length = (times.size() + LANES - 1) / LANES * LANES;
  PaddedSeries series{std::vector<double>(length, 0.0), std::vector<double>(length, 0.0)};
  std::copy(times.begin(), times.end(), series.times.begin());
  std::copy(coefficients.begin(), coefficients.end(), series.coefficients.begin());
  return series;
}

// The sums of one chunk of frequencies [first, first + count), as the
// conjugates sum c (cos, sin). Each observation carries its term c (cos, sin)
// of the current frequency; one step of the grid turns it by the angle
// 2 pi step t, a complex product. Compiled twice, for AVX2 and for plain
// x86-64, the choice made at load.
DFT_VECTOR_CLONES void chunkSums(const PaddedSeries& series, double firstFrequency, double step,
                                 std::size_t count, double* real, double* imaginary) {
  const std::size_t n = series.times.size();
  std::vector<double> termCos(n), termSin(n), turnCos(n), turnSin(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double angle = 2 * M_PI * firstFrequency * series.times[j];
    const double turn = 2 * M_PI * step * series.times[j];
    termCos[j] = series.coefficients[j] * std::cos(angle);
    termSin[j] = series.coefficients[j] * std::sin(angle);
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

std::vector<std::complex<double>> directSums(std::span<const double> times, std::span<const double> coefficients,
                                             const FrequencyGrid& grid, unsigned threads) {
  std::vector<std::complex<double>> sums(grid.count);
  if (times.empty() || grid.count == 0) return sums;
  const PaddedSeries series = padded(times, coefficients);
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
  for (std::size_t k = 0; k < grid.count; ++k) sums[k] = {real[k], -imaginary[k]};
  return sums;
}

std::vector<std::complex<double>> plainSums(std::span<const double> times, std::span<const double> coefficients,
                                            const FrequencyGrid& grid) {
  std::vector<std::complex<double>> sums(grid.count);
  for (std::size_t k = 0; k < grid.count; ++k) {
    long double real = 0, imaginary = 0;
    for (std::size_t j = 0; j < times.size(); ++j) {
      // The phase in turns to 64 bits, less its whole turns: the angle then
      // keeps every bit a double can hold even at large f t.
      long double turns = static_cast<long double>(grid.first) * times[j] +
                          static_cast<long double>(grid.step) * static_cast<long double>(k) * times[j];
      turns -= std::nearbyint(turns);
      const double angle = static_cast<double>(2 * 3.14159265358979323846264338327950288L * turns);
      real += coefficients[j] * static_cast<long double>(std::cos(angle));
      imaginary -= coefficients[j] * static_cast<long double>(std::sin(angle));
    }
    sums[k] = {static_cast<double>(real), static_cast<double>(imaginary)};
  }
  return sums;
}

}  // namespace dft::science
