#include "dftkit/science/gsl_handles.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <new>

namespace dft::science::gsl {
namespace {

template <typename Handle>
Handle checked(Handle handle) {
  if (!handle) throw std::bad_alloc();
  return handle;
}

}  // namespace

void prepare() {
  // Once per process: the handler is GSL's global, and fits run on many threads.
  static const bool handlerOff = [] {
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
