// The weights a series' errors give its observations.
#pragma once

#include <vector>

#include "dftkit/science/data_series.h"

namespace dft::science {

/// 1 / sigma^2 for each observation; empty (every weight equal) when the
/// series has no errors: errors {0.5, 2} give weights {4, 0.25}.
std::vector<double> weightsOf(const DataSeries& series);

}  // namespace dft::science
