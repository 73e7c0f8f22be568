// GSL behind one seam: its error handler turned off once for the process
// (GSL's own aborts it; the fit reads the statuses instead), and owning
// handles whose allocation failure is a std::bad_alloc, never a null.
#pragma once

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multilarge_nlinear.h>
#include <gsl/gsl_vector.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace dft::science::gsl {

struct VectorFree {
  void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct MatrixFree {
  void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
struct LargeWorkspaceFree {
  void operator()(gsl_multilarge_nlinear_workspace* w) const { gsl_multilarge_nlinear_free(w); }
};

using Vector = std::unique_ptr<gsl_vector, VectorFree>;
using Matrix = std::unique_ptr<gsl_matrix, MatrixFree>;
using LargeWorkspace = std::unique_ptr<gsl_multilarge_nlinear_workspace, LargeWorkspaceFree>;

/// Turns GSL's aborting error handler off, the first time only (safe from
/// any thread); every allocation below does it before touching GSL.
void prepare();

/// A vector of `size` doubles; throws std::bad_alloc when GSL has no memory.
Vector vector(std::size_t size);

/// A `rows` x `columns` matrix; throws std::bad_alloc when GSL has no memory.
Matrix matrix(std::size_t rows, std::size_t columns);

/// A trust-region workspace on the normal equations for `observations`
/// residuals and `parameters` unknowns: a few vectors of `observations` and
/// matrices of p x p, never the N x p Jacobian. Throws std::bad_alloc when
/// GSL has no memory.
LargeWorkspace largeTrustRegionWorkspace(const gsl_multilarge_nlinear_parameters& settings, std::size_t observations,
                                         std::size_t parameters);

/// A nonlinear least-squares problem as the trust-region solver on the
/// normal equations sees it: `observations` residuals f(x) of `parameters`
/// unknowns, never the N x p Jacobian J itself. Each callback may throw; the
/// solver stops at once and rethrows it.
struct NormalEquationProblem {
  std::size_t observations = 0;
  std::size_t parameters = 0;
  /// out = f(x), one value per observation.
  std::function<void(std::span<const double> x, std::span<double> out)> residuals;
  /// jtu = J^T u (u one per observation) and, unless `jtj` is empty, J^T J
  /// into it (p x p, row-major); at the x last given to `residuals`.
  std::function<void(std::span<const double> x, std::span<const double> u, std::span<double> jtu,
                     std::span<double> jtj)>
      normalEquations;
  /// out = J u, u one per parameter.
  std::function<void(std::span<const double> x, std::span<const double> u, std::span<double> out)> jacobianTimes;
};

/// Where the solver stopped.
struct NormalEquationSolution {
  std::vector<double> parameters;  ///< x
  std::vector<double> residuals;   ///< f(x), one per observation
  std::vector<double> covariance;  ///< (J^T J)^-1 at x, p x p row-major, unscaled
  double chiSquared = 0;           ///< f(x) . f(x)
  std::size_t iterations = 0;
  bool converged = false;  ///< false: it gave up after the most iterations allowed
};

/// When the solver stops: GSL's step and gradient tests, and before each
/// iteration the Gauss-Newton step below `newtonFraction` of every
/// parameter's standard error (the minimum as far as any use of it can tell).
struct StoppingTolerances {
  double step = 1e-12;
  double gradient = 1e-12;
  double newtonFraction = 1e-6;
};

/// Levenberg-Marquardt in a trust region on the p x p normal equations (a
/// modified Cholesky), parameters scaled by the square roots of J^T J's
/// diagonal, the largest met so far; from `start` (p values), at most
/// `maxIterations` iterations. Throws std::bad_alloc when GSL has no memory,
/// and whatever a callback threw. Example: residuals x - 3 of one parameter
/// from 0 give x = 3, covariance 1, converged.
NormalEquationSolution solveNormalEquations(const NormalEquationProblem& problem, std::span<const double> start,
                                            std::size_t maxIterations, const StoppingTolerances& tolerances = {});

/// A node of a quadrature rule and its weight.
struct QuadratureNode {
  double node;
  double weight;
};

/// The `count`-point Gauss-Legendre rule on [low, high] (GSL's tables, exact
/// to rounding for its tabulated orders, 32 among them): the weights sum to
/// high - low. Throws std::bad_alloc when GSL has no memory.
std::vector<QuadratureNode> gaussLegendre(std::size_t count, double low, double high);

}  // namespace dft::science::gsl
