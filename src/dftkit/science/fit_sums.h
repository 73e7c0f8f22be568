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

/// The observations a chunk adds into J^T J together.
inline constexpr std::size_t ROWS_AT_ONCE = 4;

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
  void residuals(std::span<const double> parameters, std::span<double> out) const;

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
  // Chunk `chunk`'s own room: ROWS_AT_ONCE Jacobian rows, its J^T u, its J^T J.
  double* chunkRows(std::size_t chunk) { return chunkRoom_.data() + chunk * roomPerChunk(); }
  double* chunkJtu(std::size_t chunk) { return chunkRows(chunk) + ROWS_AT_ONCE * parameters_; }
  double* chunkJtj(std::size_t chunk) { return chunkJtu(chunk) + parameters_; }
  std::size_t roomPerChunk() const { return (ROWS_AT_ONCE + 1) * parameters_ + parameters_ * parameters_; }
  // One chunk's J^T u (when `u` is given) and lower triangle of J^T J (when asked).
  void chunkNormalEquations(std::span<const double> parameters, std::span<const double> u, std::size_t chunk,
                            bool withJtj);
  // Runs `each(chunk)` for every chunk over the threads.
  void forEachChunk(const std::function<void(std::size_t)>& each) const;

  std::span<const double> times_;
  std::span<const double> values_;
  std::span<const double> rootWeights_;
  std::span<const std::size_t> sets_;
  std::size_t setCount_;
  double epoch_;
  std::size_t parameters_;
  std::size_t chunks_;
  WorkerTeam* team_;
  std::vector<double> chunkRoom_;  ///< roomPerChunk() per chunk, reused by every call
};

}  // namespace dft::science
