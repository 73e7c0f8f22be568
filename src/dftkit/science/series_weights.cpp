/*
 * Squares and inverts each error in the series' order, so weight i belongs to error i.
 */
#include "dftkit/science/series_weights.h"

namespace dft::science {

std::vector<double> weightsOf(const DataSeries& series) {
  std::vector<double> weights;
  weights.reserve(series.errors.size());
  for (double sigma : series.errors) weights.push_back(1 / (sigma * sigma));
  return weights;
}

}  // namespace dft::science
