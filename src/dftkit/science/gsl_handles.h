// GSL behind one seam: its error handler turned off once for the process
// (GSL's own aborts it; the fit reads the statuses instead), and owning
// handles whose allocation failure is a std::bad_alloc, never a null.
#pragma once

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multilarge_nlinear.h>
#include <gsl/gsl_vector.h>

#include <cstddef>
#include <memory>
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
