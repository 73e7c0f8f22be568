#include "dftkit/science/fourier_sums.h"

#include <stdexcept>

#include "dftkit/science/direct_sums.h"
#include "dftkit/science/nonuniform_sums.h"
#include "dftkit/science/spreading_kernel.h"

namespace dft::science {
namespace {

// The crossover, measured on one core and on all (make bench prints the
// table): below it the direct sum's fraction of a nanosecond a pair on all
// cores beats the transform's cost per frequency (FFTW's plan and its
// transform of twice M points, on one thread) and per observation.
constexpr double CROSSOVER_PAIRS = 1e6;
constexpr std::size_t FEWEST_TIMES = 500;
constexpr std::size_t FEWEST_FREQUENCIES = 64;

}  // namespace

bool nonUniformPays(std::size_t times, std::size_t frequencies) {
  return times >= FEWEST_TIMES && frequencies >= FEWEST_FREQUENCIES &&
         static_cast<double>(times) * static_cast<double>(frequencies) >= CROSSOVER_PAIRS;
}

FourierSums::FourierSums(std::span<const double> times, const FrequencyGrid& grid, const SpectrumSettings& settings)
    : grid_(grid), threads_(settings.threads) {
  SpreadingKernel::forAccuracy(settings.accuracy);  // refuses an accuracy out of range whichever method runs
  const bool nonUniform = settings.method == SumMethod::NonUniform ||
                          (settings.method == SumMethod::Automatic && nonUniformPays(times.size(), grid.count));
  if (nonUniform) {
    nonUniform_ = std::make_unique<NonUniformSums>(times, grid, settings.accuracy, settings.threads);
  } else {
    times_.assign(times.begin(), times.end());
  }
}

FourierSums::~FourierSums() = default;

std::vector<std::complex<double>> FourierSums::of(std::span<const double> coefficients) {
  if (nonUniform_) return nonUniform_->of(coefficients);
  if (coefficients.size() != times_.size()) throw std::invalid_argument("the coefficients are not one per time");
  return directSums(times_, coefficients, grid_, threads_);
}

}  // namespace dft::science
