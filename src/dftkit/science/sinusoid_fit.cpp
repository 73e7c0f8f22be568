#include "dftkit/science/sinusoid_fit.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_multifit_nlin.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dftkit/science/fit_sums.h"
#include "dftkit/science/gsl_handles.h"

namespace dft::science {
namespace {

constexpr double STEP_TOLERANCE = 1e-12;
constexpr double GRADIENT_TOLERANCE = 1e-12;
constexpr double NEWTON_FRACTION = 1e-6;

// Term `i` as the parameter vector holds it (not yet normalised), after `sets` zero points.
Sinusoid parameterTerm(const gsl_vector* parameters, std::size_t i, std::size_t sets) {
  const std::size_t at = termStart(i, sets);
  return {gsl_vector_get(parameters, at), gsl_vector_get(parameters, at + 1), gsl_vector_get(parameters, at + 2)};
}

std::span<const double> viewOf(const gsl_vector* v) { return {v->data, v->size}; }
std::span<double> viewOf(gsl_vector* v) { return {v->data, v->size}; }

// What GSL's callbacks work on. GSL is C: nothing may be thrown through it,
// so a callback keeps what it caught, says GSL_EFAILED, and the fit rethrows
// it once the solver has returned.
struct Problem {
  FitSums sums;
  std::vector<double> jtu;  ///< room for J^T u when GSL asks for J^T J alone
  std::vector<double> jtj;  ///< p x p, filled by the sums, copied into GSL's matrix
  std::exception_ptr failure;

  template <typename Work>
  int guarded(Work work) noexcept {
    if (failure) return GSL_EFAILED;
    try {
      work();
      return GSL_SUCCESS;
    } catch (...) {
      failure = std::current_exception();
      return GSL_EFAILED;
    }
  }
};

// The residuals, model less observation, times sqrt(w).
int residuals(const gsl_vector* parameters, void* data, gsl_vector* out) {
  auto& problem = *static_cast<Problem*>(data);
  return problem.guarded([&] {
    // GSL's vectors here are its own, allocated whole: stride 1.
    problem.sums.residuals(viewOf(parameters), viewOf(out));
  });
}

// J^T u with J^T J (the Cholesky solver's normal equations), or J u.
int jacobianProducts(CBLAS_TRANSPOSE_t transpose, const gsl_vector* parameters, const gsl_vector* u, void* data,
                     gsl_vector* v, gsl_matrix* jtj) {
  auto& problem = *static_cast<Problem*>(data);
  return problem.guarded([&] {
    if (transpose == CblasNoTrans) {
      if (u && v) problem.sums.jacobianTimes(viewOf(parameters), viewOf(u), viewOf(v));
      return;
    }
    const std::size_t p = parameters->size;
    problem.sums.normalEquations(viewOf(parameters), u ? viewOf(u) : std::span<const double>(),
                                 v ? viewOf(v) : std::span<double>(problem.jtu),
                                 jtj ? std::span<double>(problem.jtj) : std::span<double>());
    if (!jtj) return;
    for (std::size_t a = 0; a < p; ++a) {
      for (std::size_t b = 0; b < p; ++b) gsl_matrix_set(jtj, a, b, problem.jtj[a * p + b]);
    }
  });
}

// Whether the Gauss-Newton step from where the solver stands,
// -(J^T J)^-1 J^T f, is below NEWTON_FRACTION of every parameter's standard
// error: the fit is then at its minimum as far as any use of it can tell.
// GSL's own test looks only at the step it last took; at a minimum with
// noise, where no trial step lowers chi^2 beyond its rounding, it spends a
// last iteration of 16 rejected trial steps (each a pass over the
// observations) before that step is small enough.
class NewtonStepTest {
 public:
  explicit NewtonStepTest(std::size_t parameters)
      : factor_(gsl::matrix(parameters, parameters)), step_(gsl::vector(parameters)) {}

  bool withinErrors(const gsl_multilarge_nlinear_workspace& solver) {
    gsl_matrix_memcpy(factor_.get(), solver.JTJ);
    // Not positive definite to working precision: no step to judge, GSL's iterations decide.
    if (gsl_linalg_cholesky_decomp1(factor_.get()) != GSL_SUCCESS) return false;
    if (gsl_linalg_cholesky_solve(factor_.get(), solver.g, step_.get()) != GSL_SUCCESS) return false;
    if (gsl_linalg_cholesky_invert(factor_.get()) != GSL_SUCCESS) return false;
    double chiSquared = 0;
    gsl_blas_ddot(solver.f, solver.f, &chiSquared);
    const double variance = chiSquared / static_cast<double>(solver.n - solver.p);
    for (std::size_t i = 0; i < solver.p; ++i) {
      const double error = std::sqrt(variance * gsl_matrix_get(factor_.get(), i, i));
      if (!(std::abs(gsl_vector_get(step_.get(), i)) <= NEWTON_FRACTION * error)) return false;
    }
    return true;
  }

 private:
  gsl::Matrix factor_;
  gsl::Vector step_;
};

// GSL's driver loop (gsl_multilarge_nlinear_driver, same tolerances) with
// the Newton step test before each iteration. True when the fit converged.
bool iterateToMinimum(gsl_multilarge_nlinear_workspace& solver, const Problem& problem, std::size_t maxIterations) {
  NewtonStepTest newtonStep(solver.p);
  for (std::size_t iteration = 0; iteration < maxIterations && !problem.failure; ++iteration) {
    if (newtonStep.withinErrors(solver)) return true;
    // GSL gives up at once when no step from the start lowers the cost: the
    // start is then a minimum to the last bit (a mean fitted from the mean).
    if (gsl_multilarge_nlinear_iterate(&solver) == GSL_ENOPROG && iteration == 0) return true;
    int info = 0;
    const int status = gsl_multilarge_nlinear_test(STEP_TOLERANCE, GRADIENT_TOLERANCE, 0.0, &info, &solver);
    if (status != GSL_CONTINUE) return status == GSL_SUCCESS;
  }
  return false;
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

// The fit on the observations, its passes over them shared over `team`
// (none: this thread alone).
FitResult fitOn(std::span<const double> times, std::span<const double> values, std::span<const double> rootWeights,
                std::span<const std::size_t> sets, const SinusoidModel& start, std::size_t maxIterations,
                WorkerTeam* team) {
  const std::size_t count = times.size();
  const std::size_t setCount = start.setCount();
  const std::size_t parameters = termStart(start.terms.size(), setCount);
  Problem problem{FitSums(times, values, rootWeights, start.epoch, parameters, team, sets, setCount),
                  std::vector<double>(parameters), std::vector<double>(parameters * parameters), nullptr};

  const gsl::Vector initial = gsl::vector(parameters);
  for (std::size_t set = 0; set < setCount; ++set) gsl_vector_set(initial.get(), set, start.zeroPointOf(set));
  for (std::size_t i = 0; i < start.terms.size(); ++i) {
    gsl_vector_set(initial.get(), termStart(i, setCount), start.terms[i].frequency);
    gsl_vector_set(initial.get(), termStart(i, setCount) + 1, start.terms[i].amplitude);
    gsl_vector_set(initial.get(), termStart(i, setCount) + 2, start.terms[i].phase);
  }
  gsl_multilarge_nlinear_fdf function{};
  function.f = residuals;
  function.df = jacobianProducts;
  function.n = count;
  function.p = parameters;
  function.params = &problem;

  // Levenberg-Marquardt in a trust region on the p x p normal equations
  // (GSL's solver for them, a modified Cholesky), parameters scaled by the
  // square roots of J^T J's diagonal, the largest met so far (frequencies and
  // phases differ in size by the time span).
  gsl_multilarge_nlinear_parameters settings = gsl_multilarge_nlinear_default_parameters();
  settings.trs = gsl_multilarge_nlinear_trs_lm;
  settings.scale = gsl_multilarge_nlinear_scale_more;
  settings.solver = gsl_multilarge_nlinear_solver_cholesky;
  const gsl::LargeWorkspace workspace = gsl::largeTrustRegionWorkspace(settings, count, parameters);
  gsl_multilarge_nlinear_init(initial.get(), &function, workspace.get());
  const bool converged = !problem.failure && iterateToMinimum(*workspace, problem, maxIterations);
  if (problem.failure) std::rethrow_exception(problem.failure);

  // The covariance (J^T W J)^-1 scaled by chi^2 / (N - p) gives the errors:
  // the weights' scale drops out, only their ratios count. GSL inverts the
  // J^T J of the solution, which the last accepted step left it.
  const gsl_vector* solution = gsl_multilarge_nlinear_position(workspace.get());
  const gsl_vector* finalResiduals = gsl_multilarge_nlinear_residual(workspace.get());
  const gsl::Matrix covariance = gsl::matrix(parameters, parameters);
  gsl_multilarge_nlinear_covar(covariance.get(), workspace.get());
  double chiSquared = 0;
  gsl_blas_ddot(finalResiduals, finalResiduals, &chiSquared);
  const double variance = chiSquared / static_cast<double>(count - parameters);
  const auto error = [&](std::size_t at) { return std::sqrt(variance * gsl_matrix_get(covariance.get(), at, at)); };

  FitResult result;
  result.converged = converged;
  result.model.epoch = start.epoch;
  result.model.zeroPoint = gsl_vector_get(solution, 0);
  result.zeroPointError = error(0);
  for (std::size_t set = 1; set < setCount; ++set) {
    result.model.laterZeroPoints.push_back(gsl_vector_get(solution, set));
    result.laterZeroPointErrors.push_back(error(set));
  }
  for (std::size_t i = 0; i < start.terms.size(); ++i) {
    const std::size_t at = termStart(i, setCount);
    result.model.terms.push_back(normalised(parameterTerm(solution, i, setCount)));
    result.termErrors.push_back({error(at), error(at + 1), error(at + 2)});
  }
  // GSL's residuals are sqrt(w) (model - observation): turned back, exactly
  // so without weights.
  result.residuals.resize(count);
  for (std::size_t j = 0; j < count; ++j) {
    result.residuals[j] = -gsl_vector_get(finalResiduals, j) / (rootWeights.empty() ? 1.0 : rootWeights[j]);
  }
  return result;
}

}  // namespace

double SinusoidModel::at(double time) const { return at(time, 0); }

double SinusoidModel::at(double time, std::size_t set) const {
  double value = zeroPointOf(set);
  for (const Sinusoid& term : terms) value += term.amplitude * std::sin(termAngle(term.frequency, term.phase, time - epoch));
  return value;
}

FitResult fitSinusoids(std::span<const double> times, std::span<const double> values, const SinusoidModel& start,
                       std::size_t maxIterations) {
  return fitSinusoids(times, values, {}, start, maxIterations);
}

FitResult fitSinusoids(std::span<const double> times, std::span<const double> values, std::span<const double> weights,
                       const SinusoidModel& start, std::size_t maxIterations, unsigned threads,
                       std::span<const std::size_t> sets) {
  if (!weights.empty() && weights.size() != times.size()) {
    throw std::invalid_argument("the weights are not one per observation");
  }
  if (!sets.empty() && sets.size() != times.size()) throw std::invalid_argument("the sets are not one per observation");
  if (std::any_of(sets.begin(), sets.end(), [&](std::size_t set) { return set >= start.setCount(); })) {
    throw std::invalid_argument("an observation's set has no zero point in the model");
  }
  std::vector<double> rootWeights;
  for (double weight : weights) rootWeights.push_back(std::sqrt(weight));
  const unsigned asked = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
  const unsigned teamSize = static_cast<unsigned>(std::min<std::size_t>(asked, fitChunks(times.size())));
  if (teamSize <= 1) return fitOn(times, values, rootWeights, sets, start, maxIterations, nullptr);
  // One team for the whole fit: its passes are too short to start threads for each.
  FitResult result;
  runWithTeam(teamSize, [&](WorkerTeam& team) {
    result = fitOn(times, values, rootWeights, sets, start, maxIterations, &team);
  });
  return result;
}

}  // namespace dft::science
