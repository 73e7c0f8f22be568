#include "dftkit/science/fit_sums.h"

#include <algorithm>

#include "dftkit/science/cycle_trig.h"

namespace dft::science {
namespace {

// A chunk is at least this many observations, so that a thread's share
// outweighs starting it; and there are at most this many chunks, so that
// their sums, kept apart until added in order, stay a few p x p matrices
// whatever the number of observations.
constexpr std::size_t FEWEST_PER_CHUNK = 1024;
constexpr std::size_t MOST_CHUNKS = 64;

// The sines and cosines of every term at every observation are kept while
// they take at most this much memory, so that the residuals' pass and the
// normal equations' pass at the same frequencies and phases (the solver asks
// for both at each accepted step) evaluate them once.
constexpr std::size_t TRIG_CACHE_BYTES = std::size_t{256} << 20;

// One observation's residual derivatives, sqrt(w) times: 1 for its own
// set's zero point, 0 for the other sets'; for a term, 2 pi A cos(angle)
// (t - epoch) for f, sin(angle) for A, 2 pi A cos(angle) for the phase.
// Term i's sine and cosine at sines[i * stride], cosines[i * stride].
void jacobianRow(std::span<const double> parameters, double elapsed, double root, std::size_t set,
                 std::size_t setCount, const double* sines, const double* cosines, std::size_t stride,
                 std::span<double> row) {
  std::fill(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(setCount), 0.0);
  row[set] = root;
  for (std::size_t i = 0; i < termsIn(parameters.size(), setCount); ++i) {
    const std::size_t at = termStart(i, setCount);
    const double slope = root * 2 * M_PI * parameters[at + 1] * cosines[i * stride];
    row[at] = slope * elapsed;
    row[at + 1] = root * sines[i * stride];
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
      terms_(termsIn(parameters, setCount)),
      chunks_(fitChunks(times.size())),
      team_(team),
      chunkRoom_(chunks_ * roomPerChunk()),
      chunkCycles_(chunks_ * terms_ * TRIG_BLOCK) {
  for (std::size_t chunk = 0; chunk <= chunks_; ++chunk) {
    firstBlock_.push_back(chunk == 0 ? 0 : firstBlock_.back() + (chunkEnd(chunk - 1) - chunkBegin(chunk - 1) + TRIG_BLOCK - 1) / TRIG_BLOCK);
  }
  caching_ = 2 * terms_ * TRIG_BLOCK * firstBlock_.back() * sizeof(double) <= TRIG_CACHE_BYTES;
  trig_.resize((caching_ ? firstBlock_.back() : chunks_) * slotSize());
}

std::size_t FitSums::chunkBegin(std::size_t chunk) const { return chunk * times_.size() / chunks_; }

void FitSums::forEachChunk(const std::function<void(std::size_t)>& each) const {
  if (team_ && chunks_ > 1) {
    team_->forEach(chunks_, each);
    return;
  }
  for (std::size_t chunk = 0; chunk < chunks_; ++chunk) each(chunk);
}

void FitSums::prepareTrig(std::span<const double> parameters) {
  std::vector<double> angles;
  for (std::size_t i = 0; i < terms_; ++i) {
    angles.push_back(parameters[termStart(i, setCount_)]);
    angles.push_back(parameters[termStart(i, setCount_) + 2]);
  }
  trigKept_ = caching_ && angles == trigAngles_;
  trigAngles_ = std::move(angles);
}

const double* FitSums::blockTrig(std::span<const double> parameters, std::size_t chunk, std::size_t block) {
  double* slot = trig_.data() + (caching_ ? firstBlock_[chunk] + block : chunk) * slotSize();
  if (trigKept_) return slot;
  const std::size_t first = chunkBegin(chunk) + block * TRIG_BLOCK;
  const std::size_t count = std::min(TRIG_BLOCK, chunkEnd(chunk) - first);
  double* cycles = chunkCycles_.data() + chunk * terms_ * TRIG_BLOCK;
  // Term-major, each term's observations contiguous; a short block's tail left unused.
  for (std::size_t i = 0; i < terms_; ++i) {
    const double frequency = parameters[termStart(i, setCount_)];
    const double phase = parameters[termStart(i, setCount_) + 2];
    double* termCycles = cycles + i * TRIG_BLOCK;
    for (std::size_t k = 0; k < count; ++k) termCycles[k] = frequency * (times_[first + k] - epoch_) + phase;
    for (std::size_t k = count; k < TRIG_BLOCK; ++k) termCycles[k] = 0;
  }
  const std::size_t lanes = terms_ * TRIG_BLOCK;
  sinCosOfCycles({cycles, lanes}, {slot, lanes}, {slot + lanes, lanes});
  return slot;
}

void FitSums::residuals(std::span<const double> parameters, std::span<double> out) {
  prepareTrig(parameters);
  forEachChunk([&](std::size_t chunk) {
    for (std::size_t block = 0; block < blocksOf(chunk); ++block) {
      const double* sines = blockTrig(parameters, chunk, block);
      const std::size_t first = chunkBegin(chunk) + block * TRIG_BLOCK;
      const std::size_t count = std::min(TRIG_BLOCK, chunkEnd(chunk) - first);
      double* model = out.data() + first;
      for (std::size_t k = 0; k < count; ++k) model[k] = parameters[setOf(first + k)];
      for (std::size_t i = 0; i < terms_; ++i) {
        const double amplitude = parameters[termStart(i, setCount_) + 1];
        const double* termSines = sines + i * TRIG_BLOCK;
        for (std::size_t k = 0; k < count; ++k) model[k] += amplitude * termSines[k];
      }
      for (std::size_t k = 0; k < count; ++k) model[k] = rootWeight(first + k) * (model[k] - values_[first + k]);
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
  for (std::size_t block = 0; block < blocksOf(chunk); ++block) {
    const double* sines = blockTrig(parameters, chunk, block);
    const double* cosines = sines + terms_ * TRIG_BLOCK;
    const std::size_t blockFirst = chunkBegin(chunk) + block * TRIG_BLOCK;
    const std::size_t blockEnd = std::min(blockFirst + TRIG_BLOCK, chunkEnd(chunk));
    // TRIG_BLOCK is a multiple of ROWS_AT_ONCE: only a chunk's last group is short.
    for (std::size_t first = blockFirst; first < blockEnd; first += ROWS_AT_ONCE) {
      const std::size_t taken = std::min(ROWS_AT_ONCE, blockEnd - first);
      for (std::size_t k = 0; k < ROWS_AT_ONCE; ++k) {
        const std::span<double> row(rows + k * p, p);
        // A short last group is made up with rows of zeros, which add nothing.
        if (k >= taken) {
          std::fill(row.begin(), row.end(), 0.0);
          continue;
        }
        const std::size_t j = first + k;
        jacobianRow(parameters, times_[j] - epoch_, rootWeight(j), setOf(j), setCount_, sines + (j - blockFirst),
                    cosines + (j - blockFirst), TRIG_BLOCK, row);
        if (u.empty()) continue;
        for (std::size_t a = 0; a < p; ++a) jtu[a] += row[a] * u[j];
      }
      if (withJtj) addOuterProducts(rows, p, jtj);
    }
  }
}

void FitSums::normalEquations(std::span<const double> parameters, std::span<const double> u, std::span<double> jtu,
                              std::span<double> jtj) {
  prepareTrig(parameters);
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
  prepareTrig(parameters);
  forEachChunk([&](std::size_t chunk) {
    const std::span<double> row(chunkRows(chunk), parameters_);
    for (std::size_t block = 0; block < blocksOf(chunk); ++block) {
      const double* sines = blockTrig(parameters, chunk, block);
      const double* cosines = sines + terms_ * TRIG_BLOCK;
      const std::size_t first = chunkBegin(chunk) + block * TRIG_BLOCK;
      const std::size_t end = std::min(first + TRIG_BLOCK, chunkEnd(chunk));
      for (std::size_t j = first; j < end; ++j) {
        jacobianRow(parameters, times_[j] - epoch_, rootWeight(j), setOf(j), setCount_, sines + (j - first),
                    cosines + (j - first), TRIG_BLOCK, row);
        double product = 0;
        for (std::size_t a = 0; a < parameters_; ++a) product += row[a] * u[a];
        out[j] = product;
      }
    }
  });
}

}  // namespace dft::science
