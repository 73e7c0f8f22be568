// The discrete Fourier transform of the companion's spectra: FFTW behind one
// small class that speaks our types, planned once for a length and run as
// often as needed. The only file that knows FFTW.
#pragma once

#include <complex>
#include <cstddef>
#include <span>

struct fftw_plan_s;

namespace dft::science {

/// X_k = sum_l x_l exp(-2 pi i k l / n), k = 0 .. n - 1, in place on the
/// transform's own buffer of n values. Planning is serialised (FFTW's planner
/// is not reentrant) and by estimate, so the same length always gets the same
/// plan and the same bits; running one transform is for one thread at a time,
/// different transforms may run at once. Throws std::bad_alloc without memory,
/// std::length_error for a length of 0 or beyond FFTW's int.
/// {1, 0, 0, 0} transforms to {1, 1, 1, 1}; {0, 1, 0, 0} to {1, -i, -1, i}.
class FourierTransform {
 public:
  explicit FourierTransform(std::size_t length);
  ~FourierTransform();
  FourierTransform(const FourierTransform&) = delete;
  FourierTransform& operator=(const FourierTransform&) = delete;

  /// The n values transformed in place: the input before forward(), the result after.
  std::span<std::complex<double>> values() { return {data_, length_}; }
  void forward();

  /// The smallest 2^a 3^b 5^c at least `least` (1 for 0): lengths the transform is quick for.
  /// fastLength(1001) == 1024, fastLength(1100) == 1125.
  static std::size_t fastLength(std::size_t least);

 private:
  std::size_t length_;
  std::complex<double>* data_;
  fftw_plan_s* plan_;
};

}  // namespace dft::science
