#include "dftkit/science/gsl_handles.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gsl/gsl_linalg.h>

#include <cmath>
#include <exception>
#include <new>

namespace dft::science::gsl {
namespace {

template <typename Handle>
Handle checked(Handle handle) {
  if (!handle) throw std::bad_alloc();
  return handle;
}

std::span<const double> viewOf(const gsl_vector* v) { return {v->data, v->size}; }
std::span<double> viewOf(gsl_vector* v) { return {v->data, v->size}; }

// What GSL's callbacks work on. GSL is C: nothing may be thrown through it,
// so a callback keeps what it caught, says GSL_EFAILED, and the solver
// rethrows it once GSL has returned.
struct Callbacks {
  const NormalEquationProblem& problem;
  std::vector<double> jtu;  ///< room for J^T u when GSL asks for J^T J alone
  std::vector<double> jtj;  ///< p x p, filled by the problem, copied into GSL's matrix
  std::exception_ptr failure{};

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

int residuals(const gsl_vector* parameters, void* data, gsl_vector* out) {
  auto& callbacks = *static_cast<Callbacks*>(data);
  return callbacks.guarded([&] {
    // GSL's vectors here are its own, allocated whole: stride 1.
    callbacks.problem.residuals(viewOf(parameters), viewOf(out));
  });
}

// J^T u with J^T J (the Cholesky solver's normal equations), or J u.
int jacobianProducts(CBLAS_TRANSPOSE_t transpose, const gsl_vector* parameters, const gsl_vector* u, void* data,
                     gsl_vector* v, gsl_matrix* jtj) {
  auto& callbacks = *static_cast<Callbacks*>(data);
  return callbacks.guarded([&] {
    if (transpose == CblasNoTrans) {
      if (u && v) callbacks.problem.jacobianTimes(viewOf(parameters), viewOf(u), viewOf(v));
      return;
    }
    const std::size_t p = parameters->size;
    callbacks.problem.normalEquations(viewOf(parameters), u ? viewOf(u) : std::span<const double>(),
                                      v ? viewOf(v) : std::span<double>(callbacks.jtu),
                                      jtj ? std::span<double>(callbacks.jtj) : std::span<double>());
    if (!jtj) return;
    for (std::size_t a = 0; a < p; ++a) {
      for (std::size_t b = 0; b < p; ++b) gsl_matrix_set(jtj, a, b, callbacks.jtj[a * p + b]);
    }
  });
}

// Whether the Gauss-Newton step from where the solver stands,
// -(J^T J)^-1 J^T f, is below a fraction of every parameter's standard
// error. GSL's own test looks only at the step it last took; at a minimum
// with noise, where no trial step lowers chi^2 beyond its rounding, it spends
// a last iteration of 16 rejected trial steps (each a pass over the
// observations) before that step is small enough.
class NewtonStepTest {
 public:
  NewtonStepTest(std::size_t parameters, double fraction)
      : factor_(matrix(parameters, parameters)), step_(vector(parameters)), fraction_(fraction) {}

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
      if (!(std::abs(gsl_vector_get(step_.get(), i)) <= fraction_ * error)) return false;
    }
    return true;
  }

 private:
  Matrix factor_;
  Vector step_;
  double fraction_;
};

// GSL's driver loop (gsl_multilarge_nlinear_driver, same tolerances) with
// the Newton step test before each iteration. True when the fit converged.
bool iterateToMinimum(gsl_multilarge_nlinear_workspace& solver, const Callbacks& callbacks,
                      std::size_t maxIterations, const StoppingTolerances& tolerances, std::size_t& iterations) {
  NewtonStepTest newtonStep(solver.p, tolerances.newtonFraction);
  for (iterations = 0; iterations < maxIterations && !callbacks.failure; ++iterations) {
    if (newtonStep.withinErrors(solver)) return true;
    // GSL gives up at once when no step from the start lowers the cost: the
    // start is then a minimum to the last bit (a mean fitted from the mean).
    if (gsl_multilarge_nlinear_iterate(&solver) == GSL_ENOPROG && iterations == 0) {
      iterations = 1;
      return true;
    }
    int info = 0;
    const int status = gsl_multilarge_nlinear_test(tolerances.step, tolerances.gradient, 0.0, &info, &solver);
    if (status != GSL_CONTINUE) {
      ++iterations;
      return status == GSL_SUCCESS;
    }
  }
  return false;
}

std::vector<double> copied(const gsl_vector* v) { return {v->data, v->data + v->size}; }

}  // namespace

void prepare() {
  // Once per process: the handler is GSL's global, and fits run on many threads.
  static const bool handlerOff = [] {
    // GSL calls its handler before returning null from a failed allocation, so the default one
    // would abort before checked() could throw.
    gsl_set_error_handler_off();
    return true;
  }();
  (void)handlerOff;
}

Vector vector(std::size_t size) {
  prepare();
  return checked(Vector(gsl_vector_alloc(size)));
}

Matrix matrix(std::size_t rows, std::size_t columns) {
  prepare();
  return checked(Matrix(gsl_matrix_alloc(rows, columns)));
}

LargeWorkspace largeTrustRegionWorkspace(const gsl_multilarge_nlinear_parameters& settings, std::size_t observations,
                                         std::size_t parameters) {
  prepare();
  return checked(
      LargeWorkspace(gsl_multilarge_nlinear_alloc(gsl_multilarge_nlinear_trust, &settings, observations, parameters)));
}

NormalEquationSolution solveNormalEquations(const NormalEquationProblem& problem, std::span<const double> start,
                                            std::size_t maxIterations, const StoppingTolerances& tolerances) {
  const std::size_t p = problem.parameters;
  Callbacks callbacks{problem, std::vector<double>(p), std::vector<double>(p * p)};
  const Vector initial = vector(p);
  for (std::size_t a = 0; a < p; ++a) gsl_vector_set(initial.get(), a, start[a]);
  gsl_multilarge_nlinear_fdf function{};
  function.f = residuals;
  function.df = jacobianProducts;
  function.n = problem.observations;
  function.p = p;
  function.params = &callbacks;

  gsl_multilarge_nlinear_parameters settings = gsl_multilarge_nlinear_default_parameters();
  settings.trs = gsl_multilarge_nlinear_trs_lm;
  settings.scale = gsl_multilarge_nlinear_scale_more;
  settings.solver = gsl_multilarge_nlinear_solver_cholesky;
  const LargeWorkspace workspace = largeTrustRegionWorkspace(settings, problem.observations, p);
  gsl_multilarge_nlinear_init(initial.get(), &function, workspace.get());
  NormalEquationSolution solution;
  solution.converged =
      !callbacks.failure && iterateToMinimum(*workspace, callbacks, maxIterations, tolerances, solution.iterations);
  if (callbacks.failure) std::rethrow_exception(callbacks.failure);

  // GSL inverts the J^T J of the solution, which the last accepted step left it.
  const gsl_vector* finalResiduals = gsl_multilarge_nlinear_residual(workspace.get());
  const Matrix covariance = matrix(p, p);
  gsl_multilarge_nlinear_covar(covariance.get(), workspace.get());
  gsl_blas_ddot(finalResiduals, finalResiduals, &solution.chiSquared);
  solution.parameters = copied(gsl_multilarge_nlinear_position(workspace.get()));
  solution.residuals = copied(finalResiduals);
  solution.covariance.resize(p * p);
  for (std::size_t a = 0; a < p; ++a) {
    for (std::size_t b = 0; b < p; ++b) solution.covariance[a * p + b] = gsl_matrix_get(covariance.get(), a, b);
  }
  return solution;
}

std::vector<QuadratureNode> gaussLegendre(std::size_t count, double low, double high) {
  prepare();
  const std::unique_ptr<gsl_integration_glfixed_table, void (*)(gsl_integration_glfixed_table*)> table(
      checked(gsl_integration_glfixed_table_alloc(count)), gsl_integration_glfixed_table_free);
  std::vector<QuadratureNode> rule;
  for (std::size_t i = 0; i < count; ++i) {
    QuadratureNode point{};
    gsl_integration_glfixed_point(low, high, i, &point.node, &point.weight, table.get());
    rule.push_back(point);
  }
  return rule;
}

}  // namespace dft::science::gsl
