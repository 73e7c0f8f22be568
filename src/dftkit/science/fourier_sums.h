// The Fourier sums every spectrum of the companion is made of, by whichever
// method is quicker for the work: the direct sum for little, the non-uniform
// FFT for much.
#pragma once

#include <complex>
#include <memory>
#include <span>
#include <vector>

#include "dftkit/science/frequency_grid.h"

namespace dft::science {

class NonUniformSums;

/// How the sums are computed.
enum class SumMethod {
  Automatic,   ///< by the size of the work alone, never by the number of threads
  Direct,      ///< summed directly, exact to rounding
  NonUniform,  ///< by the non-uniform FFT, within the accuracy
};

/// How a spectrum is computed.
struct SpectrumSettings {
  unsigned threads = 0;    ///< 0: every core
  double accuracy = 1e-10;  ///< the non-uniform FFT's error over the largest value, 1e-13 to 1
  SumMethod method = SumMethod::Automatic;
};

/// Whether the automatic choice takes the non-uniform FFT for N times and M
/// frequencies: from 10^6 pairs, 500 times and 64 frequencies on.
/// nonUniformPays(200, 1001) is false; nonUniformPays(10000, 50001) true.
bool nonUniformPays(std::size_t times, std::size_t frequencies);

/// S(f) = sum_j c_j exp(-2 pi i f t_j) on one grid for one set of times (days
/// from an epoch), planned once for as many coefficient sets as wanted.
/// Throws what NonUniformSums throws.
class FourierSums {
 public:
  FourierSums(std::span<const double> times, const FrequencyGrid& grid, const SpectrumSettings& settings);
  ~FourierSums();
  FourierSums(const FourierSums&) = delete;
  FourierSums& operator=(const FourierSums&) = delete;

  /// The sums for one coefficient per time (std::invalid_argument otherwise).
  std::vector<std::complex<double>> of(std::span<const double> coefficients);
  bool nonUniform() const { return nonUniform_ != nullptr; }

 private:
  std::vector<double> times_;
  FrequencyGrid grid_;
  unsigned threads_;
  std::unique_ptr<NonUniformSums> nonUniform_;
};

}  // namespace dft::science
