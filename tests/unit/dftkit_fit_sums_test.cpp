// The fit on the normal equations: its sums are the Jacobian's products, the
// same to the bit on any number of threads, and its solutions and errors
// those of a full-Jacobian least-squares solve (GSL's SVD, computed here) to
// a small fraction of their errors, on the cases that square the condition
// number hardest.
#include <gtest/gtest.h>
#include <gsl/gsl_multifit.h>

#include <cmath>
#include <random>
#include <vector>

#include "dftkit/science/fit_sums.h"
#include "dftkit/science/gsl_handles.h"
#include "dftkit/science/moments.h"
#include "dftkit/science/prewhitening.h"
#include "dftkit/science/sinusoid_fit.h"
#include "synthetic_series.h"

namespace dft::science {
namespace {

using dft::testing::nightlyTimes;
using dft::testing::phaseDistance;

// Checks the sinusoid fit from its sums up to the whole prewhitening loop. Parameters travel as
// one flat vector, the zero point first and then the frequency, amplitude and phase of each term;
// parameterVector makes it from a model and FitSums reads it in that order. FitSums gives products
// with the Jacobian, so the tests get single columns by multiplying with unit vectors.
// fullJacobianReference puts those columns into a full matrix and solves it by another route, to
// compare with what fitSinusoids found.
std::vector<double> parameterVector(const SinusoidModel& model) {
  std::vector<double> x{model.zeroPoint};
  for (const Sinusoid& term : model.terms) x.insert(x.end(), {term.frequency, term.amplitude, term.phase});
  return x;
}

TEST(FitSumsTest, HeaderExamples) {
  const std::vector<double> time{7}, three{3}, zero{0};
  std::vector<double> out(1);
  // A zero point of 3 and no terms, against the one value 3, leaves a residual of 0. The empty
  // roots mean no weights.
  FitSums(time, three, {}, 2, 1, nullptr).residuals(std::vector<double>{3}, out);
  EXPECT_EQ(out[0], 0);
  std::vector<double> jtu(4), jtj(16);
  // Frequency 1, amplitude 1 and phase 0, at the epoch itself. The slope is 1 for the zero point,
  // 0 for the frequency as no time has passed, sin 0 = 0 for the amplitude, and 2 pi for the
  // phase, which is counted in cycles.
  FitSums(zero, zero, {}, 0, 4, nullptr).normalEquations(std::vector<double>{0, 1, 1, 0}, std::vector<double>{1}, jtu, jtj);
  EXPECT_EQ(jtu, (std::vector<double>{1, 0, 0, 2 * M_PI}));
  // The number of chunks follows from the number of observations alone, not from the threads, and
  // stays between 1 and 64 in these examples. That keeps the partial sums the same on any machine.
  EXPECT_EQ(fitChunks(10'000), 10u);
  EXPECT_EQ(fitChunks(1), 1u);
  EXPECT_EQ(fitChunks(1'000'000), 64u);
  // One zero point and three numbers a term: term 1 starts at 1 + 3 = 4, and 7 parameters hold (7
  // - 1) / 3 = 2 terms.
  EXPECT_EQ(termStart(1), 4u);
  EXPECT_EQ(termsIn(7), 2u);
  EXPECT_DOUBLE_EQ(termAngle(0.25, 0, 1), M_PI / 2);
}

// J^T J and J^T u are what the columns J e_k give, and those are the
// residuals' derivatives (central differences), weights included.
TEST(FitSumsTest, NormalEquationsAreTheJacobiansProducts) {
  std::mt19937_64 random(5);
  const std::vector<double> times = nightlyTimes(random, 3000);  // 3 chunks
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> values, roots, u;
  for (std::size_t j = 0; j < times.size(); ++j) {
    values.push_back(unit(random));
    // Roots of weights from 0.5 to 1.5, so no observation drops out of the sums.
    roots.push_back(0.5 + unit(random));
    u.push_back(unit(random) - 0.5);
  }
  // A zero point and two terms. They need not fit the values, since derivatives and products have
  // to agree at any point.
  const std::vector<double> x{0.3, 0.21, 1.1, 0.4, 1.7, 0.3, 0.9};
  const std::size_t p = x.size(), n = times.size();
  FitSums sums(times, values, roots, 50, p, nullptr);
  std::vector<std::vector<double>> columns(p, std::vector<double>(n));
  for (std::size_t k = 0; k < p; ++k) {
    std::vector<double> unitVector(p, 0);
    unitVector[k] = 1;
    sums.jacobianTimes(x, unitVector, columns[k]);
    // A much smaller step would let rounding spoil the difference of two close residuals, a much
    // larger one the bend of the curve.
    const double h = 1e-6;
    std::vector<double> up = x, down = x, fUp(n), fDown(n);
    up[k] += h;
    down[k] -= h;
    sums.residuals(up, fUp);
    sums.residuals(down, fDown);
    // Every 97th row keeps the check short and still reaches into all three chunks.
    for (std::size_t j = 0; j < n; j += 97) {
      EXPECT_NEAR(columns[k][j], (fUp[j] - fDown[j]) / (2 * h), 1e-6 * (1 + std::abs(columns[k][j]))) << k << ", " << j;
    }
  }
  std::vector<double> jtu(p), jtj(p * p);
  sums.normalEquations(x, u, jtu, jtj);
  for (std::size_t a = 0; a < p; ++a) {
    // Where long double is wider than double, the reference sum adds less rounding than the one
    // under test.
    long double product = 0;
    for (std::size_t j = 0; j < n; ++j) product += static_cast<long double>(columns[a][j]) * u[j];
    EXPECT_NEAR(jtu[a], static_cast<double>(product), 1e-12 * n * (1 + std::abs(jtu[a])));
    // Both halves of the symmetric matrix are compared, so normalEquations has to fill the whole
    // square and not one triangle.
    for (std::size_t b = 0; b < p; ++b) {
      long double sum = 0;
      for (std::size_t j = 0; j < n; ++j) sum += static_cast<long double>(columns[a][j]) * columns[b][j];
      // The relative part serves the large entries, the absolute one those whose products nearly
      // cancel.
      EXPECT_NEAR(jtj[a * p + b], static_cast<double>(sum), 1e-13 * std::abs(static_cast<double>(sum)) + 1e-12);
    }
  }
}

// The chunks' sums are added in one order whatever thread made them: a fit,
// and the loop of fits, give the same bits on 1, 2, 3 and 8 threads.
TEST(FitSumsTest, TheSameBitsOnEveryThreadCount) {
  std::mt19937_64 random(8);
  const std::vector<double> times = nightlyTimes(random, 6000);
  const DataSeries series =
      dft::testing::heteroscedastic(times, {{0.2345, 1.0, 0.3}, {1.412, 0.3, 0.6}, {2.71, 0.2, 0.1}}, 0.5, random);
  const std::vector<double> weights = series.weights();
  const SinusoidModel start{50, 10, {{0.2346, 0.9, 0.35}, {1.4118, 0.25, 0.55}, {2.7101, 0.25, 0.1}}};
  const FitResult one = fitSinusoids(times, series.values, weights, start, MAX_FIT_ITERATIONS, 1);
  // Fits that gave up early could agree on every thread count without showing much.
  ASSERT_TRUE(one.converged);
  PrewhitenSettings settings = dft::testing::defaultSettings(series);
  settings.count = 3;
  const Prewhitening loopOnOne = prewhiten(series, settings, 1);
  ASSERT_EQ(loopOnOne.found.size(), 3u);
  for (unsigned threads : {2u, 3u, 8u}) {
    const FitResult many = fitSinusoids(times, series.values, weights, start, MAX_FIT_ITERATIONS, threads);
    // Compared exactly and not within a tolerance: the result of a floating-point sum depends on
    // its order, so a changed order can show in the last bit.
    EXPECT_EQ(parameterVector(many.model), parameterVector(one.model)) << threads << " threads";
    EXPECT_EQ(many.zeroPointError, one.zeroPointError) << threads << " threads";
    for (std::size_t i = 0; i < start.terms.size(); ++i) {
      EXPECT_EQ(many.termErrors[i].frequency, one.termErrors[i].frequency) << threads << " threads";
      EXPECT_EQ(many.termErrors[i].phase, one.termErrors[i].phase) << threads << " threads";
    }
    const Prewhitening loop = prewhiten(series, settings, threads);
    EXPECT_EQ(parameterVector(loop.model), parameterVector(loopOnOne.model)) << threads << " threads";
    // The residuals are compared for every observation, which can catch a difference that the few
    // parameters hide.
    EXPECT_EQ(loop.residuals, loopOnOne.residuals) << threads << " threads";
  }
}

// The sines and cosines kept from the last pass at the same frequencies
// and phases give the bits a fresh evaluation gives; a pass at other
// frequencies or phases evaluates them anew.
TEST(FitSumsTest, KeptSinesAndCosinesAreThoseOfAFreshPass) {
  std::mt19937_64 random(6);
  const std::vector<double> times = nightlyTimes(random, 2500);  // 2 chunks, short last blocks
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> values, u;
  for (std::size_t j = 0; j < times.size(); ++j) {
    values.push_back(unit(random));
    u.push_back(unit(random) - 0.5);
  }
  const std::vector<double> x{0.3, 0.21, 1.1, 0.4, 1.7, 0.3, 0.9};
  struct Case {
    const char* name;
    std::vector<double> before;  ///< the parameters of the pass before
  };
  const std::vector<Case> cases{{"the same", x},
                                {"other zero point and amplitudes", {0.5, 0.21, 2.1, 0.4, 1.7, 0.1, 0.9}},
                                {"another frequency", {0.3, 0.2100001, 1.1, 0.4, 1.7, 0.3, 0.9}},
                                {"another phase", {0.3, 0.21, 1.1, 0.4, 1.7, 0.3, 0.90001}}};
  const std::size_t p = x.size(), n = times.size();
  std::vector<double> freshResiduals(n), freshJtu(p), freshJtj(p * p), freshJu(n);
  FitSums(times, values, {}, 50, p, nullptr).residuals(x, freshResiduals);
  FitSums(times, values, {}, 50, p, nullptr).normalEquations(x, u, freshJtu, freshJtj);
  FitSums(times, values, {}, 50, p, nullptr).jacobianTimes(x, std::vector<double>(p, 0.5), freshJu);
  for (const Case& c : cases) {
    FitSums sums(times, values, {}, 50, p, nullptr);
    std::vector<double> before(n), residuals(n), jtu(p), jtj(p * p), ju(n);
    sums.residuals(c.before, before);
    sums.residuals(x, residuals);
    EXPECT_EQ(residuals, freshResiduals) << c.name;
    sums.residuals(c.before, before);
    sums.normalEquations(x, u, jtu, jtj);
    EXPECT_EQ(jtu, freshJtu) << c.name;
    EXPECT_EQ(jtj, freshJtj) << c.name;
    sums.residuals(c.before, before);
    sums.jacobianTimes(x, std::vector<double>(p, 0.5), ju);
    EXPECT_EQ(ju, freshJu) << c.name;
  }
}

// The residuals the fit hands back are the observations less its model,
// with weights and without, from a start with a negative amplitude (the
// model is the normalised one).
TEST(SinusoidFitTest, TheResidualsAreTheObservationsLessTheModel) {
  std::mt19937_64 random(12);
  const std::vector<double> times = nightlyTimes(random, 500);
  const DataSeries series = dft::testing::heteroscedastic(times, {{0.2345, 1.0, 0.3}, {1.412, 0.3, 0.6}}, 0.3, random);
  // Half a cycle turns the sign, so -0.9 at phase 0.8 is the same curve as 0.9 at 0.3. The phase
  // 1.55 is 0.55 and one whole cycle. Both starts are thus close to the solution although neither
  // is normalised.
  const SinusoidModel start{50, 10, {{0.2346, -0.9, 0.8}, {1.4118, 0.25, 1.55}}};
  for (const std::vector<double>& weights : {std::vector<double>{}, series.weights()}) {
    const FitResult fit = fitSinusoids(times, series.values, weights, start);
    ASSERT_TRUE(fit.converged);
    ASSERT_EQ(fit.residuals.size(), times.size());
    for (std::size_t j = 0; j < times.size(); ++j) {
      // Observation less model is the opposite sign to FitSums::residuals, and no weight is
      // multiplied in even when the fit used weights.
      EXPECT_NEAR(fit.residuals[j], series.values[j] - fit.model.at(times[j]), 1e-13) << j;
    }
  }
}

// The reference: Gauss-Newton steps from the fit's solution, each the least-
// squares solution of the full N x p Jacobian by GSL's SVD (no normal
// equations), and the covariance that solve gives, s^2 (J^T J)^-1.
struct Reference {
  std::vector<double> parameters;
  // Standard errors in the same order as the parameters.
  std::vector<double> errors;
};

// Starting at the fit's own solution makes the comparison sharp: if that is not the minimum, the
// steps lead away from it and the distance shows. The roots are square roots of the weights, or
// empty for none. There must be more observations than parameters, or no scatter is left to take
// the errors from.
Reference fullJacobianReference(std::span<const double> times, std::span<const double> values,
                                std::span<const double> roots, const SinusoidModel& from) {
  const std::size_t n = times.size();
  Reference reference{parameterVector(from), {}};
  const std::size_t p = reference.parameters.size();
  FitSums sums(times, values, roots, from.epoch, p, nullptr);
  const gsl::Matrix jacobian = gsl::matrix(n, p);
  const gsl::Matrix covariance = gsl::matrix(p, p);
  const gsl::Vector target = gsl::vector(n), step = gsl::vector(p);
  // Unlike the matrices and vectors, this is a plain pointer that has to be freed by hand after
  // the loop.
  gsl_multifit_linear_workspace* work = gsl_multifit_linear_alloc(n, p);
  // The model is not linear in frequency and phase, so each pass builds the Jacobian anew at the
  // moved parameters.
  for (int iteration = 0; iteration < 3; ++iteration) {
    std::vector<double> residuals(n), column(n);
    sums.residuals(reference.parameters, residuals);
    for (std::size_t k = 0; k < p; ++k) {
      std::vector<double> unitVector(p, 0);
      unitVector[k] = 1;
      sums.jacobianTimes(reference.parameters, unitVector, column);
      for (std::size_t j = 0; j < n; ++j) gsl_matrix_set(jacobian.get(), j, k, column[j]);
    }
    // The residuals are model less observation, so the step that cancels them solves J step =
    // -residuals.
    for (std::size_t j = 0; j < n; ++j) gsl_vector_set(target.get(), j, -residuals[j]);
    double chiSquared = 0;
    // The weights are already in the rows and the residuals, so the unweighted solver is the right
    // one. It scales the covariance by chi-squared over n - p.
    gsl_multifit_linear(jacobian.get(), target.get(), step.get(), covariance.get(), &chiSquared, work);
    for (std::size_t k = 0; k < p; ++k) reference.parameters[k] += gsl_vector_get(step.get(), k);
  }
  gsl_multifit_linear_free(work);
  // The covariance is that of the last pass, taken at the parameters before its step was added.
  for (std::size_t k = 0; k < p; ++k) reference.errors.push_back(std::sqrt(gsl_matrix_get(covariance.get(), k, k)));
  return reference;
}

struct AgreementCase {
  const char* corner;
  std::vector<Sinusoid> truth;
  double epochFromMiddle;  ///< days from the middle of the span
  bool weighted;
};

TEST(SinusoidFitTest, AgreesWithAFullJacobianSolveToAFractionOfTheErrors) {
  // The times span about 100 days, so 0.2345 and 0.2495, 0.015 apart, differ by 1.5 / T. A distant
  // epoch ties phase to frequency: 1000 days away, a frequency change of 1e-5 shifts the phase
  // there by 0.01 cycles, and the two columns become nearly parallel.
  const std::vector<AgreementCase> cases = {
      {"two terms", {{0.2345, 1.0, 0.3}, {1.412, 0.3, 0.6}}, 0, false},
      {"ten terms",
       {{0.37, 1.0, 0.1}, {1.08, 0.9, 0.2}, {1.79, 0.8, 0.3}, {2.5, 0.7, 0.4}, {3.21, 0.6, 0.5}, {3.92, 0.5, 0.6},
        {4.63, 0.4, 0.7}, {5.34, 0.3, 0.8}, {6.05, 0.2, 0.9}, {6.76, 0.1, 0.0}},
       0,
       false},
      {"frequencies 1.5 / T apart", {{0.2345, 1.0, 0.3}, {0.2495, 0.6, 0.8}}, 0, false},
      {"weights varying fivefold", {{0.2345, 1.0, 0.3}, {1.412, 0.3, 0.6}}, 0, true},
      {"epoch at the first observation", {{0.2345, 1.0, 0.3}, {1.412, 0.3, 0.6}}, -50, false},
      {"epoch ten spans away", {{0.2345, 1.0, 0.3}, {1.412, 0.3, 0.6}}, 1000, false},
  };
  for (const AgreementCase& c : cases) {
    // Seeded afresh in each case, so all cases share the same times and differ only in their
    // setup.
    std::mt19937_64 random(41);
    const std::vector<double> times = nightlyTimes(random, 2000);
    const DataSeries series = c.weighted ? dft::testing::heteroscedastic(times, c.truth, 0.5, random)
                                         : dft::testing::synthetic(times, c.truth, 0.3, random);
    const std::vector<double> weights = series.weights();
    // FitSums multiplies each residual by its root, so that the square carries the weight. Without
    // weights this stays empty.
    std::vector<double> roots;
    for (double weight : weights) roots.push_back(std::sqrt(weight));
    const double epoch = timeExtent(times).middle() + c.epochFromMiddle;
    SinusoidModel start{epoch, 10, {}};
    // A phase holds only for its epoch, so the true one is moved to the epoch of this fit before
    // it is offset.
    for (const Sinusoid& term : c.truth) {
      // A start a little off the truth.
      start.terms.push_back(
          {term.frequency * (1 + 1e-5), term.amplitude * 0.9, dft::testing::truePhaseAt(term, epoch) + 0.01});
    }
    const FitResult fit = fitSinusoids(times, series.values, weights, start);
    ASSERT_TRUE(fit.converged) << c.corner;
    const Reference reference = fullJacobianReference(times, series.values, roots, fit.model);
    const std::vector<double> found = parameterVector(fit.model);
    std::vector<double> errors{fit.zeroPointError};
    for (const Sinusoid& e : fit.termErrors) errors.insert(errors.end(), {e.frequency, e.amplitude, e.phase});
    for (std::size_t k = 0; k < found.size(); ++k) {
      // After the zero point each third parameter is a phase: for k = 3, (3 - 1) % 3 = 2. Phases
      // wrap, so 0.999 and 0.001 must count as 0.002 apart and not 0.998.
      const bool isPhase = k > 0 && (k - FIRST_TERM) % PER_TERM == 2;
      const double offset = isPhase ? phaseDistance(found[k], reference.parameters[k])
                                    : std::abs(found[k] - reference.parameters[k]);
      // Measuring in each parameter's own error lets one limit serve for frequencies, amplitudes
      // and phases, whose sizes differ widely.
      EXPECT_LT(offset, 1e-4 * reference.errors[k]) << c.corner << ", parameter " << k;
      EXPECT_NEAR(errors[k] / reference.errors[k], 1, 1e-6) << c.corner << ", parameter " << k;
    }
    // And the truth within five of the errors: the reference is the right minimum.
    for (std::size_t i = 0; i < c.truth.size(); ++i) {
      EXPECT_NEAR(fit.model.terms[i].frequency, c.truth[i].frequency, 5 * fit.termErrors[i].frequency) << c.corner;
      EXPECT_NEAR(fit.model.terms[i].amplitude, c.truth[i].amplitude, 5 * fit.termErrors[i].amplitude) << c.corner;
    }
  }
}

}  // namespace
}  // namespace dft::science
