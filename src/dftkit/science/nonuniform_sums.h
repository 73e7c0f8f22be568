// Fourier sums of unevenly spaced observations at evenly spaced frequencies by
// a type-1 non-uniform FFT: each observation spread onto a twice oversampled
// grid by the exponential-of-semicircle kernel, the grid transformed by FFTW,
// each frequency divided by the kernel's own transform. O(N w + M log M)
// instead of the direct sum's O(N M), w the kernel's width.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dftkit/science/fourier_transform.h"
#include "dftkit/science/frequency_grid.h"
#include "dftkit/science/spreading_kernel.h"

namespace dft::science {

/// S(f) = sum_j c_j exp(-2 pi i f t_j) at every frequency of one grid for
/// one set of times, planned once and computed for as many coefficient sets
/// c as wanted (the spectrum, then the window, then each residual's).
/// `times` are days from an epoch: the nearer 0, the finer the phases. Each
/// S errs by less than `accuracy` (1e-13 to 1) times the largest |S| (the
/// tests hold it to that on noise, sinusoids, weights and long spans).
/// Works with up to `threads` threads (0: every core); the bits do not
/// depend on how many.
/// Throws std::invalid_argument for a time that is not finite or an accuracy
/// out of range, std::length_error for more than 2^32 - 1 times or 10^9
/// frequencies, std::bad_alloc without memory.
class NonUniformSums {
 public:
  NonUniformSums(std::span<const double> times, const FrequencyGrid& grid, double accuracy, unsigned threads);

  /// The sums for coefficients c, one per time (std::invalid_argument otherwise).
  std::vector<std::complex<double>> of(std::span<const double> coefficients);

  /// The kernel the accuracy chose.
  const SpreadingKernel& kernel() const { return kernel_; }

 private:
  // Spreads c onto the fine grid, bin by bin, into the transform's buffer.
  void spread(std::span<const double> coefficients);
  void placeObservations(std::span<const double> times);
  void planDeconvolution();

  FrequencyGrid grid_;
  SpreadingKernel kernel_;
  std::size_t fine_;    // points of the oversampled grid
  std::size_t centre_;  // the grid index of frequency offset 0 (the middle frequency)
  std::size_t observations_;
  unsigned threads_;
  // The observations by bin of the fine grid, each bin a run of places.
  std::vector<std::size_t> binStart_;
  std::vector<std::uint32_t> observationAt_;   // place -> observation
  std::vector<std::uint32_t> firstPoint_;      // place -> first fine-grid point reached
  std::vector<double> kernelStart_;            // place -> that point less the observation's position
  std::vector<std::complex<double>> shift_;    // place -> exp(-2 pi i f_middle t)
  std::vector<double> deconvolution_;          // 1 / psi^ at each |frequency offset|
  std::vector<std::complex<double>> binGrids_;  // each bin's own stretch of grid and overhang
  std::unique_ptr<FourierTransform> transform_;
};

}  // namespace dft::science
