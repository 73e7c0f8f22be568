#include "dftkit/science/fit_sums.h"

#include <algorithm>

namespace dft::science {
namespace {

// A chunk is at least this many observations, so that a thread's share
// outweighs starting it; and there are at most this many chunks, so that
// their sums, kept apart until added in order, stay a few p x p matrices
// whatever the number of observations.
constexpr std::size_t FEWEST_PER_CHUNK = 1024;
constexpr std::size_t MOST_CHUNKS = 64;

// One observation's residual derivatives, sqrt(w) times: 1 for its own
// set's zero point, 0 for the other sets'; for a term, 2 pi A cos(angle)
// (t - epoch) for f, sin(angle) for A, 2 pi A cos(angle) for the phase.
void jacobianRow(std::span<const double> parameters, double elapsed, double root, std::size_t set,
                 std::size_t setCount, std::span<double> row) {
  std::fill(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(setCount), 0.0);
  row[set] = root;
  for (std::size_t i = 0; i < termsIn(parameters.size(), setCount); ++i) {
    const std::size_t at = termStart(i, setCount);
    const double angle = termAngle(parameters[at], parameters[at + 2], elapsed);
    const double slope = root * 2 * M_PI * parameters[at + 1] * std::cos(angle);
    row[at] = slope * elapsed;
    row[at + 1] = root * std::sin(angle);
    row[at + 2] = slope;
  }
}

// J^T J's lower triangle (p x p, row-major) plus the outer products of
// ROWS_AT_ONCE rows of p, summed in pairs. The inner loop runs along
// contiguous memory with no dependence between its steps; loading and
// storing J^T J bounds it, so four rows share each load and store.
void addOuterProducts(const double* rows, std::size_t p, double* jtj) {
  static_assert(ROWS_AT_ONCE == 4);
  const double* row0 = rows;
  const double* row1 = rows + p;
  const double* row2 = rows + 2 * p;
  const double* row3 = rows + 3 * p;
  for (std::size_t a = 0; a < p; ++a) {
    double* line = jtj + a * p;
    const double a0 = row0[a], a1 = row1[a], a2 = row2[a], a3 = row3[a];
    for (std::size_t b = 0; b <= a; ++b) line[b] += (a0 * row0[b] + a1 * row1[b]) + (a2 * row2[b] + a3 * row3[b]);
  }
}

}  // namespace

std::size_t fitChunks(std::size_t observations) {
  return std::clamp<std::size_t>((observations + FEWEST_PER_CHUNK - 1) / FEWEST_PER_CHUNK, 1, MOST_CHUNKS);
}

FitSums::FitSums(std::span<const double> times, std::span<const double> values, std::span<const double> rootWeights,
                 double epoch, std::size_t parameters, WorkerTeam* team, std::span<const std::size_t> sets,
                 std::size_t setCount)
    : times_(times),
      values_(values),
      rootWeights_(rootWeights),
      sets_(sets),
      setCount_(setCount),
      epoch_(epoch),
      parameters_(parameters),
      chunks_(fitChunks(times.size())),
      team_(team),
      chunkRoom_(chunks_ * roomPerChunk()) {}

std::size_t FitSums::chunkBegin(std::size_t chunk) const { return chunk * times_.size() / chunks_; }

void FitSums::forEachChunk(const std::function<void(std::size_t)>& each) const {
  if (team_ && chunks_ > 1) {
    team_->forEach(chunks_, each);
    return;
  }
  for (std::size_t chunk = 0; chunk < chunks_; ++chunk) each(chunk);
}

void FitSums::residuals(std::span<const double> parameters, std::span<double> out) const {
  forEachChunk([&](std::size_t chunk) {
    for (std::size_t j = chunkBegin(chunk); j < chunkEnd(chunk); ++j) {
      const double elapsed = times_[j] - epoch_;
      double model = parameters[setOf(j)];
      for (std::size_t i = 0; i < termsIn(parameters.size(), setCount_); ++i) {
        const std::size_t at = termStart(i, setCount_);
        model += parameters[at + 1] * std::sin(termAngle(parameters[at], parameters[at + 2], elapsed));
      }
      out[j] = rootWeight(j) * (model - values_[j]);
    }
  });
}

void FitSums::chunkNormalEquations(std::span<const double> parameters, std::span<const double> u, std::size_t chunk,
                                   bool withJtj) {
  const std::size_t p = parameters_;
  double* rows = chunkRows(chunk);
  double* jtu = chunkJtu(chunk);
  double* jtj = chunkJtj(chunk);
  std::fill(jtu, jtu + p + p * p, 0.0);
  for (std::size_t first = chunkBegin(chunk); first < chunkEnd(chunk); first += ROWS_AT_ONCE) {
    const std::size_t taken = std::min(ROWS_AT_ONCE, chunkEnd(chunk) - first);
    for (std::size_t k = 0; k < ROWS_AT_ONCE; ++k) {
      const std::span<double> row(rows + k * p, p);
      // A short last group is made up with rows of zeros, which add nothing.
      if (k >= taken) {
        std::fill(row.begin(), row.end(), 0.0);
        continue;
      }
      jacobianRow(parameters, times_[first + k] - epoch_, rootWeight(first + k), setOf(first + k), setCount_, row);
      if (u.empty()) continue;
      for (std::size_t a = 0; a < p; ++a) jtu[a] += row[a] * u[first + k];
    }
    if (withJtj) addOuterProducts(rows, p, jtj);
  }
}

void FitSums::normalEquations(std::span<const double> parameters, std::span<const double> u, std::span<double> jtu,
                              std::span<double> jtj) {
  const std::size_t p = parameters_;
  const bool withJtj = !jtj.empty();
  forEachChunk([&](std::size_t chunk) { chunkNormalEquations(parameters, u, chunk, withJtj); });
  // The chunks' sums added in chunk order, whichever thread made them.
  std::fill(jtu.begin(), jtu.end(), 0.0);
  std::fill(jtj.begin(), jtj.end(), 0.0);
  for (std::size_t chunk = 0; chunk < chunks_; ++chunk) {
    const double* chunkJtuSums = chunkJtu(chunk);
    const double* chunkJtjSums = chunkJtj(chunk);
    for (std::size_t a = 0; a < p; ++a) jtu[a] += chunkJtuSums[a];
    if (!withJtj) continue;
    for (std::size_t a = 0; a < p; ++a) {
      for (std::size_t b = 0; b <= a; ++b) jtj[a * p + b] += chunkJtjSums[a * p + b];
    }
  }
  if (!withJtj) return;
  for (std::size_t a = 0; a < p; ++a) {
    for (std::size_t b = 0; b < a; ++b) jtj[b * p + a] = jtj[a * p + b];
  }
}

void FitSums::jacobianTimes(std::span<const double> parameters, std::span<const double> u, std::span<double> out) {
  forEachChunk([&](std::size_t chunk) {
    const std::span<double> row(chunkRows(chunk), parameters_);
    for (std::size_t j = chunkBegin(chunk); j < chunkEnd(chunk); ++j) {
      jacobianRow(parameters, times_[j] - epoch_, rootWeight(j), setOf(j), setCount_, row);
      double product = 0;
      for (std::size_t a = 0; a < parameters_; ++a) product += row[a] * u[a];
      out[j] = product;
    }
  });
}

}  // namespace dft::science
