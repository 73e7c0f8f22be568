// The sums the sinusoid fit takes from the observations, in one pass each:
// the weighted residuals, and J^T J with J^T u (the normal equations) in
// place of the N x p Jacobian. The observations are cut into chunks whose
// bounds depend on their number alone; each chunk's sums are kept apart and
// added in chunk order, so the results are the same to the bit on any number
// of threads.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "dftkit/science/worker_threads.h"

namespace dft::science {

/// The parameter vector of a fit: the zero point (one per set, set 0 first),
/// then frequency, amplitude and phase of each term in turn. Term 1 starts at
/// 4; 7 parameters hold 2 terms; with 3 sets, term 1 starts at 6.
inline constexpr std::size_t FIRST_TERM = 1;
inline constexpr std::size_t PER_TERM = 3;
constexpr std::size_t termStart(std::size_t term, std::size_t sets = FIRST_TERM) { return sets + PER_TERM * term; }
constexpr std::size_t termsIn(std::size_t parameters, std::size_t sets = FIRST_TERM) {
  return (parameters - sets) / PER_TERM;
}

/// The angle of a term at `elapsed` days after the epoch, in radians:
/// 2 pi (f elapsed + phase). f = 0.25, phase 0 at 1 d give pi / 2.
inline double termAngle(double frequency, double phase, double elapsed) {
  return 2 * M_PI * (frequency * elapsed + phase);
}

/// The observations whose sines and cosines, and then Jacobian columns, are
/// evaluated together, term by term, and added into J^T J together.
inline constexpr std::size_t TRIG_BLOCK = 256;

/// How many chunks `observations` are cut into: 1 up to 1024, then one per
/// 1024 or part, at most 64. 10,000 observations make 10 chunks.
std::size_t fitChunks(std::size_t observations);

/// What the fit needs of the observations for the model of a parameter vector
/// x = (c, f1, A1, phi1, ...): c + sum A sin(2 pi (f (t - epoch) + phi)); with
/// S sets, x = (c_0, ..., c_{S-1}, f1, ...) and c_s for an observation of set s.
class FitSums {
 public:
  /// Keeps views of `times`, `values`, `rootWeights` (sqrt(w) per
  /// observation; empty: every weight 1) and `sets` (each observation's set,
  /// below `setCount`; empty: all in set 0), which must outlive it. Shares its
  /// chunks over `team` (none: the calling thread does them all). Each
  /// call throws std::bad_alloc when memory is short, and nothing else.
  FitSums(std::span<const double> times, std::span<const double> values, std::span<const double> rootWeights,
          double epoch, std::size_t parameters, WorkerTeam* team, std::span<const std::size_t> sets = {},
          std::size_t setCount = 1);

  /// out_j = sqrt(w_j) (model(t_j) - x_j): their squares sum to the weighted chi^2.
  /// One observation x = 3 at any time and x = (3) give {0}.
  /// Every call evaluates each term's sine and cosine once per observation,
  /// or none when the last call was at the same frequencies and phases and
  /// they fit in memory (the results are the same either way).
  void residuals(std::span<const double> parameters, std::span<double> out);

  /// jtu = J^T u for `u` one value per observation, J the residuals'
  /// derivatives: sqrt(w) times 1 for c; for a term, 2 pi A cos (t - epoch),
  /// sin, and 2 pi A cos. With `jtj` (p x p, row-major) also J^T J there.
  /// One observation at the epoch and x = (0, 1, 1, 0), u = (1): jtu = (1, 0, 0, 2 pi).
  void normalEquations(std::span<const double> parameters, std::span<const double> u, std::span<double> jtu,
                       std::span<double> jtj);

  /// out = J u for `u` one value per parameter.
  void jacobianTimes(std::span<const double> parameters, std::span<const double> u, std::span<double> out);

 private:
  // The observations [first, last) of chunk `chunk`.
  std::size_t chunkBegin(std::size_t chunk) const;
  std::size_t chunkEnd(std::size_t chunk) const { return chunkBegin(chunk + 1); }
  double rootWeight(std::size_t j) const { return rootWeights_.empty() ? 1.0 : rootWeights_[j]; }
  std::size_t setOf(std::size_t j) const { return sets_.empty() ? 0 : sets_[j]; }
  // Chunk `chunk`'s own sums: its J^T u, its J^T J.
  double* chunkJtu(std::size_t chunk) { return chunkRoom_.data() + chunk * roomPerChunk(); }
  double* chunkJtj(std::size_t chunk) { return chunkJtu(chunk) + parameters_; }
  std::size_t roomPerChunk() const { return parameters_ + parameters_ * parameters_; }
  // Chunk `chunk`'s block of Jacobian columns: parameter a's TRIG_BLOCK
  // values at [a * TRIG_BLOCK], then the block's elapsed times, square-root
  // weights and a vector u of one per observation.
  double* chunkColumns(std::size_t chunk) { return chunkColumns_.data() + chunk * columnsPerChunk(); }
  std::size_t columnsPerChunk() const { return (parameters_ + 3) * TRIG_BLOCK; }
  // Fills chunk's block of columns for block `block`; returns its length,
  // the observations made up with zeros to whole vector lanes.
  std::size_t blockColumns(std::span<const double> parameters, std::size_t chunk, std::size_t block);
  // One chunk's J^T u (when `u` is given) and lower triangle of J^T J (when asked).
  void chunkNormalEquations(std::span<const double> parameters, std::span<const double> u, std::size_t chunk,
                            bool withJtj);
  // Runs `each(chunk)` for every chunk over the threads.
  void forEachChunk(const std::function<void(std::size_t)>& each) const;
  // Before a pass: whether the kept sines and cosines are those of these parameters.
  void prepareTrig(std::span<const double> parameters);
  // Block `block` of chunk `chunk`: term i's sines at [i * TRIG_BLOCK], then
  // every term's cosines; evaluated unless kept.
  const double* blockTrig(std::span<const double> parameters, std::size_t chunk, std::size_t block);
  std::size_t blocksOf(std::size_t chunk) const { return firstBlock_[chunk + 1] - firstBlock_[chunk]; }
  std::size_t slotSize() const { return 2 * terms_ * TRIG_BLOCK; }

  std::span<const double> times_;
  std::span<const double> values_;
  std::span<const double> rootWeights_;
  std::span<const std::size_t> sets_;
  std::size_t setCount_;
  double epoch_;
  std::size_t parameters_;
  std::size_t terms_;
  std::size_t chunks_;
  WorkerTeam* team_;
  std::vector<double> chunkRoom_;    ///< roomPerChunk() per chunk, reused by every call
  std::vector<double> chunkColumns_;  ///< columnsPerChunk() per chunk, reused by every call
  std::vector<double> chunkCycles_;  ///< each chunk's angles in cycles of one block
  std::vector<std::size_t> firstBlock_;  ///< chunk c's blocks: [firstBlock_[c], firstBlock_[c + 1])
  bool caching_ = false;  ///< every block's sines and cosines kept (else one slot per chunk)
  bool trigKept_ = false;  ///< the kept ones are those of this call's parameters
  std::vector<double> trigAngles_;  ///< the frequencies and phases they were evaluated at
  std::vector<double> trig_;        ///< slotSize() per block (caching) or per chunk
};

}  // namespace dft::science
