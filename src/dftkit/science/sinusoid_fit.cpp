#include "dftkit/science/sinusoid_fit.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "dftkit/science/gsl_handles.h"

namespace dft::science {
namespace {

constexpr double TWO_PI = 2 * M_PI;
constexpr double STEP_TOLERANCE = 1e-12;
constexpr double GRADIENT_TOLERANCE = 1e-12;

// The parameter vector: zero point, then frequency, amplitude and phase of
// each term in turn.
constexpr std::size_t FIRST_TERM = 1;
constexpr std::size_t PER_TERM = 3;

// Where term `i` starts in the parameter vector: term 1 starts at 4.
constexpr std::size_t termStart(std::size_t i) { return FIRST_TERM + PER_TERM * i; }

// How many terms a parameter vector holds: 7 parameters hold 2.
std::size_t termCount(const gsl_vector* parameters) { return (parameters->size - FIRST_TERM) / PER_TERM; }

// Term `i` as the parameter vector holds it (not yet normalised).
Sinusoid parameterTerm(const gsl_vector* parameters, std::size_t i) {
  const std::size_t at = termStart(i);
  return {gsl_vector_get(parameters, at), gsl_vector_get(parameters, at + 1), gsl_vector_get(parameters, at + 2)};
}

// The angle of `term` at `elapsed` days after the epoch, in radians:
// 2 pi (f elapsed + phase).
double angleAt(const Sinusoid& term, double elapsed) { return TWO_PI * (term.frequency * elapsed + term.phase); }

struct Observations {
  std::span<const double> times;
  std::span<const double> values;
  std::vector<double> rootWeights;  ///< sqrt(w) per observation; empty: every weight 1
  double epoch;
  double rootWeight(std::size_t j) const { return rootWeights.empty() ? 1.0 : rootWeights[j]; }
};

// Residuals: model less observation, times sqrt(w), so that their squares sum
// to the weighted chi^2.
int residuals(const gsl_vector* parameters, void* data, gsl_vector* out) {
  const auto& observations = *static_cast<const Observations*>(data);
  const std::size_t terms = termCount(parameters);
  for (std::size_t j = 0; j < observations.times.size(); ++j) {
    const double elapsed = observations.times[j] - observations.epoch;
    double model = gsl_vector_get(parameters, 0);
    for (std::size_t i = 0; i < terms; ++i) {
      const Sinusoid term = parameterTerm(parameters, i);
      model += term.amplitude * std::sin(angleAt(term, elapsed));
    }
    gsl_vector_set(out, j, observations.rootWeight(j) * (model - observations.values[j]));
  }
  return GSL_SUCCESS;
}

// The derivatives of each residual: 1 for the zero point; for a term,
// 2 pi A cos(angle) (t - epoch) for f, sin(angle) for A, 2 pi A cos(angle) for
// the phase; each times sqrt(w).
int jacobian(const gsl_vector* parameters, void* data, gsl_matrix* out) {
  const auto& observations = *static_cast<const Observations*>(data);
  const std::size_t terms = termCount(parameters);
  for (std::size_t j = 0; j < observations.times.size(); ++j) {
    const double elapsed = observations.times[j] - observations.epoch;
    const double root = observations.rootWeight(j);
    gsl_matrix_set(out, j, 0, root);
    for (std::size_t i = 0; i < terms; ++i) {
      const std::size_t at = termStart(i);
      const Sinusoid term = parameterTerm(parameters, i);
      const double angle = angleAt(term, elapsed);
      const double slope = root * TWO_PI * term.amplitude * std::cos(angle);
      gsl_matrix_set(out, j, at, slope * elapsed);
      gsl_matrix_set(out, j, at + 1, root * std::sin(angle));
      gsl_matrix_set(out, j, at + 2, slope);
    }
  }
  return GSL_SUCCESS;
}

// A negative amplitude is the same term half a cycle on.
Sinusoid normalised(Sinusoid term) {
  if (term.amplitude < 0) {
    term.amplitude = -term.amplitude;
    term.phase += 0.5;
  }
  term.phase -= std::floor(term.phase);
  return term;
}

}  // namespace

double SinusoidModel::at(double time) const {
  double value = zeroPoint;
  for (const Sinusoid& term : terms) value += term.amplitude * std::sin(angleAt(term, time - epoch));
  return value;
}

FitResult fitSinusoids(std::span<const double> times, std::span<const double> values, const SinusoidModel& start,
                       std::size_t maxIterations) {
  return fitSinusoids(times, values, {}, start, maxIterations);
}

FitResult fitSinusoids(std::span<const double> times, std::span<const double> values, std::span<const double> weights,
                       const SinusoidModel& start, std::size_t maxIterations) {
  const std::size_t count = times.size();
  const std::size_t parameters = termStart(start.terms.size());
  if (!weights.empty() && weights.size() != count) throw std::invalid_argument("the weights are not one per observation");
  Observations observations{times, values, {}, start.epoch};
  for (double weight : weights) observations.rootWeights.push_back(std::sqrt(weight));

  const gsl::Vector initial = gsl::vector(parameters);
  gsl_vector_set(initial.get(), 0, start.zeroPoint);
  for (std::size_t i = 0; i < start.terms.size(); ++i) {
    gsl_vector_set(initial.get(), termStart(i), start.terms[i].frequency);
    gsl_vector_set(initial.get(), termStart(i) + 1, start.terms[i].amplitude);
    gsl_vector_set(initial.get(), termStart(i) + 2, start.terms[i].phase);
  }
  gsl_multifit_nlinear_fdf function{};
  function.f = residuals;
  function.df = jacobian;
  function.n = count;
  function.p = parameters;
  function.params = &observations;

  // Levenberg-Marquardt in a trust region, parameters scaled by the Jacobian's
  // columns (frequencies and phases differ in size by the time span).
  gsl_multifit_nlinear_parameters settings = gsl_multifit_nlinear_default_parameters();
  settings.trs = gsl_multifit_nlinear_trs_lm;
  const gsl::Workspace workspace = gsl::trustRegionWorkspace(settings, count, parameters);
  gsl_multifit_nlinear_init(initial.get(), &function, workspace.get());
  int info = 0;
  const int status = gsl_multifit_nlinear_driver(maxIterations, STEP_TOLERANCE, GRADIENT_TOLERANCE, 0.0, nullptr,
                                                 nullptr, &info, workspace.get());

  // The covariance (J^T W J)^-1 scaled by chi^2 / (N - p) gives the errors:
  // the weights' scale drops out, only their ratios count.
  const gsl_vector* solution = gsl_multifit_nlinear_position(workspace.get());
  const gsl_vector* finalResiduals = gsl_multifit_nlinear_residual(workspace.get());
  const gsl::Matrix covariance = gsl::matrix(parameters, parameters);
  // gsl_multifit_nlinear_covar copies J into a matrix of its own (and three
  // vectors of p), which with GSL's error handler off is a null pointer it
  // then writes through when memory is short. Claiming that much room first,
  // and handing it back just before, makes a shortage a std::bad_alloc here.
  gsl::matrix(count + 4, parameters).reset();
  gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(workspace.get()), 0.0, covariance.get());
  double chiSquared = 0;
  gsl_blas_ddot(finalResiduals, finalResiduals, &chiSquared);
  const double variance = chiSquared / static_cast<double>(count - parameters);
  const auto error = [&](std::size_t at) { return std::sqrt(variance * gsl_matrix_get(covariance.get(), at, at)); };

  FitResult result;
  // GSL gives up at once when no step from the start lowers the cost: the
  // start is then a minimum to the last bit (a mean fitted from the mean).
  const bool startWasMinimum = status == GSL_EMAXITER && info == GSL_ENOPROG;
  result.converged = status == GSL_SUCCESS || startWasMinimum;
  result.model.epoch = start.epoch;
  result.model.zeroPoint = gsl_vector_get(solution, 0);
  result.zeroPointError = error(0);
  for (std::size_t i = 0; i < start.terms.size(); ++i) {
    const std::size_t at = termStart(i);
    result.model.terms.push_back(normalised(parameterTerm(solution, i)));
    result.termErrors.push_back({error(at), error(at + 1), error(at + 2)});
  }
  return result;
}

}  // namespace dft::science
