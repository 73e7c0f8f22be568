/*
 * Derives the time span and the fit weights afresh on each call, from the times and errors then
 * held.
 */
#include "dftkit/science/data_series.h"

#include "dftkit/science/moments.h"

namespace dft::science {

double DataSeries::span() const { return timeExtent(times).length(); }

std::vector<double> DataSeries::weights() const {
  std::vector<double> weights;
  weights.reserve(errors.size());
  for (double sigma : errors) weights.push_back(1 / (sigma * sigma));
  return weights;
}

}  // namespace dft::science
