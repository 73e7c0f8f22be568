#include "dftkit/science/nonuniform_sums.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "dftkit/science/vector_clones.h"
#include "dftkit/science/worker_threads.h"

namespace dft::science {
namespace {

// The fine grid is cut into bins of this many points. Each bin's observations
// are spread into the bin's own stretch of grid (in the first-level cache), so
// threads never write the same point, and the stretches are added up in one
// fixed order: the bits do not depend on the number of threads.
constexpr std::size_t BIN = 128;
// The kernel's transform is computed this many frequencies at a time.
constexpr std::size_t DECONVOLUTION_CHUNK = 512;
// Observations, or frequencies, a thread is worth starting for.
constexpr std::size_t OBSERVATIONS_PER_THREAD = 32768;
constexpr std::size_t FREQUENCIES_PER_THREAD = 32768;
// The observations are placed in blocks of at least this many, at most this
// many blocks (their table of counts per bin stays small).
constexpr std::size_t FEWEST_PER_BLOCK = 16384;
constexpr std::size_t MOST_BLOCKS = 64;
constexpr std::size_t MOST_FREQUENCIES = 1'000'000'000;

// Where one observation lands on the fine grid of n points over one period
// of the grid's frequency step: position g = n (u - round(u)), u = step t
// (whole turns change no sum at a whole multiple of the step).
struct Landing {
  std::int64_t firstPoint;  // ceil(g - w / 2), the first point within reach
  double kernelStart;       // firstPoint - g
};

Landing landing(double time, double step, std::size_t fine, int width) {
  double turns = step * time;
  turns -= std::round(turns);
  const double position = static_cast<double>(fine) * turns;
  const double first = std::ceil(position - width / 2.0);
  return Landing{static_cast<std::int64_t>(first), first - position};
}

// A point index around the period: the points reached lie within one period
// of [0, n), so one addition or subtraction does.
std::size_t wrapped(std::int64_t point, std::size_t fine) {
  const auto n = static_cast<std::int64_t>(fine);
  return static_cast<std::size_t>(point < 0 ? point + n : point >= n ? point - n : point);
}

// exp(-2 pi i f t) with the phase f t reduced to a fraction of a turn first.
std::complex<double> phaseFactor(double frequency, double time) {
  double turns = frequency * time;
  turns -= std::round(turns);
  return {std::cos(2 * M_PI * turns), -std::sin(2 * M_PI * turns)};
}

// One bin's observations: places [first, last) of the sorted ones, its
// stretch of grid starting at fine-grid point `origin`.
struct BinPlaces {
  std::size_t first, last, origin;
};

// What spreading needs of each place.
struct Placed {
  const std::uint32_t* observationAt;
  const std::uint32_t* firstPoint;
  const double* kernelStart;
  const std::complex<double>* shift;
};

// Each observation's term c exp(-2 pi i f_middle t), times the kernel's
// weights, added onto the width points it reaches; LANES weights are
// computed side by side, the width rounded up to whole vector registers.
// Compiled twice, for AVX2 and for plain x86-64, the choice made at load.
template <std::size_t LANES>
DFT_VECTOR_CLONES void spreadBin(const SpreadingKernel& kernel, const BinPlaces& places, const Placed& placed,
                                 std::span<const double> coefficients, std::complex<double>* grid) {
  const int width = kernel.width();
  double weights[LANES];
  for (std::size_t place = places.first; place < places.last; ++place) {
    kernel.weights<LANES>(placed.kernelStart[place], weights);
    const std::complex<double> term = coefficients[placed.observationAt[place]] * placed.shift[place];
    std::complex<double>* reached = grid + (placed.firstPoint[place] - places.origin);
    for (int i = 0; i < width; ++i) reached[i] += term * weights[i];
  }
}

using SpreadBin = void (*)(const SpreadingKernel&, const BinPlaces&, const Placed&, std::span<const double>,
                           std::complex<double>*);

SpreadBin spreaderFor(int width) {
  if (width <= 4) return spreadBin<4>;
  if (width <= 8) return spreadBin<8>;
  if (width <= 12) return spreadBin<12>;
  return spreadBin<16>;
}

// A thread is worth starting for about a millisecond of work: spreading 32,768
// observations, or the kernel's transform and the division by it at as many
// frequencies (more threads on a loaded machine only wait for each other).
unsigned usefulThreads(unsigned asked, std::size_t observations, std::size_t frequencies) {
  const unsigned available = asked ? asked : std::max(1u, std::thread::hardware_concurrency());
  const std::size_t useful =
      std::max({std::size_t{1}, observations / OBSERVATIONS_PER_THREAD, frequencies / FREQUENCIES_PER_THREAD});
  return static_cast<unsigned>(std::min<std::size_t>(available, useful));
}

// Runs item(i) for i in [0, count) on the threads, each item on one of them.
template <typename Item>
void forEachItem(unsigned threads, std::size_t count, const Item& item) {
  std::atomic<std::size_t> next{0};
  runSharedWork(static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1))),
                [&](std::stop_token stop) {
    for (std::size_t i = next++; i < count && !stop.stop_requested(); i = next++) item(i);
  });
}

}  // namespace

NonUniformSums::NonUniformSums(std::span<const double> times, const FrequencyGrid& grid, double accuracy,
                               unsigned threads)
    : grid_(grid), kernel_(SpreadingKernel::forAccuracy(accuracy)), observations_(times.size()) {
  if (times.size() > std::numeric_limits<std::uint32_t>::max() || grid.count > MOST_FREQUENCIES) {
    throw std::length_error("too many times or frequencies for one non-uniform transform");
  }
  for (double time : times) {
    if (!std::isfinite(time)) throw std::invalid_argument("a time is not finite");
  }
  // Twice as many grid points as frequencies, and room for the kernel.
  fine_ = FourierTransform::fastLength(std::max<std::size_t>(2 * grid.count, 2 * static_cast<std::size_t>(kernel_.width())));
  centre_ = grid.count / 2;
  const std::size_t bins = (fine_ + BIN - 1) / BIN;
  threads_ = usefulThreads(threads, times.size(), grid.count);
  placeObservations(times);
  planDeconvolution();
  binGrids_.resize(bins * (BIN + static_cast<std::size_t>(kernel_.width()) - 1));
  transform_ = std::make_unique<FourierTransform>(fine_);
}

// The observations sorted by bin, with what spreading needs of each: a
// stable counting sort (the order within a bin is the series' own) done in
// blocks of observations, each block's places in each bin fixed by the
// blocks before it, so the order is the same on any number of threads.
void NonUniformSums::placeObservations(std::span<const double> times) {
  const std::size_t bins = (fine_ + BIN - 1) / BIN;
  const std::size_t perBlock = std::max(FEWEST_PER_BLOCK, (times.size() + MOST_BLOCKS - 1) / MOST_BLOCKS);
  const std::size_t blocks = (times.size() + perBlock - 1) / perBlock;
  const auto binOf = [&](double time) {
    return wrapped(landing(time, grid_.step, fine_, kernel_.width()).firstPoint, fine_) / BIN;
  };
  // 1. How many of each block's observations fall in each bin.
  std::vector<std::uint32_t> counts(blocks * bins, 0);
  forEachItem(threads_, blocks, [&](std::size_t block) {
    const std::size_t last = std::min(times.size(), (block + 1) * perBlock);
    for (std::size_t j = block * perBlock; j < last; ++j) ++counts[block * bins + binOf(times[j])];
  });
  // 2. Where each block's run in each bin starts: bin by bin, block by block.
  std::vector<std::size_t> runStart(blocks * bins);
  binStart_.assign(bins + 1, 0);
  std::size_t place = 0;
  for (std::size_t bin = 0; bin < bins; ++bin) {
    binStart_[bin] = place;
    for (std::size_t block = 0; block < blocks; ++block) {
      runStart[block * bins + bin] = place;
      place += counts[block * bins + bin];
    }
  }
  binStart_[bins] = place;
  // 3. Each observation to its place, with its landing and its turn back by
  // the middle frequency (the sums at offsets from it).
  observationAt_.resize(times.size());
  firstPoint_.resize(times.size());
  kernelStart_.resize(times.size());
  shift_.resize(times.size());
  const double middleFrequency = grid_.at(centre_);
  forEachItem(threads_, blocks, [&](std::size_t block) {
    const std::size_t last = std::min(times.size(), (block + 1) * perBlock);
    std::size_t* next = &runStart[block * bins];
    for (std::size_t j = block * perBlock; j < last; ++j) {
      const Landing landed = landing(times[j], grid_.step, fine_, kernel_.width());
      const std::size_t first = wrapped(landed.firstPoint, fine_);
      const std::size_t at = next[first / BIN]++;
      observationAt_[at] = static_cast<std::uint32_t>(j);
      firstPoint_[at] = static_cast<std::uint32_t>(first);
      kernelStart_[at] = landed.kernelStart;
      shift_[at] = phaseFactor(middleFrequency, times[j]);
    }
  });
}

// 1 / psi^(2 pi k / n) for every offset k from the middle frequency.
void NonUniformSums::planDeconvolution() {
  const std::size_t offsets = std::max(centre_, grid_.count - 1 - centre_) + 1;
  deconvolution_.resize(offsets);
  const double angleStep = 2 * M_PI / static_cast<double>(fine_);
  const std::size_t chunks = (offsets + DECONVOLUTION_CHUNK - 1) / DECONVOLUTION_CHUNK;
  forEachItem(threads_, chunks, [&](std::size_t chunk) {
    const std::size_t first = chunk * DECONVOLUTION_CHUNK;
    const std::span<double> out(&deconvolution_[first], std::min(DECONVOLUTION_CHUNK, offsets - first));
    kernel_.fourierTransform(angleStep, first, out);
    for (double& value : out) value = 1 / value;
  });
}

void NonUniformSums::spread(std::span<const double> coefficients) {
  const std::size_t bins = binStart_.size() - 1;
  const std::size_t width = static_cast<std::size_t>(kernel_.width());
  const std::size_t stretch = BIN + width - 1;
  const Placed placed{observationAt_.data(), firstPoint_.data(), kernelStart_.data(), shift_.data()};
  const SpreadBin spreadOne = spreaderFor(kernel_.width());
  // 1. Each bin's observations onto its own stretch, on any thread.
  forEachItem(threads_, bins, [&](std::size_t bin) {
    std::complex<double>* grid = &binGrids_[bin * stretch];
    std::fill(grid, grid + stretch, std::complex<double>(0, 0));
    spreadOne(kernel_, BinPlaces{binStart_[bin], binStart_[bin + 1], bin * BIN}, placed, coefficients, grid);
  });
  // 2. Each bin's own points into the transform's buffer; then the overhangs
  // onto the points after them, around the period, in bin order.
  const std::span<std::complex<double>> values = transform_->values();
  forEachItem(threads_, bins, [&](std::size_t bin) {
    const std::size_t own = std::min(BIN, fine_ - bin * BIN);
    std::copy_n(&binGrids_[bin * stretch], own, &values[bin * BIN]);
  });
  for (std::size_t bin = 0; bin < bins; ++bin) {
    const std::size_t own = std::min(BIN, fine_ - bin * BIN);
    for (std::size_t i = own; i < own + width - 1; ++i) values[(bin * BIN + i) % fine_] += binGrids_[bin * stretch + i];
  }
}

std::vector<std::complex<double>> NonUniformSums::of(std::span<const double> coefficients) {
  if (coefficients.size() != observations_) throw std::invalid_argument("the coefficients are not one per time");
  std::vector<std::complex<double>> sums(grid_.count);
  if (grid_.count == 0) return sums;
  spread(coefficients);
  transform_->forward();
  // 3. Each frequency from its transformed point, the kernel divided out.
  const std::span<const std::complex<double>> values = transform_->values();
  const std::size_t chunks = (grid_.count + DECONVOLUTION_CHUNK - 1) / DECONVOLUTION_CHUNK;
  forEachItem(threads_, chunks, [&](std::size_t chunk) {
    const std::size_t last = std::min(grid_.count, (chunk + 1) * DECONVOLUTION_CHUNK);
    for (std::size_t m = chunk * DECONVOLUTION_CHUNK; m < last; ++m) {
      const std::size_t offset = m >= centre_ ? m - centre_ : centre_ - m;
      const std::size_t point = m >= centre_ ? offset : fine_ - offset;
      sums[m] = values[point] * deconvolution_[offset];
    }
  });
  return sums;
}

}  // namespace dft::science
