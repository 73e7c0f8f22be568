// Fourier sums of unevenly spaced observations at evenly spaced frequencies,
// summed directly: O(N M), exact to rounding, quicker than the non-uniform
// FFT for small work, and in its plainest form the reference the tests hold
// every faster sum to.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "dftkit/science/frequency_grid.h"

namespace dft::science {

/// S(f) = sum_j c_j exp(-2 pi i f t_j) at every grid frequency, `times` in
/// days from an epoch, one coefficient per time. Each observation's term is
/// turned from one frequency to the next by a complex product, with a sine
/// and cosine only at the start of each chunk of 2,048 frequencies; eight
/// observations side by side (AVX2 where the processor has it). On `threads`
/// threads (0: as many as the work is worth); the bits do not depend on how many.
/// For c = {1, -1} at t = {0, 0.5}: S(0) = 0, S(1) = 2.
std::vector<std::complex<double>> directSums(std::span<const double> times, std::span<const double> coefficients,
                                             const FrequencyGrid& grid, unsigned threads);

/// The same with one sine and cosine per pair, the phase f t formed and
/// reduced to a fraction of a turn in extended precision, the sums kept in
/// extended precision too: slow and plain.
std::vector<std::complex<double>> plainSums(std::span<const double> times, std::span<const double> coefficients,
                                            const FrequencyGrid& grid);

}  // namespace dft::science
