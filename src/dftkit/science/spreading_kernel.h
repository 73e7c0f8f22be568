// The spreading kernel of the non-uniform FFT: the exponential of a
// semicircle (Barnett, Magland and af Klinteberg 2019, SIAM J. Sci. Comput. 41,
// C479), its width and shape chosen by the accuracy asked for, its values at
// an observation's grid points by polynomials, and its Fourier transform,
// which the transform's result is divided by.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace dft::science {

/// phi(z) = exp(beta (sqrt(1 - z^2) - 1)) on |z| <= 1, 0 beyond, spread over
/// `width` points of a grid twice as fine as the frequencies need: a point at
/// grid position g reaches the points l = ceil(g - width / 2) + i, i = 0 ..
/// width - 1, with the weight phi(2 (l - g) / width).
class SpreadingKernel {
 public:
  /// The kernel whose transform errs by less than `accuracy` times the
  /// largest sum on a grid of twice as many points as frequencies: width
  /// ceil(log10(1 / accuracy)) + 2 (3 to 16), beta 2.3 width. Throws
  /// std::invalid_argument unless 1e-13 <= accuracy < 1. forAccuracy(1e-10):
  /// width 12, beta 27.6.
  static SpreadingKernel forAccuracy(double accuracy);

  int width() const { return width_; }
  double beta() const { return beta_; }

  /// phi(z); phi(0) == 1, phi(+-1) == exp(-beta).
  double at(double z) const;

  /// The most points a kernel reaches.
  static constexpr int WIDEST = 16;

  /// The weights phi(2 (start + i) / width), i = 0 .. width - 1, of an
  /// observation whose first grid point lies `start` from it, start in
  /// [-width / 2, 1 - width / 2), into out[0 .. LANES) (0 past the width),
  /// LANES a multiple of 4 from the width to WIDEST: by polynomials in the
  /// fraction of a grid step (Horner's rule, every point side by side),
  /// within a hundredth of the accuracy of phi. Inline, so that a caller
  /// compiled for wider vectors evaluates them in its vector registers.
  template <std::size_t LANES>
  [[gnu::always_inline]] inline void weights(double start, double* out) const {
    static_assert(LANES % 4 == 0 && LANES <= static_cast<std::size_t>(WIDEST));
    // Four lanes to a vector, held in registers through the whole rule.
    using Quad = double __attribute__((vector_size(32)));
    constexpr std::size_t QUADS = LANES / 4;
    const double s = 2 * (start + width_ / 2.0) - 1;  // the fraction of a step, on [-1, 1]
    const Quad fraction = {s, s, s, s};
    const double* row = polynomials_.data() + degree_ * WIDEST;
    Quad value[QUADS];
    // Unrolled, so that the values stay in registers from power to power.
#pragma GCC unroll 4
    for (std::size_t q = 0; q < QUADS; ++q) __builtin_memcpy(&value[q], row + 4 * q, sizeof(Quad));
    for (int k = degree_; k > 0; --k) {
      row -= WIDEST;
#pragma GCC unroll 4
      for (std::size_t q = 0; q < QUADS; ++q) {
        Quad coefficient;
        __builtin_memcpy(&coefficient, row + 4 * q, sizeof(Quad));
        value[q] = value[q] * fraction + coefficient;
      }
    }
#pragma GCC unroll 4
    for (std::size_t q = 0; q < QUADS; ++q) __builtin_memcpy(out + 4 * q, &value[q], sizeof(Quad));
  }

  /// Its Fourier transform psi^(theta) = integral of phi(2 y / width) cos(theta y)
  /// dy over the grid positions y, at theta = (first + i) angleStep for every
  /// i of `out`, by Gauss-Legendre quadrature: psi^(0) = (width / 2) integral
  /// of phi over [-1, 1]. Within 1e-13 of psi^(0) for |theta| <= pi and up to
  /// 4096 values at once.
  void fourierTransform(double angleStep, std::size_t first, std::span<double> out) const;

 private:
  SpreadingKernel(int width, double beta);

  int width_;
  double beta_;
  int degree_;
  // The coefficients of each point's weight as a polynomial in the fraction
  // of a grid step: degree-major, one row of WIDEST values per power.
  std::vector<double> polynomials_;
  // Gauss-Legendre nodes on [0, 1] for the transform, and their weights
  // times width phi(node).
  std::vector<double> quadratureNodes_, quadratureWeights_;
};

}  // namespace dft::science
