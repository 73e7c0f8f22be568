// The non-uniform FFT and its parts against independent computations: the
// FFT seam against the definition, the kernel against its formula and a
// quadrature of its own, the sums against the plain sum on random series
// (fixed seeds) of every shape the spectra meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

#include "dftkit/science/amplitude_spectrum.h"
#include "dftkit/science/direct_sums.h"
#include "dftkit/science/fourier_sums.h"
#include "dftkit/science/fourier_transform.h"
#include "dftkit/science/nonuniform_sums.h"
#include "dftkit/science/spreading_kernel.h"

namespace dft::science {
namespace {

using Complex = std::complex<double>;

// The largest |a - b| over the largest |a|.
double relativeError(const std::vector<Complex>& expected, const std::vector<Complex>& actual) {
  // Errors are scaled by the largest expected magnitude, not term by term, so a sum that nearly
  // cancels does not count as a large error. The expected list must hold a nonzero value, and the
  // actual one must be at least as long.
  double worst = 0, largest = 0;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    worst = std::max(worst, std::abs(actual[k] - expected[k]));
    largest = std::max(largest, std::abs(expected[k]));
  }
  return worst / largest;
}

TEST(FourierTransformTest, HeaderExamplesAndTheDefinition) {
  // A single 1 at index 0 turns into four ones, which shows that the forward transform does not
  // scale by the length.
  FourierTransform four(4);
  std::fill(four.values().begin(), four.values().end(), Complex(0, 0));
  four.values()[0] = 1;
  four.forward();
  EXPECT_EQ(std::vector<Complex>(four.values().begin(), four.values().end()), std::vector<Complex>(4, Complex(1, 0)));
  std::fill(four.values().begin(), four.values().end(), Complex(0, 0));
  four.values()[1] = 1;
  four.forward();
  // A single 1 at index 1 gives exp(-2 pi i k / 4): 1, -i, -1, i. This fixes the sign of the
  // exponent, which a transform with the opposite sign would fail at k = 1 and 3.
  const std::vector<Complex> turned{{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(four.values()[k] - turned[k]), 0, 1e-15) << k;

  // Planned once, run twice on new values: each run the definition's sum.
  FourierTransform transform(45);
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int run = 0; run < 2; ++run) {
    std::vector<Complex> input(45);
    for (Complex& value : input) value = {unit(random), unit(random)};
    // The transform overwrites its values in place, so the input is kept apart for the sum it is
    // checked against.
    std::copy(input.begin(), input.end(), transform.values().begin());
    transform.forward();
    for (std::size_t k = 0; k < 45; ++k) {
      Complex sum = 0;
      // The product k l is reduced modulo 45 before it becomes an angle, which leaves the term
      // unchanged but keeps the angle below one turn: for k = l = 44 it is 1936, which leaves 1.
      // Large angles would cost digits the 1e-13 limit needs.
      for (std::size_t l = 0; l < 45; ++l) sum += input[l] * std::polar(1.0, -2 * M_PI * double(k * l % 45) / 45);
      EXPECT_NEAR(std::abs(transform.values()[k] - sum), 0, 1e-13) << run << ' ' << k;
    }
  }
  EXPECT_THROW(FourierTransform(0), std::length_error);
}

TEST(FourierTransformTest, FastLengths) {
  struct Case {
    std::size_t least, length;
  };
  // The lengths expected have no prime factor but 2, 3 and 5: 1125 is 9 times 125, and 101250 is 2
  // times 81 times 625. For 1001 the answer is 1024 and not 1008, which contains a 7. A request
  // for 0 gives 1, a length the transform can be built with.
  const Case cases[] = {{0, 1}, {1, 1}, {7, 8}, {1001, 1024}, {1100, 1125}, {100000, 100000}, {100001, 101250}};
  for (const Case& c : cases) EXPECT_EQ(FourierTransform::fastLength(c.least), c.length) << c.least;
}

// (width / 2) times the integral of phi(z) cos(theta width z / 2) over
// [-1, 1], by Simpson's rule after z = sin(u), which leaves a smooth
// integrand: an independent check of the Gauss-Legendre quadrature.
double kernelTransformBySimpson(const SpreadingKernel& kernel, double theta) {
  // The integrand is even, so u runs over 0 to pi / 2 only and the half is doubled; this is why
  // the result is scaled by the width and not by half of it. Simpson's rule needs an even number
  // of intervals.
  const int intervals = 4000;
  const long double h = (M_PI / 2) / intervals;
  long double sum = 0;
  for (int i = 0; i <= intervals; ++i) {
    const long double u = i * h;
    const long double z = std::sin(u);
    // With z = sin(u) the root of 1 - z squared in the kernel becomes cos(u), and the last cos(u)
    // comes from dz. That factor removes the steep ends at z = -1 and 1.
    const long double value =
        std::exp(kernel.beta() * (std::cos(u) - 1)) * std::cos(theta * kernel.width() / 2 * z) * std::cos(u);
    // Simpson's weights: 1 at both ends, 4 at odd points, 2 at even ones between.
    sum += (i == 0 || i == intervals ? 1 : i % 2 ? 4 : 2) * value;
  }
  return static_cast<double>(kernel.width() * sum * h / 3);
}

TEST(SpreadingKernelTest, WidthShapeAndRange) {
  // The expected beta is 2.3 times the width: 2.3 times 12 is 27.6. At the edges the root is 0 and
  // exp(-beta) remains; past them the kernel is exactly 0, not merely small.
  const SpreadingKernel kernel = SpreadingKernel::forAccuracy(1e-10);
  EXPECT_EQ(kernel.width(), 12);
  EXPECT_DOUBLE_EQ(kernel.beta(), 27.6);
  EXPECT_EQ(kernel.at(0), 1);
  EXPECT_DOUBLE_EQ(kernel.at(1), std::exp(-kernel.beta()));
  EXPECT_DOUBLE_EQ(kernel.at(-1), std::exp(-kernel.beta()));
  EXPECT_EQ(kernel.at(1.0001), 0);
  EXPECT_EQ(SpreadingKernel::forAccuracy(0.5).width(), 3);
  EXPECT_EQ(SpreadingKernel::forAccuracy(1e-13).width(), 15);
  // 1e-13 is accepted above and 1e-14 refused, so the lower limit lies between them. NaN compares
  // false with every bound, so the range check must be written to refuse it as well.
  for (double refused : {0.0, 1.0, 1e-14, -1e-6, std::nan("")}) {
    EXPECT_THROW(SpreadingKernel::forAccuracy(refused), std::invalid_argument) << refused;
  }
}

TEST(SpreadingKernelTest, PolynomialWeightsFollowTheFormula) {
  for (double accuracy : {1e-2, 1e-4, 1e-6, 1e-8, 1e-10, 1e-12, 1e-13}) {
    const SpreadingKernel kernel = SpreadingKernel::forAccuracy(accuracy);
    const int width = kernel.width();
    double worst = 0;
    for (int step = 0; step < 1000; ++step) {
      // The first grid point moves from the kernel's left edge to just short of one cell further
      // in, in thousandths of a cell, which covers every position a time can have between grid
      // points.
      const double start = -width / 2.0 + step / 1000.0;
      double weights[SpreadingKernel::WIDEST];
      kernel.weights<16>(start, weights);
      // Point i lies at start + i cells, and 2 / width brings this to the kernel's own range: for
      // width 12 and start -6, i = 0 gives -1 and i = 6 gives 0.
      for (int i = 0; i < width; ++i) worst = std::max(worst, std::abs(weights[i] - kernel.at(2 * (start + i) / width)));
      // The places past the width must be written as zeros, not left as they were, because the
      // buffer is not initialised and always has room for the widest kernel.
      for (int i = width; i < SpreadingKernel::WIDEST; ++i) EXPECT_EQ(weights[i], 0) << width << ' ' << i;
    }
    // Within the kernel's own truncation, exp(-beta), and far below the accuracy.
    EXPECT_LT(worst, std::max(accuracy / 100, 2e-14)) << accuracy;
  }
}

TEST(SpreadingKernelTest, TransformAgreesWithAnIndependentQuadrature) {
  for (double accuracy : {1e-3, 1e-10, 1e-13}) {
    const SpreadingKernel kernel = SpreadingKernel::forAccuracy(accuracy);
    // Chunks starting at 0 and far out, as the transform asks for them.
    for (std::size_t first : {std::size_t{0}, std::size_t{3000}}) {
      std::vector<double> values(600);
      // The last angle tested is that of index 3599, one step short of pi / 2.
      const double angleStep = M_PI / 2 / 3600;  // up to pi / 2, the largest a twice finer grid needs
      kernel.fourierTransform(angleStep, first, values);
      for (std::size_t i = 0; i < values.size(); i += 37) {
        const double expected = kernelTransformBySimpson(kernel, angleStep * double(first + i));
        // The tolerance is a share of the transform at 0, its largest value since the kernel is
        // positive. Relative to each value, the small ones at large angles could not meet it.
        EXPECT_NEAR(values[i], expected, 1e-13 * kernelTransformBySimpson(kernel, 0)) << accuracy << ' ' << first + i;
      }
    }
  }
}

// One shape of series and grid the sums must get right.
struct SumsCase {
  const char* corner;
  std::size_t observations;
  double span;  // days, centred on the epoch
  // First frequency, step and number of frequencies, in this order, in cycles per day.
  FrequencyGrid grid;
  double accuracy;
  bool sinusoid;  // a strong sinusoid (else noise)
  bool nightly;   // bunched into the first hours of random nights (else uniform)
};

std::vector<double> seriesTimes(const SumsCase& c, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> times;
  while (times.size() < c.observations) {
    const double time = c.span * unit(random) - c.span / 2;
    // Nightly times fall in the first 0.2 day, 4.8 hours, after a whole day. floor goes down for
    // negative times too: -3.4 gives a time between -4 and -3.8.
    times.push_back(c.nightly ? std::floor(time) + 0.2 * unit(random) : time);
  }
  return times;  // in no particular order, as a file may hold them
}

std::vector<double> seriesValues(const SumsCase& c, const std::vector<double>& times, std::mt19937_64& random) {
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> values;
  // Noise of unit spread is added in either case; the flag only adds the sinusoid, of amplitude 5
  // at 0.37 cycles per day.
  for (double time : times) values.push_back((c.sinusoid ? 5 * std::sin(2 * M_PI * 0.37 * time) : 0) + noise(random));
  return values;
}

TEST(NonUniformSumsTest, AgreeWithThePlainSumWithinTheAccuracy) {
  // Some rows by their numbers: a span of 0 puts the single observation at time 0. The negative
  // grid runs from -2 to 1.999 and so crosses zero. With a step of 0.37 over 100 days,
  // neighbouring frequencies differ by 37 turns across the span. The even and odd rows change both
  // the observations and the frequencies.
  const SumsCase cases[] = {
      {"one observation", 1, 0, {0, 0.01, 300}, 1e-10, false, false},
      {"a few noisy values", 17, 40, {0, 0.0025, 4001}, 1e-10, false, false},
      {"fmin above 0", 300, 100, {12.5, 0.001, 3000}, 1e-10, true, false},
      {"nightly sampling", 400, 100, {0, 0.001, 3000}, 1e-10, false, true},
      {"an even and an odd count", 256, 60, {0.1, 0.0017, 4096}, 1e-8, true, false},
      {"odd count", 255, 60, {0.1, 0.0017, 4095}, 1e-8, true, false},
      {"one frequency", 200, 50, {0.37, 0.002, 1}, 1e-10, true, false},
      {"two frequencies", 200, 50, {0.37, 0.002, 2}, 1e-10, true, false},
      {"negative frequencies", 150, 30, {-2, 0.003, 1334}, 1e-10, true, false},
      {"coarse step: many turns across the span", 300, 100, {0, 0.37, 2000}, 1e-10, false, false},
      {"thirty years", 300, 11000, {0, 1.0 / 110000, 6000}, 1e-10, true, true},
      {"thirty years, to 2 c/d", 100, 11000, {1.9, 1.0 / 110000, 11000}, 1e-10, false, false},
      {"low accuracy", 300, 100, {0, 0.001, 2000}, 1e-4, false, false},
      {"highest accuracy", 300, 100, {0, 0.001, 2000}, 1e-13, true, false},
  };
  for (const SumsCase& c : cases) {
    // Seeded anew for each row, so adding, removing or reordering rows leaves the other series as
    // they are.
    std::mt19937_64 random(21);
    const std::vector<double> times = seriesTimes(c, random);
    const std::vector<double> values = seriesValues(c, times, random);
    NonUniformSums sums(times, c.grid, c.accuracy, 0);
    // The accuracy asked for is itself the limit, with no allowance on top, so the promise is
    // tested as the caller would read it.
    EXPECT_LT(relativeError(plainSums(times, values, c.grid), sums.of(values)), c.accuracy) << c.corner;
  }
}

TEST(NonUniformSumsTest, PlannedOnceForManyCoefficientSets) {
  std::mt19937_64 random(5);
  const SumsCase c{"", 300, 80, {0.5, 0.0013, 2500}, 1e-10, true, true};
  const std::vector<double> times = seriesTimes(c, random);
  // The times and the grid are fixed here, and each call of of() brings new values. The generator
  // runs on between sets, so the three differ, and anything left over from an earlier set would
  // show as an error.
  NonUniformSums sums(times, c.grid, c.accuracy, 2);
  for (int set = 0; set < 3; ++set) {
    const std::vector<double> values = seriesValues(c, times, random);
    EXPECT_LT(relativeError(plainSums(times, values, c.grid), sums.of(values)), c.accuracy) << set;
  }
  // One coefficient too few for the 300 times; the count must match the plan.
  EXPECT_THROW(sums.of(std::vector<double>(299, 1.0)), std::invalid_argument);
}

TEST(NonUniformSumsTest, RefusesTimesItCannotPlace) {
  const FrequencyGrid grid{0, 0.01, 100};
  EXPECT_THROW(NonUniformSums(std::vector<double>{0, std::nan(""), 1}, grid, 1e-10, 1), std::invalid_argument);
  EXPECT_THROW(NonUniformSums(std::vector<double>{0, INFINITY}, grid, 1e-10, 1), std::invalid_argument);
  // The times are good in this line; it is the accuracy of 0 that is refused.
  EXPECT_THROW(NonUniformSums(std::vector<double>{0, 1}, grid, 0, 1), std::invalid_argument);
}

TEST(NonUniformSumsTest, TheSameBitsOnEveryThreadCount) {
  // Enough observations and frequencies for many bins and blocks.
  std::mt19937_64 random(8);
  // Large counts, so that the work is really shared out between the threads.
  const SumsCase c{"", 60000, 100, {0.2, 0.001, 30001}, 1e-10, true, true};
  const std::vector<double> times = seriesTimes(c, random);
  const std::vector<double> values = seriesValues(c, times, random);
  const std::vector<Complex> one = NonUniformSums(times, c.grid, c.accuracy, 1).of(values);
  for (unsigned threads : {2u, 3u, 7u, 0u}) {
    // Equality is exact, without a tolerance. Floating-point sums depend on the order of their
    // terms, so how the work is cut and added up must not follow the number of threads.
    EXPECT_EQ(NonUniformSums(times, c.grid, c.accuracy, threads).of(values), one) << threads;
  }
}

TEST(AmplitudeSpectraTest, EveryMethodAgreesWithThePlainSum) {
  std::mt19937_64 random(9);
  const SumsCase c{"", 700, 100, {0, 0.001, 4000}, 1e-10, true, true};
  const std::vector<double> times = seriesTimes(c, random);
  const std::vector<double> values = seriesValues(c, times, random);
  std::vector<double> weights;
  std::uniform_real_distribution<double> sigma(0.01, 0.05);
  // Weights are 1 / sigma squared, so they range from 400 to 10000: uneven enough that a method
  // ignoring them would not agree.
  for (std::size_t j = 0; j < times.size(); ++j) weights.push_back(1 / std::pow(sigma(random), 2));
  // An empty list stands for no weights; both forms go through every method.
  for (const std::vector<double>& w : {std::vector<double>{}, weights}) {
    const std::vector<double> plain = amplitudeSpectrumDirect(times, values, w, c.grid);
    const double largest = *std::max_element(plain.begin(), plain.end());
    for (SumMethod method : {SumMethod::Direct, SumMethod::NonUniform, SumMethod::Automatic}) {
      SpectrumSettings settings;
      settings.method = method;
      AmplitudeSpectra spectra(times, w, c.grid, settings);
      // What Automatic should pick is asked of nonUniformPays, not fixed here, so this test
      // survives a change of the threshold; a test below pins the choice for given sizes.
      const bool automaticChoice = nonUniformPays(times.size(), c.grid.count);
      EXPECT_EQ(spectra.nonUniform(),
                method == SumMethod::NonUniform || (method == SumMethod::Automatic && automaticChoice));
      const std::vector<double> amplitudes = spectra.amplitudes(values);
      double worst = 0;
      for (std::size_t k = 0; k < plain.size(); ++k) worst = std::max(worst, std::abs(amplitudes[k] - plain[k]));
      EXPECT_LT(worst / largest, settings.accuracy) << w.size() << ' ' << int(method);
    }
  }
}

TEST(AmplitudeSpectraTest, WindowOfTheSampling) {
  std::mt19937_64 random(10);
  const SumsCase c{"", 900, 100, {0, 0.001, 3001}, 1e-10, false, true};
  const std::vector<double> times = seriesTimes(c, random);
  // Equal weights must cancel out, so this window has to match the unweighted one whatever the
  // common value is.
  const std::vector<double> weights(times.size(), 4.0);
  for (SumMethod method : {SumMethod::Direct, SumMethod::NonUniform}) {
    SpectrumSettings settings;
    settings.method = method;
    const std::vector<double> window = AmplitudeSpectra(times, {}, c.grid, settings).window();
    EXPECT_NEAR(window[0], 1, settings.accuracy);  // every term in phase at f = 0
    // Index 1000 is 1 cycle per day. Times spread evenly over 0.2 day give about sin(0.2 pi) /
    // (0.2 pi) = 0.935 there, just above the limit.
    EXPECT_GT(window[1000], 0.9);         // nightly sampling repeats at 1 c/d
    // At 0.5 cycles per day each further day turns the term by half a turn, so even and odd nights
    // nearly cancel.
    EXPECT_LT(window[500], 0.2);          // and is out of phase half-way
    const std::vector<double> weighted = AmplitudeSpectra(times, weights, c.grid, settings).window();
    for (std::size_t k = 0; k < window.size(); k += 100) EXPECT_NEAR(weighted[k], window[k], 1e-13) << k;
  }
}

TEST(AmplitudeSpectraTest, AutomaticChoiceByTheWorkAlone) {
  // The product of the two counts does not decide alone: 10 observations with ten million
  // frequencies make 100 million terms, far more than the 200200 of this line, and still go the
  // direct way.
  EXPECT_FALSE(nonUniformPays(200, 1001));
  EXPECT_TRUE(nonUniformPays(10000, 50001));
  EXPECT_FALSE(nonUniformPays(10, 10'000'000));  // too few observations to spread
  // The choice, and so the bits, do not follow the number of threads.
  std::mt19937_64 random(12);
  const SumsCase c{"", 5000, 100, {0, 0.001, 20001}, 1e-10, true, true};
  const std::vector<double> times = seriesTimes(c, random);
  const std::vector<double> values = seriesValues(c, times, random);
  // The number of threads is the last argument; the results are compared bit for bit.
  const std::vector<double> one = amplitudeSpectrum(times, values, {}, c.grid, 1u);
  EXPECT_EQ(amplitudeSpectrum(times, values, {}, c.grid, 5u), one);
  EXPECT_EQ(amplitudeSpectrum(times, values, {}, c.grid, 0u), one);
}

}  // namespace
}  // namespace dft::science
