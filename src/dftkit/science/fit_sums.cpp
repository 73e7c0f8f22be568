#include "dftkit/science/fit_sums.h"

#include <algorithm>

#include "dftkit/science/cycle_trig.h"
#include "dftkit/science/vector_clones.h"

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

// The dot products below run in DOT_LANES partial sums, one vector of the
// widest the processor has (a type the compiler splits into narrower ones
// where it must), added up in one fixed order: the same bits whatever the
// vector width, as there is no fused multiply-add.
constexpr std::size_t DOT_LANES = 8;
constexpr std::size_t ROWS_TOGETHER = 4;
typedef double Lanes __attribute__((vector_size(DOT_LANES * sizeof(double))));
typedef double UnalignedLanes __attribute__((vector_size(DOT_LANES * sizeof(double)), aligned(8), may_alias));

// Lanes pass by reference only: no function takes or returns the wide type
// by value, whose calling convention differs between instruction sets.
inline const UnalignedLanes& lanesAt(const double* values) { return *reinterpret_cast<const UnalignedLanes*>(values); }

inline double total(const Lanes& lanes) {
  return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// The dot products of x with rows b0 .. b0 + 3 of `columns`, a row past
// `last` standing in as row `last` (its product is not used), into
// products[0 .. 3]: the one kernel of both sums below, inlined into each of
// their clones so that it runs on their lanes.
__attribute__((always_inline)) inline void dotsWithFourRows(const double* x, const double* columns, std::size_t stride,
                                                            std::size_t b0, std::size_t last, std::size_t length,
                                                            double* products) {
  const double* y0 = columns + b0 * stride;
  const double* y1 = columns + std::min(b0 + 1, last) * stride;
  const double* y2 = columns + std::min(b0 + 2, last) * stride;
  const double* y3 = columns + std::min(b0 + 3, last) * stride;
  Lanes p0{}, p1{}, p2{}, p3{};
  for (std::size_t k = 0; k < length; k += DOT_LANES) {
    const Lanes xk = lanesAt(x + k);
    p0 += xk * lanesAt(y0 + k);
    p1 += xk * lanesAt(y1 + k);
    p2 += xk * lanesAt(y2 + k);
    p3 += xk * lanesAt(y3 + k);
  }
  products[0] = total(p0);
  products[1] = total(p1);
  products[2] = total(p2);
  products[3] = total(p3);
}

// sums[b] += x . column b for b in [first, end), the columns `stride` apart
// and `length` long (a multiple of DOT_LANES): ROWS_TOGETHER at a time, the
// last group made up with column end - 1 again and its extra products
// dropped, so that the loop has one shape.
DFT_WIDE_VECTOR_CLONES void addDotProducts(
    const double* x, const double* columns, std::size_t stride, std::size_t first, std::size_t end,
    std::size_t length, double* sums) {
  for (std::size_t b0 = first; b0 < end; b0 += ROWS_TOGETHER) {
    double products[ROWS_TOGETHER];
    dotsWithFourRows(x, columns, stride, b0, end - 1, length, products);
    for (std::size_t r = 0; r < ROWS_TOGETHER && b0 + r < end; ++r) sums[b0 + r] += products[r];
  }
}

// J^T J's lower triangle (p x p, row-major) plus the block's: row a with columns 0 .. a.
DFT_WIDE_VECTOR_CLONES void addLowerTriangle(const double* columns, std::size_t stride, std::size_t p,
                                             std::size_t length, double* jtj) {
  for (std::size_t a = 0; a < p; ++a) {
    const double* x = columns + a * stride;
    double* line = jtj + a * p;
    for (std::size_t b0 = 0; b0 <= a; b0 += ROWS_TOGETHER) {
      double products[ROWS_TOGETHER];
      dotsWithFourRows(x, columns, stride, b0, a, length, products);
      for (std::size_t r = 0; r < ROWS_TOGETHER && b0 + r <= a; ++r) line[b0 + r] += products[r];
    }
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
      chunkColumns_(chunks_ * columnsPerChunk()),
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

std::size_t FitSums::blockColumns(std::span<const double> parameters, std::size_t chunk, std::size_t block) {
  const double* sines = blockTrig(parameters, chunk, block);
  const double* cosines = sines + terms_ * TRIG_BLOCK;
  const std::size_t first = chunkBegin(chunk) + block * TRIG_BLOCK;
  const std::size_t count = std::min(TRIG_BLOCK, chunkEnd(chunk) - first);
  // A short block is made up to whole lanes with observations of weight 0, which add nothing.
  const std::size_t length = (count + DOT_LANES - 1) / DOT_LANES * DOT_LANES;
  double* columns = chunkColumns(chunk);
  double* elapsed = columns + parameters_ * TRIG_BLOCK;
  double* roots = elapsed + TRIG_BLOCK;
  for (std::size_t k = 0; k < length; ++k) {
    elapsed[k] = k < count ? times_[first + k] - epoch_ : 0;
    roots[k] = k < count ? rootWeight(first + k) : 0;
  }
  for (std::size_t set = 0; set < setCount_; ++set) {
    double* column = columns + set * TRIG_BLOCK;
    for (std::size_t k = 0; k < length; ++k) column[k] = k < count && setOf(first + k) == set ? roots[k] : 0;
  }
  // For a term, 2 pi A cos(angle) (t - epoch) for f, sin(angle) for A,
  // 2 pi A cos(angle) for the phase; all times sqrt(w).
  for (std::size_t i = 0; i < terms_; ++i) {
    const std::size_t at = termStart(i, setCount_);
    const double amplitude = parameters[at + 1];
    const double* termSines = sines + i * TRIG_BLOCK;
    const double* termCosines = cosines + i * TRIG_BLOCK;
    double* frequencyColumn = columns + at * TRIG_BLOCK;
    double* amplitudeColumn = frequencyColumn + TRIG_BLOCK;
    double* phaseColumn = amplitudeColumn + TRIG_BLOCK;
    for (std::size_t k = 0; k < length; ++k) {
      const double slope = roots[k] * 2 * M_PI * amplitude * termCosines[k];
      frequencyColumn[k] = slope * elapsed[k];
      amplitudeColumn[k] = roots[k] * termSines[k];
      phaseColumn[k] = slope;
    }
  }
  return length;
}

void FitSums::chunkNormalEquations(std::span<const double> parameters, std::span<const double> u, std::size_t chunk,
                                   bool withJtj) {
  const std::size_t p = parameters_;
  double* jtu = chunkJtu(chunk);
  double* jtj = chunkJtj(chunk);
  std::fill(jtu, jtu + p + p * p, 0.0);
  double* padded = chunkColumns(chunk) + (p + 2) * TRIG_BLOCK;  // u, made up with zeros like the columns
  for (std::size_t block = 0; block < blocksOf(chunk); ++block) {
    const std::size_t length = blockColumns(parameters, chunk, block);
    const double* columns = chunkColumns(chunk);
    if (!u.empty()) {
      const std::size_t first = chunkBegin(chunk) + block * TRIG_BLOCK;
      const std::size_t count = std::min(TRIG_BLOCK, chunkEnd(chunk) - first);
      for (std::size_t k = 0; k < length; ++k) padded[k] = k < count ? u[first + k] : 0;
      addDotProducts(padded, columns, TRIG_BLOCK, 0, p, length, jtu);
    }
    if (!withJtj) continue;
    addLowerTriangle(columns, TRIG_BLOCK, p, length, jtj);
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
    for (std::size_t block = 0; block < blocksOf(chunk); ++block) {
      blockColumns(parameters, chunk, block);
      const double* columns = chunkColumns(chunk);
      const std::size_t first = chunkBegin(chunk) + block * TRIG_BLOCK;
      const std::size_t count = std::min(TRIG_BLOCK, chunkEnd(chunk) - first);
      double* product = out.data() + first;
      std::fill(product, product + count, 0.0);
      for (std::size_t a = 0; a < parameters_; ++a) {
        const double* column = columns + a * TRIG_BLOCK;
        for (std::size_t k = 0; k < count; ++k) product[k] += column[k] * u[a];
      }
    }
  });
}

}  // namespace dft::science
